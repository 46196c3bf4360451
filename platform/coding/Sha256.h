#pragma once

#include <QByteArray>
#include <QString>

namespace quillmark {

// The 32-byte SHA-256 digest of the bytes.
QByteArray sha256(const QByteArray& bytes);
// Each byte of a digest as two lower-case hexadecimal digits, in order, with
// no separator: 64 characters for a SHA-256 digest.
QString hexString(const QByteArray& digest);
// hexString(sha256(bytes)): how source images, record keys and request
// fingerprints are named.
QString sha256Hex(const QByteArray& bytes);

}  // namespace quillmark
