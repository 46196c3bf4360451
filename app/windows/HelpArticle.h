#pragma once

// The help window's questions and answers, and the search over them.

#include <QString>
#include <QStringList>

#include <vector>

namespace quillmark {

class AppSettings;

struct HelpArticle {
  QString id;
  QString title;
  QString answer;
  QStringList keywords;

  bool operator==(const HelpArticle&) const = default;

  // The five articles; the capture answer quotes the stored shortcuts.
  static std::vector<HelpArticle> catalogue(const AppSettings& settings);
  // The title, answer and keywords as one text to search.
  QString searchText() const;
};

namespace HelpSearch {
// Decomposed, combining marks dropped, case folded, without a locale: so
// "Résumé" and "resume" compare equal.
QString fold(const QString& text);
// The articles, in order, whose search text holds the trimmed query as one
// piece; every article for a blank query.
std::vector<HelpArticle> filter(const std::vector<HelpArticle>& articles, const QString& query);
}  // namespace HelpSearch

}  // namespace quillmark
