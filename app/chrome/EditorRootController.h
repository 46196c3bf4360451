#pragma once

// The controller of the editor's content view: reports its width as
// EditorMetrics whenever it changes by more than half a point, so the window
// can adapt its controls. The first layout always reports.

#include "app/chrome/EditorActionButton.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillmark {

class EditorRootController : public QObject {
  Q_OBJECT

 public:
  explicit EditorRootController(QObject* parent = nullptr);
  ~EditorRootController() override;

  // The content view, made on first use and owned by the controller.
  QWidget* view();

  std::function<void(const EditorMetrics&)> onLayout;
  double lastWidth() const { return m_lastWidth; }

  // After the view laid out: reports the width when it moved.
  void viewDidLayout();
  void layoutDidReachWidth(double width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_view;
  double m_lastWidth = 0;
};

}  // namespace quillmark
