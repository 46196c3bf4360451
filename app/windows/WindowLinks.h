#pragma once

// The addresses the help window and the settings window open: the product's
// pages (from the bundle's information list), the user guide and the
// support mail address (build settings). There is no tutorials page.

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmark::WindowLinks {

QUrl website();
QUrl terms();
QUrl privacy();
QString supportAddress();
// A mail message to the support address.
QUrl supportMail();

}  // namespace quillmark::WindowLinks

// The help window's two pages beyond the product's own.
namespace quillmark::HelpSupportLinks {

QUrl guide();
// None: this build has no tutorials page, so nothing offers one.
std::optional<QUrl> tutorials();

}  // namespace quillmark::HelpSupportLinks
