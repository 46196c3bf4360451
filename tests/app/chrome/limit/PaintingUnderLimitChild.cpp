// The program's start and end as far as painting goes, under a limit that
// leaves no room for another thread: Qt's pool is given its threads, the
// termination signals are handled with the program's bound, then a limit is
// applied and the editor's workspace, a large ellipse and a gradient are
// drawn. Prints "drawn" when they are, then runs its event loop until a
// signal ends it.
//
//   painting_under_limit address-space|processes|stuck
//
// "stuck" draws under no limit and then holds its main thread for ever, as a
// fill waiting for a thread would. Exits 0 after an orderly end, 5 when the
// limit did not stop threads (the check would prove nothing), other codes for
// wrong results.

#include "app/chrome/EditorMaterials.h"
#include "app/shell/TerminationSignals.h"
#include "platform/graphics/PaintingThreads.h"
#include "tests/support/ThreadLimit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Root is never held to a process limit: the limit is set, then the user
// given up for one that is.
bool limitProcesses() {
  const rlimit none{1, 1};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) return false;
  if (::getuid() == 0 &&
      (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  using namespace quillmark;
  if (keepPaintingThreads() < 1) return 12;
  const TerminationSignals endingSignals([](int) { QCoreApplication::exit(0); },
                                         std::chrono::seconds(2));
  if (!endingSignals.installed()) return 13;

  // Everything drawn into is made before the limit.
  QImage workspace(1200, 800, QImage::Format_ARGB32_Premultiplied);
  workspace.fill(Qt::transparent);
  QImage shapes(900, 900, QImage::Format_ARGB32_Premultiplied);
  shapes.fill(Qt::transparent);

  if (mode == "address-space") {
    const rlimit limit{rlim_t(test::addressSpaceInUse() + (6ll << 20)), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 6;
  } else if (mode == "processes") {
    if (!limitProcesses()) return 6;
  } else if (mode != "stuck") {
    return 2;
  }
  if (mode != "stuck" && test::threadStarts()) return 5;

  {
    QPainter painter(&workspace);
    EditorLightMaterial::drawWorkspace(painter, QRectF(0, 0, 1200, 800));
  }
  if (qAlpha(workspace.pixel(600, 400)) != 255) return 7;
  {
    QPainter painter(&shapes);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 160, 60));
    painter.drawEllipse(QRectF(50, 50, 800, 800));
    QLinearGradient gradient(0, 0, 0, 900);
    gradient.setColorAt(0, QColor(200, 40, 40, 128));
    gradient.setColorAt(1, QColor(40, 40, 200, 128));
    painter.fillRect(QRectF(0, 0, 300, 900), gradient);
  }
  if (shapes.pixel(450, 450) != qRgb(40, 160, 60)) return 8;
  if (qAlpha(shapes.pixel(150, 450)) != 255 || qAlpha(shapes.pixel(880, 20)) != 0) return 9;

  std::puts("drawn");
  std::fflush(stdout);
  if (mode == "stuck") {
    // Never let go of, as a wait for a thread that never comes.
    for (;;) ::pause();
  }
  return application.exec();
}
