// The desktop opener refuses what no handler could take before it starts
// anything: invalid URLs, files that do not exist, and schemes without a handler.

#include "platform/desktop/DesktopOpener.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(DesktopOpener, RefusesWhatNoHandlerCouldTake) {
  const auto folder = test::makeTemporaryFolder("opener");
  const QUrl refused[] = {
      QUrl(),
      QUrl(QStringLiteral("no scheme at all")),
      QUrl::fromLocalFile(QString::fromStdString((folder / "missing.app").string())),
      QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app")),
      // No desktop registers a handler for this one.
      QUrl(QStringLiteral("x-quillmark-test-unhandled:anything")),
  };
  for (const QUrl& url : refused)
    EXPECT_FALSE(DesktopOpener::openURL(url)) << url.toString().toStdString();
}

}  // namespace
}  // namespace quillmark
