#pragma once

namespace quillmark {

enum class FileErrorCode : int;
struct FileError;
enum class ExistingFile : int;
enum class FilePermissions : int;
enum class WriteStage : int;
struct AtomicWriteOptions;
enum class RemovalOutcome : int;

}  // namespace quillmark
