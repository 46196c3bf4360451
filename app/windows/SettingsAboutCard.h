#pragma once

// The About page: the icon, name and version, two paragraphs, an
// illustration, three feature rows, four links and, in the website edition,
// the update button. Its parts sit in grids of fixed column widths, and the
// card reports the height they need.

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QGridLayout;
class QImage;

namespace quillmark {

class AppUpdates;
class ChromeLabel;
class KeyedValue;
class SettingsWindowController;

class SettingsAboutCard : public QWidget {
  Q_OBJECT

 public:
  SettingsAboutCard(SettingsWindowController* controller, AppUpdates& updates, double width,
                    QWidget* parent = nullptr);

  double preferredHeight() const { return m_preferredHeight; }
  QWidget* contentGrid() const { return m_contentGrid; }
  QWidget* heroGrid() const { return m_heroGrid; }
  QWidget* featureGrid() const { return m_featureGrid; }
  QWidget* linkGrid() const { return m_linkGrid; }
  QWidget* illustration() const { return m_illustration; }
  QAbstractButton* updateButton() const { return m_updateButton; }
  // The link buttons in reading order.
  const std::vector<QAbstractButton*>& links() const { return m_links; }

  struct Feature {
    QString title;
    QString text;
    QString symbol;
  };
  static const std::vector<Feature>& features();
  // "Version " and the bundle's short version string, or "—".
  static QString versionText(const KeyedValue* infoDictionary);
  static QString versionText();
  // The "AboutArtwork" picture, loaded once; null when it is missing.
  static const QImage& artwork();

  // A wrapping label fixed at the width and the height its text needs.
  static ChromeLabel* makeLabel(const QString& text, double width, double size,
                                QFont::Weight weight);
  static void pin(QWidget* view, double width, double height);
  // A container whose grid holds the rows at the column widths.
  static QWidget* makeGrid(const std::vector<std::vector<QWidget*>>& rows,
                           const std::vector<double>& columnWidths, double spacing,
                           Qt::Alignment cellAlignment = Qt::AlignTop);

 private:
  QWidget* makeLinkRow(const QString& title, const QString& symbol,
                       void (SettingsWindowController::*action)(), double width);

  QPointer<SettingsWindowController> m_controller;
  QWidget* m_contentGrid = nullptr;
  QWidget* m_heroGrid = nullptr;
  QWidget* m_featureGrid = nullptr;
  QWidget* m_linkGrid = nullptr;
  QWidget* m_illustration = nullptr;
  QAbstractButton* m_updateButton = nullptr;
  std::vector<QAbstractButton*> m_links;
  double m_preferredHeight = 0;
};

}  // namespace quillmark
