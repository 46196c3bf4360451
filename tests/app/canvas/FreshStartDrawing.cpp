// Draws as a start of the program does that shows no first-run window: no
// font is registered before the drawing, and the bundle's fonts lie beside the
// program as they do in the installed bundle. Writes the canvas's and the
// export's images to the two paths given.

#include "tests/app/canvas/BundledFaceDrawing.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const quillmark::BundledFaceDrawing drawing = quillmark::drawLabelledRedactionAndImpactText();
  if (!drawing.canvas.save(QString::fromLocal8Bit(argv[1]), "PNG")) return 3;
  if (!drawing.exported.save(QString::fromLocal8Bit(argv[2]), "PNG")) return 4;
  return 0;
}
