#include "app/settings/ShortcutManager.h"

#include "app/settings/CaptureShortcut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

constexpr std::uint32_t command = 0x100;
constexpr std::uint32_t shift = 0x200;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t control = 0x1000;

// What a system would do: a combination registered twice is refused, like one
// another program holds.
struct FakeSystem {
  struct Registration {
    HotKeyRef ref;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    HotKeyIdentifier identifier;
  };

  bool installSucceeds = true;
  bool handlerInstalled = false;
  int handlerRemovals = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere;
  std::vector<Registration> registered;
  std::vector<std::uint32_t> attempts;  // key codes, in the order asked for
  HotKeyService::PressHandler handler;
  std::uint64_t nextRef = 1;

  bool holds(std::uint32_t keyCode, std::uint32_t modifiers) const {
    return std::any_of(registered.begin(), registered.end(), [&](const Registration& entry) {
      return entry.keyCode == keyCode && entry.modifiers == modifiers;
    });
  }

  // A press reaches the handler only for a registered combination.
  bool press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const Registration& entry : registered) {
      if (entry.keyCode == keyCode && entry.modifiers == modifiers) {
        if (handlerInstalled && handler) handler(entry.identifier);
        return true;
      }
    }
    return false;
  }
};

class FakeHotKeyService : public HotKeyService {
 public:
  explicit FakeHotKeyService(std::shared_ptr<FakeSystem> system) : m_system(std::move(system)) {}

  bool installHandler(PressHandler handler) override {
    if (!m_system->installSucceeds) return false;
    m_system->handler = std::move(handler);
    m_system->handlerInstalled = true;
    return true;
  }
  void removeHandler() override {
    m_system->handler = nullptr;
    m_system->handlerInstalled = false;
    ++m_system->handlerRemovals;
  }
  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                   HotKeyIdentifier identifier) override {
    m_system->attempts.push_back(keyCode);
    const auto combination = std::make_pair(keyCode, modifiers);
    if (m_system->holds(keyCode, modifiers) ||
        std::find(m_system->heldElsewhere.begin(), m_system->heldElsewhere.end(), combination) !=
            m_system->heldElsewhere.end()) {
      return unexpected(HotKeyStatus::alreadyInUse);
    }
    const HotKeyRef ref{m_system->nextRef++};
    m_system->registered.push_back({ref, keyCode, modifiers, identifier});
    return ref;
  }
  void unregisterHotKey(HotKeyRef ref) override {
    std::erase_if(m_system->registered,
                  [&](const FakeSystem::Registration& entry) { return entry.ref == ref; });
  }

 private:
  std::shared_ptr<FakeSystem> m_system;
};

class ShortcutManagerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ShortcutManager> makeManager() {
    auto manager = std::make_unique<ShortcutManager>(std::make_unique<FakeHotKeyService>(system));
    manager->onCapture = [this](bool area) { captures.push_back(area); };
    return manager;
  }

  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::vector<bool> captures;
  const CaptureShortcut area = CaptureShortcut::defaultArea;
  const CaptureShortcut fullScreen = CaptureShortcut::defaultFullScreen;
};

TEST_F(ShortcutManagerTest, RegistersBothShortcutsAndReportsWhichWasPressed) {
  auto manager = makeManager();
  EXPECT_TRUE(manager->hasHandler());
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));

  ASSERT_EQ(system->registered.size(), 2u);
  EXPECT_EQ(system->registered[0].keyCode, 19u);
  EXPECT_EQ(system->registered[0].modifiers, shift | command);
  EXPECT_EQ(system->registered[0].identifier, (HotKeyIdentifier{0x514C4D4B, 1}));
  EXPECT_EQ(system->registered[1].keyCode, 18u);
  EXPECT_EQ(system->registered[1].identifier, (HotKeyIdentifier{0x514C4D4B, 2}));
  EXPECT_EQ(manager->refs(),
            (std::vector<HotKeyRef>{system->registered[0].ref, system->registered[1].ref}));

  EXPECT_TRUE(system->press(18, shift | command));
  EXPECT_TRUE(system->press(19, shift | command));
  EXPECT_EQ(captures, (std::vector<bool>{false, true}));
}

TEST_F(ShortcutManagerTest, RegisteringTheSamePairAgainReplacesIt) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));
  EXPECT_EQ(system->registered.size(), 2u);

  const CaptureShortcut newArea{40, control | option};
  ASSERT_TRUE(manager->registerShortcuts(newArea, fullScreen));
  EXPECT_FALSE(system->holds(19, shift | command));
  EXPECT_TRUE(system->holds(40, control | option));
  EXPECT_EQ(manager->refs().size(), 2u);
}

TEST_F(ShortcutManagerTest, EqualShortcutsAreRefusedAndTheOldPairStays) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));
  const auto refs = manager->refs();
  system->attempts.clear();

  auto result = manager->registerShortcuts(fullScreen, fullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (ShortcutError{1, "The two capture shortcuts must be different."}));
  EXPECT_TRUE(system->attempts.empty());
  EXPECT_EQ(manager->refs(), refs);
  EXPECT_TRUE(system->press(19, shift | command));
  EXPECT_EQ(captures, std::vector<bool>{true});

  // Only both fields together make two shortcuts equal.
  EXPECT_TRUE(manager->registerShortcuts({19, shift | command}, {19, shift | command | 0x1}));
}

TEST_F(ShortcutManagerTest, ARefusedFullScreenShortcutLeavesNoHotKeyAtAll) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->registerShortcuts({40, command}, {41, command}));
  system->heldElsewhere.emplace_back(18, shift | command);

  auto result = manager->registerShortcuts(area, fullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, -9878);
  EXPECT_EQ(result.error().message,
            "Ctrl+Shift+1 is already in use. Choose another shortcut in Settings.");
  EXPECT_TRUE(system->registered.empty());  // neither the old pair nor the new area key
  EXPECT_TRUE(manager->refs().empty());
  EXPECT_FALSE(system->press(19, shift | command));
  EXPECT_TRUE(captures.empty());
}

TEST_F(ShortcutManagerTest, ARefusedAreaShortcutIsNamedAndTheOtherIsNotTried) {
  auto manager = makeManager();
  system->heldElsewhere.emplace_back(49, control | option);
  auto result = manager->registerShortcuts({49, control | option}, fullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Meta+Alt+Space is already in use. Choose another shortcut in Settings.");
  EXPECT_EQ(system->attempts, std::vector<std::uint32_t>{49});
  EXPECT_TRUE(system->registered.empty());

  // The owner then puts the stored pair back.
  system->heldElsewhere.clear();
  EXPECT_TRUE(manager->registerShortcuts(area, fullScreen));
  EXPECT_EQ(manager->refs().size(), 2u);
}

TEST_F(ShortcutManagerTest, WithoutAHandlerNothingCanBeRegistered) {
  system->installSucceeds = false;
  auto manager = makeManager();
  EXPECT_FALSE(manager->hasHandler());
  auto result = manager->registerShortcuts(area, fullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            (ShortcutError{2,
                           "The desktop couldn't install the capture shortcut handler. Please "
                           "relaunch Quillmark."}));
  EXPECT_TRUE(system->attempts.empty());
  // The missing handler is reported first, even for an equal pair.
  EXPECT_EQ(manager->registerShortcuts(area, area).error().code, 2);
}

TEST_F(ShortcutManagerTest, UnregisterAllKeepsTheHandlerAndInvalidateEndsIt) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));
  manager->unregisterAll();
  EXPECT_TRUE(system->registered.empty());
  EXPECT_TRUE(manager->refs().empty());
  EXPECT_TRUE(system->handlerInstalled);
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));

  manager->invalidate();
  EXPECT_TRUE(system->registered.empty());
  EXPECT_FALSE(system->handlerInstalled);
  EXPECT_FALSE(manager->hasHandler());
  EXPECT_EQ(manager->registerShortcuts(area, fullScreen).error().code, 2);
  manager.reset();
  EXPECT_EQ(system->handlerRemovals, 1);
}

TEST_F(ShortcutManagerTest, TheEndOfTheManagerRemovesItsHotKeysAndHandler) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->registerShortcuts(area, fullScreen));
  manager.reset();
  EXPECT_TRUE(system->registered.empty());
  EXPECT_FALSE(system->handlerInstalled);
}

TEST_F(ShortcutManagerTest, EveryIdentifierButOneMeansFullScreen) {
  auto manager = makeManager();
  for (HotKeyIdentifier identifier :
       {HotKeyIdentifier{0x514C4D4B, 1}, HotKeyIdentifier{0, 1}, HotKeyIdentifier{0x514C4D4B, 2},
        HotKeyIdentifier{0x514C4D4B, 0}, HotKeyIdentifier{0x514C4D4B, 7}}) {
    manager->handleHotKey(identifier);
  }
  EXPECT_EQ(captures, (std::vector<bool>{true, true, false, false, false}));

  manager->onCapture = nullptr;
  manager->handleHotKey({0x514C4D4B, 1});  // swallowed
  EXPECT_EQ(captures.size(), 5u);
}

TEST(ShortcutManagerOffscreen, WithoutAnXServerRegistrationReportsTheMissingHandler) {
  ShortcutManager manager;
  EXPECT_FALSE(manager.hasHandler());
  auto result =
      manager.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ShortcutError::handlerUnavailableCode);
}

TEST(ShortcutError, AlreadyInUseNamesTheShortcutAndCarriesTheStatus) {
  const ShortcutError error = ShortcutError::alreadyInUse({40, control | option | command}, -9879);
  EXPECT_EQ(error.code, -9879);
  EXPECT_EQ(error.message,
            "Meta+Ctrl+Alt+K is already in use. Choose another shortcut in Settings.");
  EXPECT_EQ(ShortcutError::domain, "Shortcut");
}

}  // namespace
}  // namespace quillmark
