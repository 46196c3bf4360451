// Without an X server (the offscreen platform of unit tests) the service
// refuses everything; the e2e tests exercise it on a real X server.

#include "platform/hotkeys/XcbHotKeyService.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace quillmark {
namespace {

TEST(XcbHotKeyService, WithoutAnXServerNoHandlerAndNoHotKeys) {
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  auto service = makeSystemHotKeyService();
  bool called = false;
  EXPECT_FALSE(service->installHandler([&](HotKeyIdentifier) { called = true; }));
  auto ref = service->registerHotKey(0x13, 0x300, {0x514C4D4B, 1});
  ASSERT_FALSE(ref);
  EXPECT_EQ(ref.error(), HotKeyStatus::invalid);
  service->unregisterHotKey(HotKeyRef{1});
  service->removeHandler();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quillmark
