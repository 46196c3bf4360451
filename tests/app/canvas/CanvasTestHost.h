#pragma once

// A stand-in for the editor's base view: a widget that paints the document's
// backdrop, matte and image under an annotation canvas that fills it.

#include "app/canvas/AnnotationCanvas.h"
#include "app/model/Composition.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

namespace quillmark {

class AppSettings;
class CaptureDocument;
class UserDefaults;

class CanvasBaseStandIn : public QWidget {
 public:
  explicit CanvasBaseStandIn(std::shared_ptr<CaptureDocument> document, QWidget* parent = nullptr);

  AnnotationCanvas* canvas = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<CaptureDocument> m_document;
  // The base is redrawn only when the document or the size changes.
  QImage m_cache;
  std::optional<Composition> m_cachedComposition;
  std::uint64_t m_cachedImage = 0;
};

// Settings over a private suite, a document of an image and a host window.
struct CanvasTestHost {
  // The desktop fixture at density 2 unless an image is given.
  explicit CanvasTestHost(QSize size = QSize(1000, 640), QImage image = {}, double density = 2,
                          bool withComposition = true);
  ~CanvasTestHost();

  // Shows the host as a window whose key Ctrl+Z calls the canvas's undo(),
  // redrawing the canvas on every document change as the editor does.
  void showAsWindow();

  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::shared_ptr<CaptureDocument> document;
  std::unique_ptr<CanvasBaseStandIn> base;
  AnnotationCanvas* canvas = nullptr;
};

QImage desktopFixture();

}  // namespace quillmark
