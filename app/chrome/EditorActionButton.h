#pragma once

// The editor's action buttons: the tool dock's entries (a symbol, a title
// under it and, for entries with a single-key shortcut, a keycap), plain
// symbol buttons, and, with `primary` set, the window's prominent filled
// button.

#include "app/chrome/EditorMetrics.h"
#include "app/chrome/SidebarChoiceButton.h"

#include <optional>
#include <string_view>

namespace quillmark {

class EditorActionButton : public SidebarChoiceButton {
  Q_OBJECT

 public:
  EditorActionButton(const QString& title, const QString& symbol, std::optional<int> number,
                     QWidget* parent = nullptr);

  const QString& symbol() const { return m_symbol; }
  std::optional<int> number() const { return m_number; }
  // The key of the dock number, none without a number or a key.
  std::optional<QString> shortcutKey() const;

  bool quiet() const { return m_quiet; }
  void setQuiet(bool quiet);
  bool isTool() const { return m_isTool; }
  // A tool pulses while the pointer is over it.
  void setIsTool(bool isTool);
  bool primary() const { return m_primary; }
  // True applies the primary look; false leaves what was applied.
  void setPrimary(bool primary);
  const EditorMetrics& metrics() const { return m_metrics; }
  void setMetrics(const EditorMetrics& metrics);
  bool hovered() const { return m_hovered; }

  // A primary button keeps the regular size and its 13-point semibold font.
  void setControlSize(ControlSize size) override;
  void setControlFont(const QFont& font) override;
  void sizeToFit() override;
  void mouseEntered() override;
  void mouseExited() override;

  // Where the parts of a dock entry go in a button of `size`.
  static QRectF iconRect(const QSizeF& size, bool toolOrNumbered);
  static QRectF keycapRect(const QSizeF& size);

 protected:
  void drawRect(QPainter& painter) override;

 private:
  void applyPrimaryLook();

  QString m_symbol;
  std::optional<int> m_number;
  bool m_quiet = false;
  bool m_isTool = false;
  bool m_primary = false;
  EditorMetrics m_metrics;
  bool m_hovered = false;
};

}  // namespace quillmark
