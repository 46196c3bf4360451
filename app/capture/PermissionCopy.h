#pragma once

// The texts the permission guide shares, its label and column factories, and
// the build settings it shows: the support address and the help page.

#include <QFont>
#include <QString>

#include <vector>

class QWidget;

namespace quillmark {

class ChromeLabel;

namespace ScreenPermissionCopy {

QString title();
QString subtitle();
QString privacy();
// The name of the System Settings pane.
QString settingsPane();
QString variationNote();

}  // namespace ScreenPermissionCopy

namespace ScreenPermissionLinks {

// Build settings.
QString supportAddress();
QString helpPage();

}  // namespace ScreenPermissionLinks

// The identifier of every copy label.
inline constexpr char permissionCopyIdentifier[] = "permission-copy";

// A word-wrapping label in the system font of `size` and weight, in the
// secondary or the primary text colour.
ChromeLabel* makeCopyLabel(const QString& text, double size = 15,
                           QFont::Weight weight = QFont::Normal, bool secondary = false,
                           QWidget* parent = nullptr);

// The height the label needs at `width`, rounded up to a whole point.
int neededHeight(const QWidget& label, double width);

// A vertical stack of the views with leading alignment, each as wide as the stack.
QWidget* makeColumn(const std::vector<QWidget*>& views, double spacing, QWidget* parent = nullptr);

}  // namespace quillmark
