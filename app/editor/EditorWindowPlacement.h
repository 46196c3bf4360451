#pragma once

// The editor window's remembered placement: written to the user defaults on
// the window's moves and resizes outside full screen and minimising, read back
// when the next editor opens. The stored string is parsed strictly; a value that does
// not parse leaves the window where it is, and the window is then fitted into
// its screen either way.

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>
#include <string_view>

class QScreen;
class QWidget;

namespace quillmark {

class UserDefaults;

class EditorWindowPlacement : public QObject {
 public:
  static constexpr std::string_view placementKey = "editorWindowPlacement";
  static constexpr std::string_view legacyPlacementKey = "NSWindow Frame QuillmarkEditorSplitV1";

  EditorWindowPlacement(QWidget& window, UserDefaults& defaults);

  // The stored string, the older key only when the new one is missing and
  // the defaults are the standard ones.
  std::optional<QString> storedPlacement() const;
  // Applies a stored placement; false when there is none or it does not
  // parse (the window keeps its frame).
  bool restore();
  // Nothing before writing starts, in full screen or minimised.
  void save();

  // Writing starts once construction is over.
  void setRemembers(bool remembers) { m_remembers = remembers; }

  // Between Qt's top-left screen space and the stored bottom-left one, whose
  // origin is the primary screen's bottom-left corner.
  static QString format(const QRect& frame, const QRect& screenVisible, int primaryHeight);
  static std::optional<QRect> parseFrame(const QString& text, int primaryHeight);

 private:
  QWidget& m_window;
  UserDefaults& m_defaults;
  bool m_remembers = false;
};

}  // namespace quillmark
