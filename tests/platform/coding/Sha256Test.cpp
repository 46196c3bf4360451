#include "platform/coding/Sha256.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillmark {
namespace {

TEST(Sha256, HexOfKnownVectors) {
  const std::vector<std::pair<QByteArray, QString>> cases = {
      {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Bytes, not text: a zero byte is hashed like any other.
      {QByteArray("\x00", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& [bytes, hex] : cases) {
    EXPECT_EQ(sha256Hex(bytes), hex) << hex.toStdString();
    EXPECT_EQ(sha256(bytes).size(), 32);
  }
}

TEST(Sha256, HexStringWritesTwoLowerCaseDigitsPerByteInOrder) {
  EXPECT_EQ(hexString(QByteArray("\x0a\xff\x00\x7f\xa0", 5)), QStringLiteral("0aff007fa0"));
  EXPECT_EQ(hexString(QByteArray()), QString());
  EXPECT_EQ(hexString(sha256("abc")), sha256Hex("abc"));
}

}  // namespace
}  // namespace quillmark
