#pragma once

// The workspace's native bridge over a fake capture backend with one screen
// and a settings store of its own, for the workspace's tests.

#include "app/automation/native/AutomationNative.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/capture/CaptureFakes.h"

#include <memory>
#include <vector>

namespace quillmark::test {

struct NativeBridge {
  NativeBridge() {
    backend->content.displays = {{5}};
    service.ownWindows = [] { return std::vector<OwnWindow>(); };
  }

  InstalledScreens screens{{screen(5, Rect(0, 0, 1280, 800), 1)}};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  CaptureService service{backend};
  UserDefaults defaults{"com.torvanel.quillmark.workspace-tests.native"};
  AppSettings settings{defaults};
  std::shared_ptr<AutomationNative> native = std::make_shared<AutomationNative>(service, settings);
};

}  // namespace quillmark::test
