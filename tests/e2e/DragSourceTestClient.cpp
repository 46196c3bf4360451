// Another program on the test display that drags a file: a window titled
// "Drag Source" at (40, 40), 220 × 160; pressing the mouse in it starts a
// drag of the file named on the command line, offered for copying as a file
// URL. Prints "ready" once mapped; ends when its standard input closes or
// after a minute.
//
//   drag_source_test_client FILE

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QString file) : m_file(std::move(file)) {
    setWindowTitle(QStringLiteral("Drag Source"));
    setGeometry(40, 40, 220, 160);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(240, 180, 60));
    setPalette(palette);
    setAutoFillBackground(true);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData();
    data->setUrls({QUrl::fromLocalFile(m_file)});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QString m_file;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) return 2;
  DragSource source(QString::fromLocal8Bit(argv[1]));
  source.show();
  QTimer::singleShot(300, [] {
    std::puts("ready");
    std::fflush(stdout);
  });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char buffer[64];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) application.quit();
  });
  QTimer::singleShot(60000, &application, &QApplication::quit);
  return application.exec();
}
