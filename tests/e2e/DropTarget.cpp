// A second program to drop on: a window that accepts any drag with a URI
// list, prints "entered" when one reaches it and the list it received on one
// line, and quits once the drop is over.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DropTarget : public QWidget {
 public:
  DropTarget() {
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Drop Target"));
    resize(300, 240);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) return;
    event->acceptProposedAction();
    // A hand lets go once the drag has reached the window: the test's does too.
    std::printf("entered\n");
    std::fflush(stdout);
  }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    const QByteArray uris = event->mimeData()->data(QStringLiteral("text/uri-list"));
    std::printf("dropped %s\n", uris.trimmed().constData());
    std::fflush(stdout);
    event->acceptProposedAction();
    // Once the drop has returned: Qt still answers the source through this
    // window after the handler, and quitting now closes it under Qt's feet.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  DropTarget target;
  target.move(60, 300);  // left of the editor, which fills the right of the screen
  target.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return application.exec();
}
