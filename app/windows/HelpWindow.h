#pragma once

// The help window: a header with the product, a search field and a close
// button over a scrolling body of resource tiles, the question list (filtered
// as the user types, one answer open at a time) and a contact card. There is
// at most one in the process (`HelpController`); it is a sheet on the window
// that asked, or a window of its own.

#include "app/chrome/EditorSurface.h"
#include "app/windows/HelpArticle.h"
#include "platform/appearance/DynamicColor.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace quillmark {

class AppSettings;
class ChromeLabel;

class HelpQuestionButton : public RedrawsOnAppearanceChange<QAbstractButton> {
  Q_OBJECT

 public:
  explicit HelpQuestionButton(const QString& title, QWidget* parent = nullptr);
  bool expanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  int tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_expanded = false;
};

class HelpResourceButton : public RedrawsOnAppearanceChange<QAbstractButton> {
  Q_OBJECT

 public:
  // The tint follows the appearance the tile is drawn in.
  HelpResourceButton(const QString& title, QString symbol, QString subtitle, DynamicColor tint,
                     QWidget* parent = nullptr);
  const QString& symbol() const { return m_symbol; }
  const DynamicColor& tint() const { return m_tint; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString m_symbol;
  QString m_subtitle;
  DynamicColor m_tint;
};

class HelpQuestionsView : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit HelpQuestionsView(QWidget* parent = nullptr);

  static constexpr double rowHeight = 38;

  void update(const std::vector<HelpArticle>& articles, const std::optional<QString>& expandedID);
  double height(double width) const;
  const std::vector<HelpArticle>& articles() const { return m_articles; }
  const std::vector<HelpQuestionButton*>& buttons() const { return m_buttons; }
  const std::vector<ChromeLabel*>& answers() const { return m_answers; }
  std::function<void(const QString&)> onToggle;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutRows();
  double answerHeight(const HelpArticle& article, double width) const;

  std::vector<HelpArticle> m_articles;
  std::vector<HelpQuestionButton*> m_buttons;
  std::vector<ChromeLabel*> m_answers;
  std::optional<QString> m_expandedID;
};

class HelpBodyView : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit HelpBodyView(QWidget* parent = nullptr);
  QRectF contactRect;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class HelpSupportView : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit HelpSupportView(const AppSettings& settings, QWidget* parent = nullptr);

  void refreshResults();

  QLineEdit* search() const { return m_search; }
  QAbstractButton* closeButton() const { return m_closeButton; }
  QScrollArea* scroll() const { return m_scroll; }
  HelpBodyView* body() const { return m_body; }
  HelpQuestionsView* questions() const { return m_questions; }
  QAbstractButton* email() const { return m_email; }
  const std::vector<HelpResourceButton*>& resources() const { return m_resources; }
  ChromeLabel* section() const { return m_section; }
  ChromeLabel* empty() const { return m_empty; }
  const std::vector<HelpArticle>& allArticles() const { return m_allArticles; }
  const std::optional<QString>& expandedID() const { return m_expandedID; }
  QRectF contactRect() const { return m_contactRect; }

  static QString noMatchText();

  std::function<void()> onClose;
  std::function<void(const QUrl&)> openURL;

  void closeHelp();
  void contact();
  void guide();
  void tutorials();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void searchChanged();
  void layoutContent();
  // The search field in this window's colours, for its current appearance.
  void styleSearch();

  QLineEdit* m_search;
  QAbstractButton* m_closeButton;
  QScrollArea* m_scroll;
  HelpBodyView* m_body;
  HelpQuestionsView* m_questions;
  QAbstractButton* m_email;
  std::vector<HelpResourceButton*> m_resources;
  std::vector<HelpArticle> m_allArticles;
  ChromeLabel* m_brand;
  ChromeLabel* m_subtitle;
  ChromeLabel* m_heading;
  ChromeLabel* m_intro;
  ChromeLabel* m_section;
  ChromeLabel* m_empty;
  ChromeLabel* m_contactHeading;
  ChromeLabel* m_contactDetail;
  std::optional<QString> m_expandedID;
  QRectF m_contactRect;
};

// Escape runs `dismiss` and goes no further.
class HelpPanel : public QDialog {
 public:
  explicit HelpPanel(QWidget* parent = nullptr);
  std::function<void()> dismiss;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

class HelpWindowController {
 public:
  explicit HelpWindowController(const AppSettings& settings);
  ~HelpWindowController();
  HelpWindowController(const HelpWindowController&) = delete;
  HelpWindowController& operator=(const HelpWindowController&) = delete;

  HelpPanel* window() const { return m_panel; }
  HelpSupportView* content() const { return m_content; }
  bool isSheet() const { return m_sheet; }
  void beginSheet(QWidget& parent);
  void showWindow();
  // Closes the window; `onDismiss` runs once.
  void dismiss();
  std::function<void()> onDismiss;

  // The panel's size for a visible screen area: 80 less each way, at most 680.
  static QSize panelSize(const std::optional<QSize>& visibleArea);

 private:
  QPointer<HelpPanel> m_panel;
  HelpSupportView* m_content;
  bool m_sheet = false;
  bool m_dismissed = false;
};

namespace HelpController {
// Raises the existing help window, or makes one: a sheet on `window` (nothing
// when that window shows a sheet already), or a window of its own.
QWidget* show(QWidget* window, const AppSettings& settings);
// The help window when it exists and is visible.
QWidget* visibleWindow();
HelpWindowController* current();
}  // namespace HelpController

}  // namespace quillmark
