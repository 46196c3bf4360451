#pragma once

// The hint over the editor while a drop would be accepted. Its owner drives
// the hidden flag.

#include <QWidget>

namespace quillmark {

class ImageImportDropOverlay : public QWidget {
 public:
  explicit ImageImportDropOverlay(bool replacesCurrentImage, QWidget* parent = nullptr);

  QString title() const;
  QString message() const;
  QString detail() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_replaces;
};

// An alert titled with the product name: a sheet on the window, or
// application-modal without one.
void showAlert(const QString& message, QWidget* window);

}  // namespace quillmark
