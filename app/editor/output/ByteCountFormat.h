#pragma once
// File sizes as a file browser shows them: decimal units (1 KB is 1,000
// bytes), "Zero KB", whole bytes below 1 KB, whole kilobytes, one decimal for
// megabytes and two from gigabytes on.
#include <QString>

#include <cstdint>

namespace quillmark {

QString formatFileByteCount(std::int64_t bytes);

}  // namespace quillmark
