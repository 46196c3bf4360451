/*
 * Answers the product's web and mail addresses from AppDistribution, ScreenPermissionLinks and one
 * build-time macro, building each value anew on every call.
 */
#include "app/windows/WindowLinks.h"

#include "app/capture/PermissionCopy.h"
#include "app/updates/AppDistribution.h"

#ifndef QUILLMARK_USER_GUIDE_URL
#define QUILLMARK_USER_GUIDE_URL "https://torvanel.com/quillmark/guide/"
#endif

namespace quillmark::WindowLinks {

QUrl website() {
  // The base of the terms and privacy pages is the product's own page.
  const std::optional<QUrl> base = AppDistribution::productPagesBaseURL();
  if (base) return *base;
  // Without a base, the parent of the terms page serves: /product/terms/ resolves to /product/.
  // The trailing slash matters, since /product/terms would resolve to the root.
  return AppDistribution::termsURL(std::nullopt).resolved(QUrl(QStringLiteral("..")));
}

QUrl terms() {
  return AppDistribution::termsURL();
}

QUrl privacy() {
  return AppDistribution::privacyURL();
}

QString supportAddress() {
  return ScreenPermissionLinks::supportAddress();
}

QUrl supportMail() {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(supportAddress());
  return url;
}

}  // namespace quillmark::WindowLinks

namespace quillmark::HelpSupportLinks {

QUrl guide() {
  return QUrl(QStringLiteral(QUILLMARK_USER_GUIDE_URL));
}

std::optional<QUrl> tutorials() {
  return std::nullopt;
}

}  // namespace quillmark::HelpSupportLinks
