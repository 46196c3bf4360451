#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

const int senderA = 0;
const int senderB = 0;

enum class Sender : int { none = 0, a = 1, b = 2 };

const void* objectOf(Sender sender) {
  switch (sender) {
    case Sender::none:
      return nullptr;
    case Sender::a:
      return &senderA;
    case Sender::b:
      return &senderB;
  }
  return nullptr;
}

struct FilterCase {
  const char* observedName;
  Sender filter;
  const char* postedName;
  Sender poster;
  bool delivered;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& row) {
  return out << "observe " << row.observedName << "/" << static_cast<int>(row.filter) << " post "
             << row.postedName << "/" << static_cast<int>(row.poster);
}

class NotificationFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(NotificationFilter, DeliversByNameAndSender) {
  const FilterCase& row = GetParam();
  NotificationCenter center;
  std::vector<Notification> received;
  auto token = center.addObserver(row.observedName, objectOf(row.filter),
                                  [&](const Notification& note) { received.push_back(note); });
  center.post(row.postedName, objectOf(row.poster));
  if (row.delivered) {
    EXPECT_EQ(received, (std::vector<Notification>{{row.postedName, objectOf(row.poster)}}));
  } else {
    EXPECT_TRUE(received.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationFilter,
    testing::Values(FilterCase{"QuillmarkAlignmentChanged", Sender::none,
                               "QuillmarkAlignmentChanged", Sender::a, true},
                    FilterCase{"QuillmarkAlignmentChanged", Sender::none,
                               "QuillmarkAlignmentChanged", Sender::none, true},
                    FilterCase{"QuillmarkAlignmentChanged", Sender::a, "QuillmarkAlignmentChanged",
                               Sender::a, true},
                    // senderA and senderB hold equal values: identity, not value, decides.
                    FilterCase{"QuillmarkAlignmentChanged", Sender::a, "QuillmarkAlignmentChanged",
                               Sender::b, false},
                    FilterCase{"QuillmarkAlignmentChanged", Sender::a, "QuillmarkAlignmentChanged",
                               Sender::none, false},
                    FilterCase{"QuillmarkAlignmentChanged", Sender::none,
                               "QuillmarkToolStylesChanged", Sender::a, false},
                    FilterCase{"QuillmarkAlignmentChanged", Sender::none,
                               "quillmarkalignmentchanged", Sender::a, false}));

TEST(NotificationCenter, DeliversInOrderOfRegistration) {
  NotificationCenter center;
  std::vector<std::string> calls;
  auto any =
      center.addObserver("Changed", nullptr, [&](const Notification&) { calls.push_back("any"); });
  auto fromA =
      center.addObserver("Changed", &senderA, [&](const Notification&) { calls.push_back("a"); });
  auto other =
      center.addObserver("Other", nullptr, [&](const Notification&) { calls.push_back("other"); });
  auto anyAgain = center.addObserver("Changed", nullptr,
                                     [&](const Notification&) { calls.push_back("any again"); });
  center.post("Changed", &senderA);
  center.post("Changed", &senderB);
  EXPECT_EQ(calls, (std::vector<std::string>{"any", "a", "any again", "any", "any again"}));
}

TEST(NotificationCenter, TokensRemoveObservers) {
  NotificationCenter center;
  int first = 0;
  int second = 0;
  auto firstToken = center.addObserver("Changed", nullptr, [&](const Notification&) { ++first; });
  {
    auto scoped = center.addObserver("Changed", nullptr, [&](const Notification&) { ++second; });
    center.post("Changed", nullptr);
  }
  center.post("Changed", nullptr);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);

  // Moving keeps the registration; assigning over a token removes its old observer.
  NotificationCenter::Token moved = std::move(firstToken);
  EXPECT_TRUE(moved.isActive());
  center.post("Changed", nullptr);
  EXPECT_EQ(first, 3);
  moved = center.addObserver("Changed", nullptr, [&](const Notification&) { ++second; });
  center.post("Changed", nullptr);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 2);

  moved.cancel();
  EXPECT_FALSE(moved.isActive());
  center.post("Changed", nullptr);
  EXPECT_EQ(second, 2);

  auto empty = center.addObserver("Changed", nullptr, {});
  EXPECT_FALSE(empty.isActive());
  center.post("Changed", nullptr);
}

TEST(NotificationCenter, TokenOutlivesCenter) {
  NotificationCenter::Token token;
  {
    NotificationCenter center;
    token = center.addObserver("Changed", nullptr, [](const Notification&) {});
    EXPECT_TRUE(token.isActive());
  }
  EXPECT_FALSE(token.isActive());
  token.cancel();
}

TEST(NotificationCenter, ObserversChangingTheListDuringPost) {
  NotificationCenter center;
  std::vector<std::string> calls;
  NotificationCenter::Token later;
  NotificationCenter::Token added;
  NotificationCenter::Token self;
  auto first = center.addObserver("Changed", nullptr, [&](const Notification&) {
    calls.push_back("first");
    later.cancel();
    if (!added.isActive()) {
      added = center.addObserver("Changed", nullptr,
                                 [&](const Notification&) { calls.push_back("added"); });
    }
  });
  self = center.addObserver("Changed", nullptr, [&](const Notification&) {
    calls.push_back("self");
    self.cancel();
    calls.push_back("self after cancel");
  });
  later = center.addObserver("Changed", nullptr,
                             [&](const Notification&) { calls.push_back("later"); });

  center.post("Changed", nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "self after cancel"}));

  calls.clear();
  center.post("Changed", nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, NestedPostsCompleteInPlace) {
  NotificationCenter center;
  std::vector<std::string> calls;
  auto outer = center.addObserver("Appearance", nullptr, [&](const Notification& note) {
    calls.push_back("appearance 1");
    center.post("Styles", note.object);
  });
  auto styles = center.addObserver("Styles", &senderA, [&](const Notification&) {
    calls.push_back("styles");
    center.post("Appearance", &senderB);  // filtered out below, so no endless loop
  });
  auto secondOuter = center.addObserver(
      "Appearance", &senderA, [&](const Notification&) { calls.push_back("appearance 2"); });
  center.post("Appearance", &senderA);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"appearance 1", "styles", "appearance 1", "appearance 2"}));
}

TEST(NotificationCenter, ObserverMayDestroyItsCenter) {
  auto center = std::make_unique<NotificationCenter>();
  std::vector<std::string> calls;
  auto destroying = center->addObserver("Closing", nullptr, [&](const Notification&) {
    calls.push_back("destroying");
    center.reset();
  });
  auto after = center->addObserver("Closing", nullptr,
                                   [&](const Notification&) { calls.push_back("after"); });
  center->post("Closing", nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"destroying"}));
  EXPECT_FALSE(after.isActive());
}

TEST(NotificationCenter, SharedCenterIsOneInstance) {
  EXPECT_EQ(&NotificationCenter::shared(), &NotificationCenter::shared());
  int calls = 0;
  auto token = NotificationCenter::shared().addObserver("QuillmarkToolStylesChanged", &senderA,
                                                        [&](const Notification&) { ++calls; });
  NotificationCenter::shared().post("QuillmarkToolStylesChanged", &senderA);
  token.cancel();
  NotificationCenter::shared().post("QuillmarkToolStylesChanged", &senderA);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quillmark
