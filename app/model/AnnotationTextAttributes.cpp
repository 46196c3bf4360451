#include "app/model/AnnotationTextAttributes.h"

#include "app/model/Annotation.h"
#include "app/model/ParagraphStyle.h"
#include "platform/text/TextAttributes.h"

#include <string>

namespace quillmark::CompositionRenderer {

TextColor textColor(const Ink& ink) {
  return TextColor{ink.r, ink.g, ink.b, ink.a};
}

TextAttributes textAttributes(const Annotation& annotation, const Ink& foreground, bool underline) {
  TextAttributes attributes;
  attributes.face = annotation.textFace();
  attributes.fontSize = annotation.fontSize;
  attributes.alignment =
      static_cast<TextLayoutAlignment>(static_cast<int>(annotation.textAlignment));
  const std::string family =
      attributes.face ? attributes.face->family.toStdString() : std::string();
  const ParagraphStyle paragraph =
      paragraphStyle(annotation.textAlignment, family, annotation.fontSize);
  attributes.lineSpacing = TextLineSpacing{
      paragraph.lineHeightMultiple, paragraph.minimumLineHeight, paragraph.maximumLineHeight};
  attributes.underline = underline;
  attributes.foreground = textColor(foreground);
  return attributes;
}

}  // namespace quillmark::CompositionRenderer
