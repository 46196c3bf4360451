#pragma once

// The pasteboard as image import reads it: a change count that moves on every
// change, whoever made it, and the contents as MIME data. The desktop
// clipboard and an in-memory one for tests.

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>

class QMimeData;

namespace quillmark {

class ImportPasteboard {
 public:
  virtual ~ImportPasteboard() = default;
  virtual std::int64_t changeCount() const = 0;
  // The types offered, in the pasteboard's order.
  virtual QStringList types() const = 0;
  // The contents; null when there are none.
  virtual const QMimeData* contents() const = 0;
};

// QClipboard's clipboard mode; the count moves on its dataChanged signal.
class SystemImportPasteboard : public QObject, public ImportPasteboard {
 public:
  SystemImportPasteboard();
  static SystemImportPasteboard& shared();

  std::int64_t changeCount() const override { return m_changeCount; }
  QStringList types() const override;
  const QMimeData* contents() const override;

 private:
  std::int64_t m_changeCount = 0;
};

// Contents set by the test; every set moves the count.
class MemoryImportPasteboard : public ImportPasteboard {
 public:
  MemoryImportPasteboard();
  ~MemoryImportPasteboard() override;

  std::int64_t changeCount() const override { return m_changeCount; }
  QStringList types() const override;
  const QMimeData* contents() const override { return m_contents.get(); }

  void setContents(std::unique_ptr<QMimeData> contents);
  // Changes the types without a change of count, as some owners do.
  QMimeData& editInPlace() { return *m_contents; }

 private:
  std::int64_t m_changeCount = 0;
  std::unique_ptr<QMimeData> m_contents;
};

}  // namespace quillmark
