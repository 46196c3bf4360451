#pragma once
// The general pasteboard as the editor writes to it: a change counter that
// moves on every change, whoever made it, and items of PNG or JPEG bytes.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace quillmark {

inline const QString pngPasteboardType = QStringLiteral("image/png");
inline const QString jpegPasteboardType = QStringLiteral("image/jpeg");

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  virtual std::int64_t changeCount() const = 0;
  // Empties the pasteboard; returns the new change count.
  virtual std::int64_t clearContents() = 0;
  // One item holding the bytes under the PNG type and nothing else; false
  // when the pasteboard refuses it (then it stays as it was).
  virtual bool writePNG(const QByteArray& png) = 0;
  // Replaces the whole contents, in one step, with one item holding the bytes
  // under `type` (PNG or JPEG). There is no clear before it, so a refused
  // write (false) leaves the earlier contents in place.
  virtual bool replaceContents(const QByteArray& bytes, const QString& type) = 0;
};

// The desktop clipboard (QClipboard's clipboard mode).
class SystemPasteboard : public QObject, public Pasteboard {
 public:
  SystemPasteboard();

  std::int64_t changeCount() const override { return m_changeCount; }
  std::int64_t clearContents() override;
  bool writePNG(const QByteArray& png) override;
  bool replaceContents(const QByteArray& bytes, const QString& type) override;

 private:
  std::int64_t m_changeCount = 0;
};

// A pasteboard in memory, for tests: every item with its types.
class MemoryPasteboard : public Pasteboard {
 public:
  using Item = std::map<QString, QByteArray>;

  std::int64_t changeCount() const override { return m_changeCount; }
  std::int64_t clearContents() override;
  bool writePNG(const QByteArray& png) override;
  bool replaceContents(const QByteArray& bytes, const QString& type) override;

  const std::vector<Item>& items() const { return m_items; }
  // Makes every later write fail, as a full or lost pasteboard would.
  void setRefusesWrites(bool refuses) { m_refusesWrites = refuses; }

 private:
  std::int64_t m_changeCount = 0;
  std::vector<Item> m_items;
  bool m_refusesWrites = false;
};

}  // namespace quillmark
