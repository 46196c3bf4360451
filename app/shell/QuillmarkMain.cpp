#include "app/shell/QuillmarkMain.h"

#include "app/model/LastCaptureStore.h"
#include "app/shell/AppController.h"
#include "app/shell/TerminationSignals.h"
#include "platform/base/HeapRelease.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/StandardLocations.h"
#include "platform/graphics/PaintingThreads.h"
#include "platform/hotkeys/HotKeyService.h"
#include "platform/window/ActivationPolicy.h"
#include "platform/window/RelaunchWait.h"
#include "platform/window/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <chrono>
#include <cstdio>

namespace quillmark::QuillmarkMain {

void placeToolkitSettings() {
  std::optional<std::filesystem::path> folder;
  if (auto defaults = userDefaultsFolder(); defaults && ensurePrivateFolder(*defaults)) {
    folder = *defaults;
  } else if (auto runtime = runtimeFolder()) {
    folder = *runtime;
  }
  if (!folder) return;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(folder->string()));
}

namespace {

// How long the end may take once it begins (a signal, or the event loop's
// end) before the process is ended without the rest: the terminate path
// waits 3 s at most for work under way, then saves.
constexpr std::chrono::seconds endBound{10};

// The running instance took the connection but never answered: it is
// stopped or busy, and its state files stay its own.
void reportNotResponding() {
  const QString detail = QStringLiteral(
      "Quillmark is already running but does not answer. Wait for it to respond, or end it "
      "(for example in System Monitor), then open Quillmark again.");
  std::fprintf(stderr, "Quillmark is not responding. %s\n", detail.toLocal8Bit().constData());
  QMessageBox alert(QMessageBox::Warning, QStringLiteral("Quillmark"),
                    QStringLiteral("Quillmark is not responding"), QMessageBox::Ok);
  alert.setInformativeText(detail);
  alert.exec();
}

// More than the running instance takes from one start: nothing was handed
// over, so nothing of it opens.
void reportTooManyArguments() {
  const QString detail = QStringLiteral(
      "The running Quillmark takes only so many file names from one start. Open "
      "fewer files at once.");
  std::fprintf(stderr, "Quillmark cannot open that many files at once. %s\n",
               detail.toLocal8Bit().constData());
  QMessageBox alert(QMessageBox::Warning, QStringLiteral("Quillmark"),
                    QStringLiteral("Quillmark cannot open that many files at once"),
                    QMessageBox::Ok);
  alert.setInformativeText(detail);
  alert.exec();
}

}  // namespace

QStringList forwardedArguments(const std::vector<std::string>& arguments) {
  QStringList forwarded;
  for (const std::string& argument : arguments) {
    const QString text = QString::fromStdString(argument);
    forwarded << (text.startsWith(u'-') || text.isEmpty() ? text
                                                          : QFileInfo(text).absoluteFilePath());
  }
  return forwarded;
}

int main(int argc, char** argv, const std::function<void(AppController&)>& prepare) {
  HeapRelease::keepLargeBuffersMapped();
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  if (waitForRelaunch(arguments) == RelaunchDecision::quit) return 0;

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillmark"));
  QApplication::setOrganizationDomain(QStringLiteral("torvanel.com"));
  // The tray icon keeps the application running without windows.
  QApplication::setQuitOnLastWindowClosed(false);
  placeToolkitSettings();
  // Before anything paints, while threads can still start.
  keepPaintingThreads();

  const QStringList forwarded = forwardedArguments(withoutRelaunchSwitch(arguments));
  SingleInstance instance;
  SingleInstance::Forwarding forwarding = instance.forwardToRunningInstance(forwarded);
  // A start that lost the race to listen hands over to the one that won.
  if (forwarding == SingleInstance::Forwarding::noInstance && !instance.listen())
    forwarding = instance.forwardToRunningInstance(forwarded);
  if (forwarding == SingleInstance::Forwarding::handedOver) return 0;
  if (forwarding == SingleInstance::Forwarding::notResponding) {
    reportNotResponding();
    return 1;
  }
  if (forwarding == SingleInstance::Forwarding::tooLarge) {
    reportTooManyArguments();
    return 1;
  }

  std::optional<std::filesystem::path> url;
  if (auto location = LastCaptureStore::defaultURL()) url = *location;
  AppController controller(nullptr, AppController::makeLastCaptureStore(url));
  // Later starts that came while this one was starting are answered on the
  // event loop's first turn and handled from there on.
  instance.setArgumentsHandler(
      [&controller](const QStringList& later) { controller.handleLaterStart(later); });
  ActivationPolicyPort::shared().setPolicy(ActivationPolicy::accessory);
  // A logout, a service stop or a terminal's interrupt ends the application
  // as a quit would, with nothing asked.
  const TerminationSignals endingSignals([&controller](int) { controller.terminateOnSignal(); },
                                         endBound);
  if (prepare) prepare(controller);

  // Files given at launch are asked to open before launching finishes, so
  // that neither the last capture nor a first-run window shows over them.
  controller.openFiles(forwarded);
  controller.applicationDidFinishLaunching(forwarded);
  application.exec();
  // What remains (windows, connections, Qt's threads) is let go of within
  // the same bound.
  TerminationSignals::boundTheEnd(endBound, 0);
  return 0;
}

}  // namespace quillmark::QuillmarkMain
