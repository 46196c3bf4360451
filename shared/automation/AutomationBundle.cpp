#include "shared/automation/AutomationBundle.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "platform/files/CheckedRead.h"
#include "platform/ipc/PeerCredentials.h"

#include <unistd.h>

#include <system_error>

namespace quillmark {

namespace {

// Information property lists are small; anything larger is not one.
constexpr std::int64_t maximumInfoPlistBytes = 1 << 20;

std::filesystem::path withoutFinalSeparator(std::filesystem::path path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

}  // namespace

std::filesystem::path standardizedPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute =
      path.is_absolute() ? path : std::filesystem::absolute(path, error);
  if (error) absolute = path;
  return withoutFinalSeparator(absolute.lexically_normal());
}

std::filesystem::path resolvingSymlinks(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(standardizedPath(path), error);
  if (error) return standardizedPath(path);
  return standardizedPath(resolved);
}

std::optional<AutomationBundle> AutomationBundle::open(const std::filesystem::path& url) {
  AutomationBundle bundle;
  bundle.url = standardizedPath(url);
  std::error_code error;
  if (!std::filesystem::is_directory(bundle.url, error)) return std::nullopt;
  auto bytes = readDocumentFile(bundle.url / "Contents" / "Info.plist", maximumInfoPlistBytes);
  if (bytes) {
    try {
      KeyedValue parsed = readPropertyList(*bytes);
      if (parsed.isDictionary()) bundle.infoDictionary = std::move(parsed);
    } catch (const DecodingError&) {
    }
  }
  return bundle;
}

std::optional<AutomationBundle> AutomationBundle::main() {
  auto executable = processExecutable(::getpid());
  if (!executable) return std::nullopt;
  const std::filesystem::path folder = executable->parent_path();
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    return open(folder.parent_path().parent_path());
  }
  return open(folder);
}

const std::string* AutomationBundle::string(std::string_view key) const {
  const KeyedValue* value = infoDictionary.find(key);
  return value && value->isString() ? &value->asString() : nullptr;
}

}  // namespace quillmark
