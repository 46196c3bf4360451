#include "platform/coding/Uuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace quillmark {
namespace {

TEST(Uuid, ParsesTheCanonicalFormInEitherCaseAndWritesUpperCase) {
  const Uuid::Bytes bytes = {0x1A, 0x2B, 0x3C, 0x4D, 0x00, 0x00, 0x40, 0x00,
                             0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEF};
  const std::string canonical = "1A2B3C4D-0000-4000-8000-0000000000EF";
  for (const char* text :
       {"1A2B3C4D-0000-4000-8000-0000000000EF", "1a2b3c4d-0000-4000-8000-0000000000ef",
        "1a2B3c4D-0000-4000-8000-0000000000eF"}) {
    const std::optional<Uuid> uuid = Uuid::parse(text);
    ASSERT_TRUE(uuid) << text;
    EXPECT_EQ(uuid->bytes(), bytes);
    EXPECT_EQ(uuid->string(), canonical);
  }
  EXPECT_EQ(Uuid().string(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, RefusesEveryOtherText) {
  for (const char* text :
       {"", "1A2B3C4D-0000-4000-8000-0000000000E", "1A2B3C4D-0000-4000-8000-0000000000EF0",
        "{1A2B3C4D-0000-4000-8000-0000000000EF}", "urn:uuid:1A2B3C4D-0000-4000-8000-0000000000EF",
        " 1A2B3C4D-0000-4000-8000-0000000000EF", "1A2B3C4D00000-4000-8000-0000000000EF",
        "1A2B3C4D-00000400008000-0000000000EF", "1A2B3C4D0000400080000000000000EF",
        "1A2B3C4-D0000-4000-8000-0000000000EF", "1A2B3C4G-0000-4000-8000-0000000000EF",
        "1A2B3C4D-0000-4000-8000-0000000000E\xc3", "+A2B3C4D-0000-4000-8000-0000000000EF"}) {
    EXPECT_EQ(Uuid::parse(text), std::nullopt) << text;
  }
}

TEST(Uuid, RandomIdentifiersAreVersionFourAndDistinct) {
  std::set<Uuid> seen;
  std::unordered_set<Uuid> hashed;
  std::vector<Uuid> all;
  for (int i = 0; i < 1000; ++i) {
    const Uuid uuid = Uuid::random();
    EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
    EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
    EXPECT_EQ(Uuid::parse(uuid.string()), uuid);
    seen.insert(uuid);
    hashed.insert(uuid);
    all.push_back(uuid);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(hashed.size(), 1000u);
  // Byte order is the order of the upper-case text.
  std::vector<std::string> texts;
  for (const Uuid& uuid : seen) texts.push_back(uuid.string());
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
}

}  // namespace
}  // namespace quillmark
