#pragma once

// The editor window's remembered placement: written to the user defaults on
// the window's moves and resizes outside full screen and minimising, read back
// when the next editor opens. The stored string is parsed strictly; a value that does
// not parse leaves the window where it is, and the window is then fitted into
// its screen either way. The stored origin is the frame's, decorations
// included; a window not yet framed is placed by its client, inside the
// decorations the window manager will draw, so it opens where it was to the
// pixel. Restores and saves are logged.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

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
  // Applies a stored placement to a window framed by `decorations`; false
  // when there is none or it does not parse (the window keeps its frame).
  bool restore(const QMargins& decorations);
  // Nothing before writing starts, in full screen or minimised.
  void save();

  // Writing starts once construction is over.
  void setRemembers(bool remembers) { m_remembers = remembers; }

  // The window manager's frame around `window`: as drawn once shown, as it
  // will be drawn before.
  static QMargins decorations(QWidget& window);

  // Between Qt's top-left screen space and the stored bottom-left one, whose
  // origin is the primary screen's bottom-left corner.
  static QString format(const QRect& frame, const QRect& screenVisible, int primaryHeight);
  static std::optional<QRect> parseFrame(const QString& text, int primaryHeight);

 private:
  void logSaved();

  QWidget& m_window;
  UserDefaults& m_defaults;
  bool m_remembers = false;
  // A move writes its place at every step: the log takes the first of a
  // burst at once and the last once the burst is over.
  QTimer m_saveLog;
  QString m_saved;
  QString m_logged;
};

}  // namespace quillmark
