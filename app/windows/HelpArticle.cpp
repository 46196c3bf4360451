/*
 * Builds the help articles from fixed text and the user's stored shortcuts, and finds those that
 * match a search. A caller makes the catalogue once and passes it to the filter with each query.
 * The filter builds every article's search text and folds it in the same way as the query, so that
 * accents and case make no difference, then looks for the one inside the other. Nothing is cached
 * between calls: each search folds the articles again and returns copies in catalogue order.
 */
#include "app/windows/HelpArticle.h"

#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"

namespace quillmark {

std::vector<HelpArticle> HelpArticle::catalogue(const AppSettings& settings) {
  // The shortcuts are put into words at this moment. A catalogue already built keeps the old ones
  // after the settings change, until this is called again.
  const QString area = QString::fromStdString(settings.areaShortcut().spokenDescription());
  const QString full = QString::fromStdString(settings.fullShortcut().spokenDescription());
  // The help window compares articles by id alone, both to decide whether its rows can stay and to
  // know which answer is open, so the ids must differ from one another.
  return {
      {QStringLiteral("capture"),
       QStringLiteral("How do I take a screenshot?"),
       QStringLiteral("1. Click the Quillmark icon in the system tray and choose \"Capture "
                      "Screen Area\".\n2. Drag over the part you want, then release to open your "
                      "screenshot.\n3. For the whole screen, choose \"Capture Full Screen\" "
                      "instead.\n4. To see or change your keyboard shortcuts, open \"Settings…\" "
                      "and choose \"Shortcuts\".\n\nYour current shortcuts are ") +
           area + QStringLiteral(" for an area and ") + full +
           QStringLiteral(" for the whole screen."),
       {QStringLiteral("screenshot"), QStringLiteral("capture"), QStringLiteral("grab"),
        QStringLiteral("select area"), QStringLiteral("part of screen"),
        QStringLiteral("full screen"), QStringLiteral("shortcut")}},
      {QStringLiteral("annotations"),
       QStringLiteral("How do I add arrows, text, and numbers?"),
       QStringLiteral("Choose \"Arrow\", \"Text\", or \"Counter\" on the left side of the editor. "
                      "Click or drag on your screenshot to add an arrow, words, or numbered "
                      "steps.\n\nYou can also choose \"Rectangle\", \"Circle\", \"Highlight\", or "
                      "\"Spotlight\" to make a detail stand out."),
       {QStringLiteral("annotate"), QStringLiteral("arrow"), QStringLiteral("text"),
        QStringLiteral("numbers"), QStringLiteral("steps"), QStringLiteral("markup"),
        QStringLiteral("highlight"), QStringLiteral("spotlight")}},
      {QStringLiteral("private"),
       QStringLiteral("How do I hide private information?"),
       QStringLiteral("Choose \"Redact\" to hide private info, then drag a box over it. The box "
                      "covers those details in the PNG you save or share; your original image "
                      "stays unchanged.\n\nUse \"Solid\" for passwords and account numbers."),
       {QStringLiteral("redact"), QStringLiteral("hide private info"), QStringLiteral("blur"),
        QStringLiteral("cover"), QStringLiteral("password"), QStringLiteral("account number"),
        QStringLiteral("black box"), QStringLiteral("censor")}},
      {QStringLiteral("copy"),
       QStringLiteral("How do I save or share my screenshot?"),
       QStringLiteral("1. Click \"Copy + Close\" when your screenshot is ready.\n2. Paste it into "
                      "your email, document, or chat.\n3. To keep a file instead, open the "
                      "\"File\" menu and choose \"Save As…\" to save a PNG.\n\nYou can also use "
                      "\"Drag Me\" to drag your image into another app, or click the Share button "
                      "for more ways to send it."),
       {QStringLiteral("save"), QStringLiteral("share"), QStringLiteral("export"),
        QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("PNG"),
        QStringLiteral("JPG"), QStringLiteral("send")}},
      {QStringLiteral("permission"),
       QStringLiteral("Does Quillmark need permission to record my screen?"),
       QStringLiteral("No. On X11 no app asks for screen recording permission: Quillmark takes "
                      "screenshots of what the X display shows.\n\n1. Quillmark needs an X11 "
                      "session or XWayland windows. On a Wayland session, choose an X11 session "
                      "(such as \"GNOME on Xorg\") on the login screen.\n2. If your "
                      "screenshots come out blank or black, log in again with an X11 session "
                      "and reopen Quillmark.\n3. Save any work before you log out.\n\nYour "
                      "screenshots stay on your computer unless you choose to share them."),
       {QStringLiteral("permission"), QStringLiteral("screen recording"),
        QStringLiteral("blank screenshot"), QStringLiteral("black screenshot"),
        QStringLiteral("not working"), QStringLiteral("privacy"), QStringLiteral("allow"),
        QStringLiteral("access")}},
  };
}

QString HelpArticle::searchText() const {
  // Keywords are joined by single spaces, so a query can run across two neighbours: "blur cover"
  // finds the article about private information, while "cover blur" does not.
  return title + QLatin1Char(' ') + answer + QLatin1Char(' ') + keywords.join(QLatin1Char(' '));
}

namespace HelpSearch {

QString fold(const QString& text) {
  // Splits an accented letter into its base and its marks, so the loop can drop the marks: "é"
  // becomes "e" followed by U+0301. Left composed, it would count as one letter and keep its
  // accent.
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString kept;
  kept.reserve(decomposed.size());
  // This walks UTF-16 units, not whole characters. The halves of a surrogate pair have a category
  // of their own and are kept, so an emoji comes through intact.
  for (const QChar character : decomposed) {
    const QChar::Category category = character.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing) {
      continue;
    }
    kept.append(character);
  }
  return kept.toCaseFolded();
}

std::vector<HelpArticle> filter(const std::vector<HelpArticle>& articles, const QString& query) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) return articles;
  // A query made only of combining marks passes the blank test but folds to an empty needle. Every
  // text contains that, so it too returns all the articles.
  const QString needle = fold(trimmed);
  std::vector<HelpArticle> found;
  for (const HelpArticle& article : articles) {
    // Parts of words match as well: "shot" is found inside "screenshot". A line break in an answer
    // does not match a space in the query.
    if (fold(article.searchText()).contains(needle)) found.push_back(article);
  }
  return found;
}

}  // namespace HelpSearch

}  // namespace quillmark
