/*
 * Supplies the permission guide's wording, its build-time contact values, and small factories for
 * labels and columns. The two macros give way to values the build defines. Labels made here wrap
 * and trade width for height, so a caller that places them by hand asks neededHeight() after
 * setting the font, while makeColumn() leaves that to a layout.
 */
#include "app/capture/PermissionCopy.h"

#include "app/capture/PermissionPalette.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"

#include <QVBoxLayout>

#include <cmath>

#ifndef QUILLMARK_SUPPORT_ADDRESS
#define QUILLMARK_SUPPORT_ADDRESS "support@quillmark.app"
#endif
#ifndef QUILLMARK_SCREEN_RECORDING_HELP_PAGE
#define QUILLMARK_SCREEN_RECORDING_HELP_PAGE \
  "https://support.apple.com/guide/mac-help/mchld6aa7d23/mac"
#endif

namespace quillmark {

namespace ScreenPermissionCopy {

QString title() {
  return QStringLiteral("Allow Quillmark to take screenshots");
}
QString subtitle() {
  return QStringLiteral(
      "X11 asks no permission, but Quillmark needs an X11 session or XWayland windows.");
}
QString privacy() {
  return QStringLiteral("Private by default · Screenshots are processed on your computer.");
}
QString settingsPane() {
  return QStringLiteral("an X11 session");
}
QString variationNote() {
  return QStringLiteral("Your login screen may look slightly different depending on your desktop.");
}

}  // namespace ScreenPermissionCopy

namespace ScreenPermissionLinks {

QString supportAddress() {
  return QStringLiteral(QUILLMARK_SUPPORT_ADDRESS);
}
QString helpPage() {
  return QStringLiteral(QUILLMARK_SCREEN_RECORDING_HELP_PAGE);
}

}  // namespace ScreenPermissionLinks

ChromeLabel* makeCopyLabel(const QString& text, double size, QFont::Weight weight, bool secondary,
                           QWidget* parent) {
  auto* label = new ChromeLabel(text, parent);
  label->setObjectName(QString::fromLatin1(permissionCopyIdentifier));
  // Plain text keeps angle brackets in a text from being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFont(systemFont(size, weight));
  label->setTextColor(secondary ? PermissionPalette::secondaryText()
                                : PermissionPalette::primaryText());
  // Gives way sideways, never in height.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // Lets a layout ask for the height that fits the wrapped text at a given width.
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}

int neededHeight(const QWidget& label, double width) {
  // Rounding down measures at a width the text really has: 359.6 gives 359. Below 1 there is
  // nothing to measure, and max() turns the -1 Qt returns without height-for-width into 0.
  const int whole = static_cast<int>(std::floor(width));
  if (whole <= 0) return 0;
  return std::max(0, label.heightForWidth(whole));
}

QWidget* makeColumn(const std::vector<QWidget*>& views, double spacing, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(static_cast<int>(std::lround(spacing)));
  // Adding a view to the layout makes it a child of the column, which then owns it.
  for (QWidget* view : views) layout->addWidget(view);
  return column;
}

}  // namespace quillmark
