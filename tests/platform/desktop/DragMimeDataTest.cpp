#include "platform/desktop/DragMimeData.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(DragMimeData, MakesEachFormatOnlyWhenAskedInTheOrderOffered) {
  DragMimeData data;
  int made = 0;
  data.offer("text/uri-list", [&made] {
    ++made;
    return QByteArray("file:///tmp/a.png\r\n");
  });
  data.offer("image/png", [] { return QByteArray(); });  // not ready: nothing
  EXPECT_EQ(made, 0);
  EXPECT_EQ(data.formats(), (QStringList{"text/uri-list", "image/png"}));
  EXPECT_TRUE(data.hasFormat("image/png"));
  EXPECT_FALSE(data.hasFormat("image/tiff"));
  EXPECT_EQ(data.data("text/uri-list"), "file:///tmp/a.png\r\n");
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(data.data("image/png").isEmpty());
  EXPECT_TRUE(data.data("image/tiff").isEmpty());
}

}  // namespace
}  // namespace quillmark
