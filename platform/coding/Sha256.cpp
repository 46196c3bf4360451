#include "platform/coding/Sha256.h"

#include <QCryptographicHash>

namespace quillmark {

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString hexString(const QByteArray& digest) {
  // QByteArray::toHex writes lower-case digits, two per byte.
  return QString::fromLatin1(digest.toHex());
}

QString sha256Hex(const QByteArray& bytes) {
  return hexString(sha256(bytes));
}

}  // namespace quillmark
