#include "app/model/ArrowAppearance.h"

namespace quillmark {

ArrowAppearance appearance(ArrowPreset preset) {
  ArrowAppearance look;
  look.preset = preset;
  switch (preset) {
    case ArrowPreset::basic:
      look.path = ArrowPathStyle::standard;
      look.curvature = 0.28;
      look.width = 30;
      look.head = ArrowHeadStyle::filled;
      break;
    case ArrowPreset::handDrawn:
      look.path = ArrowPathStyle::curved;
      look.curvature = 0.28;
      look.width = 13;
      look.head = ArrowHeadStyle::open;
      break;
    case ArrowPreset::cartoon:
      look.path = ArrowPathStyle::curved;
      look.curvature = 0.18;
      look.width = 42;
      look.border = inkFromBytes(28, 28, 30);
      look.borderWidth = 5;
      look.head = ArrowHeadStyle::filled;
      break;
    case ArrowPreset::marker:
      look.path = ArrowPathStyle::curved;
      look.curvature = 0.36;
      look.width = 42;
      look.head = ArrowHeadStyle::filled;
      break;
  }
  return look;
}

}  // namespace quillmark
