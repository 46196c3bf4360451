#include "platform/coding/Base64.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardPaddedForm) {
  const std::vector<std::pair<QByteArray, std::string>> cases = {
      {QByteArray(), ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {QByteArray("\xff\xfe\xfd", 3), "//79"},
      {QByteArray("\xfb\xff", 2), "+/8="},
      {QByteArray("\x00", 1), "AA=="},
  };
  for (const auto& [data, text] : cases) {
    EXPECT_EQ(encodeBase64(data), QByteArray::fromStdString(text));
    std::string appended = "prefix:";
    appendBase64(appended, data.constData(), static_cast<std::size_t>(data.size()));
    EXPECT_EQ(appended, "prefix:" + text);
    EXPECT_EQ(decodeBase64(text), data) << text;
  }
  QByteArray every;
  for (int i = 0; i < 256; ++i) every.append(static_cast<char>(i));
  for (qsizetype size = 0; size <= every.size(); ++size) {
    const QByteArray data = every.left(size);
    EXPECT_EQ(encodeBase64(data), data.toBase64());
    EXPECT_EQ(decodeBase64(encodeBase64(data).toStdString()), data);
  }
}

TEST(Base64, DecodingRefusesEverythingButTheExactForm) {
  for (const char* text :
       {"Zg", "Zg=", "Zg===", "Z===", "====", "Zm9", "Zm9vY", "Zm 9v", "Zm9v\n", " Zm9v", "=Zm9",
        "Zg==Zg==", "Zm=v", "Zm9-", "Zm9_", "Zh==", "Zm9=", "Zm8\xc3"}) {
    EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quillmark
