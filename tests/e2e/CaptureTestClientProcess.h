#pragma once

// capture_test_client run as another program on the test display: its
// plain-coloured windows, mapped and framed before the constructor returns.

#include "platform/geometry/Rect.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowList.h"
#include "tests/e2e/HelperExit.h"

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <vector>

namespace quillmark::test {

// Plain-coloured windows of another process, in the order given (later ones above).
class TestClient {
 public:
  explicit TestClient(const QStringList& arguments) {
    m_process.start(QUILLMARK_BINARY_DIR "/tests/e2e/capture_test_client", arguments);
    m_process.waitForStarted(5000);
    while (m_process.state() == QProcess::Running) {
      if (!m_process.canReadLine() && !m_process.waitForReadyRead(5000)) break;
      const QByteArray line = m_process.readLine().trimmed();
      if (line == "ready") break;
      windows.push_back(line.toUInt());
    }
    // The window manager maps and frames them.
    (void)QTest::qWaitFor([&] { return allViewable(); }, 5000);
    QTest::qWait(150);
  }
  ~TestClient() { expectCleanExit(m_process, QStringLiteral("capture_test_client")); }

  bool allViewable() const {
    int viewable = 0;
    for (const x11::ClientWindow& window : x11::readClientWindows(x11::applicationConnection())) {
      for (std::uint32_t id : windows) viewable += window.window == id && window.viewable;
    }
    return viewable == static_cast<int>(windows.size());
  }

  // The client area in root pixels.
  Rect frame(std::uint32_t id) const {
    for (const x11::ClientWindow& window : x11::readClientWindows(x11::applicationConnection())) {
      if (window.window == id) return window.frame;
    }
    return Rect::null();
  }

  std::vector<std::uint32_t> windows;

 private:
  QProcess m_process;
};

}  // namespace quillmark::test
