/*
 * Checks web addresses read from the bundle's information dictionary and builds the addresses of
 * the privacy and terms pages. The page functions without an argument look up the base through
 * productPagesBaseURL(), which puts the configured string through validatedWebURL(); a missing or
 * refused base leads to the fixed addresses. No result is cached here.
 */
#include "app/updates/AppDistribution.h"

#include "shared/automation/AutomationBundle.h"

namespace quillmark::AppDistribution {

namespace {

const QUrl kFallbackPrivacy(QStringLiteral("https://torvanel.com/quillmark/privacy/"));
const QUrl kFallbackTerms(QStringLiteral("https://torvanel.com/quillmark/terms/"));

// Appends a path component with exactly one slash before it, keeping the
// component's own trailing slash.
QUrl appending(const QUrl& base, const QString& component) {
  // Only the path of the copy changes, so a query or fragment in the base is kept. "/quillmark"
  // and "/quillmark/" both become "/quillmark/privacy/", and an empty path becomes "/privacy/".
  QUrl url = base;
  QString path = url.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + component);
  return url;
}

}  // namespace

std::optional<QUrl> validatedWebURL(const std::string* text) {
  if (!text) return std::nullopt;
  const QString raw = QString::fromStdString(*text);
  const QUrl url(raw, QUrl::StrictMode);
  // An address without a scheme can parse as valid but relative, so validity alone would let it
  // through.
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  if (!url.userName().isEmpty()) return std::nullopt;
  if (!url.password().isEmpty()) return std::nullopt;
  // QUrl lower-cases the scheme it reports, so the written one is compared.
  if (!raw.startsWith(QLatin1String("https:"))) return std::nullopt;
  return url;
}

std::optional<QUrl> productPagesBaseURL(const KeyedValue& infoDictionary) {
  const KeyedValue* value = infoDictionary.find(productPagesKey);
  if (!value || !value->isString()) return std::nullopt;
  return validatedWebURL(&value->asString());
}

std::optional<QUrl> productPagesBaseURL() {
  const auto bundle = AutomationBundle::main();
  if (!bundle) return std::nullopt;
  return productPagesBaseURL(bundle->infoDictionary);
}

QUrl privacyURL(const std::optional<QUrl>& base) {
  return base ? appending(*base, QStringLiteral("privacy/")) : kFallbackPrivacy;
}

QUrl termsURL(const std::optional<QUrl>& base) {
  return base ? appending(*base, QStringLiteral("terms/")) : kFallbackTerms;
}

QUrl privacyURL() {
  return privacyURL(productPagesBaseURL());
}
QUrl termsURL() {
  return termsURL(productPagesBaseURL());
}

}  // namespace quillmark::AppDistribution
