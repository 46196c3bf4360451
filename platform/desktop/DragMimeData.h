#pragma once

// What a drag out of the application carries: formats whose bytes are made
// only when the receiver asks for them, so a drag can start before its file
// exists. X11 has no file promises: a format that is not ready waits, a
// bounded time, inside its provider.

#include <QMimeData>
#include <QStringList>

#include <functional>
#include <map>

namespace quillmark {

class DragMimeData : public QMimeData {
 public:
  using Provider = std::function<QByteArray()>;

  // Offers `format`; its bytes come from `provider` on each request. Formats
  // are offered in the order given.
  void offer(const QString& format, Provider provider);
  // The bytes as a receiver would get them (for tests of a payload).
  QByteArray provide(const QString& format) const;

  bool hasFormat(const QString& format) const override;
  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override;

 private:
  QStringList m_order;
  std::map<QString, Provider> m_providers;
};

}  // namespace quillmark
