#pragma once

// Which distribution this build is, fixed when it is built, and the product's
// web pages. Nothing at run time changes the two flags.

#include "platform/coding/KeyedValue.h"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::AppDistribution {

// The build distributed from the product's own website: only it updates itself.
inline constexpr bool isWebsite = true;
// When set, the update driver refuses to configure itself.
inline constexpr bool updatesDisabled = false;
inline constexpr std::string_view bundleIdentifier = "com.torvanel.quillmark";

// The information property-list key of the product pages' base address.
inline constexpr std::string_view productPagesKey = "QuillmarkProductPagesURL";

// An https address with a host and neither user name nor password; the scheme
// must be written "https" exactly.
std::optional<QUrl> validatedWebURL(const std::string* text);

// The base address in `infoDictionary`, validated.
std::optional<QUrl> productPagesBaseURL(const KeyedValue& infoDictionary);
// The same from the running program's bundle, read anew each time.
std::optional<QUrl> productPagesBaseURL();

// The base with "privacy/" or "terms/" appended, or the product site's own
// page when the bundle names no valid base.
QUrl privacyURL(const std::optional<QUrl>& base);
QUrl termsURL(const std::optional<QUrl>& base);
QUrl privacyURL();
QUrl termsURL();

}  // namespace quillmark::AppDistribution
