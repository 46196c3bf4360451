#include "platform/desktop/DragMimeData.h"

namespace quillmark {

void DragMimeData::offer(const QString& format, Provider provider) {
  if (!m_providers.count(format)) m_order.push_back(format);
  m_providers[format] = std::move(provider);
}

QByteArray DragMimeData::provide(const QString& format) const {
  const auto found = m_providers.find(format);
  if (found == m_providers.end() || !found->second) return {};
  return found->second();
}

bool DragMimeData::hasFormat(const QString& format) const {
  return m_providers.count(format) != 0;
}

QStringList DragMimeData::formats() const {
  return m_order;
}

QVariant DragMimeData::retrieveData(const QString& format, QMetaType) const {
  if (!hasFormat(format)) return {};
  const QByteArray bytes = provide(format);
  if (bytes.isNull()) return {};
  return bytes;
}

}  // namespace quillmark
