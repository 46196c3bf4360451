#include "platform/files/StandardLocations.h"

#include "platform/files/PrivateFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> userDatabaseHome() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (size_t(1) << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

Expected<std::filesystem::path, FileError> underHome(const char* variable,
                                                     const std::filesystem::path& fallback) {
  if (auto base = absoluteVariable(variable)) return *base / "Quillmark";
  auto home = homeFolder();
  if (!home) return home;
  return *home / fallback / "Quillmark";
}

Expected<std::filesystem::path, FileError> privateRuntimeFolder(const char* name) {
  std::filesystem::path folder;
  if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
    folder = *runtime / name;
  } else {
    folder = temporaryFolder() / (std::string(name) + "-" + std::to_string(::getuid()));
  }
  if (auto ensured = ensurePrivateFolder(folder); !ensured) {
    return unexpected(std::move(ensured).error());
  }
  return folder;
}

}  // namespace

Expected<std::filesystem::path, FileError> homeFolder() {
  if (auto home = absoluteVariable("HOME")) return *home;
  if (auto home = userDatabaseHome()) return *home;
  return unexpected(
      makeFileError(FileErrorCode::locationUnavailable, 0, {}, "The user has no home folder"));
}

Expected<std::filesystem::path, FileError> applicationSupportFolder() {
  return underHome("XDG_DATA_HOME", ".local/share");
}

Expected<std::filesystem::path, FileError> userDefaultsFolder() {
  return underHome("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path temporaryFolder() {
  if (auto folder = absoluteVariable("TMPDIR")) return *folder;
  return "/tmp";
}

Expected<std::filesystem::path, FileError> temporaryExportsFolder() {
  return privateRuntimeFolder("QuillmarkExports");
}

Expected<std::filesystem::path, FileError> runtimeFolder() {
  return privateRuntimeFolder("quillmark");
}

}  // namespace quillmark
