#pragma once

// Accessibility of the permission artwork: pictures that are one element with
// the image role, and announcements (Qt has none: the element's name changes
// and the text is logged).

class QWidget;
class QString;

namespace quillmark {

// The widget is reported as one graphic element named by its accessible name.
void markAsImageElement(QWidget* widget);
bool isImageElement(const QWidget* widget);
// The widget is left out: reported invisible, so assistive tools pass over it.
void markAsHiddenElement(QWidget* widget);

void announce(QWidget* widget, const QString& text);

}  // namespace quillmark
