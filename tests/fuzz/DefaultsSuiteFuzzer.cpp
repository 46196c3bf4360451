// A user-defaults suite file as every process sharing the suite reads it:
// whatever the file holds, reading it never crashes, and a readable value is
// what the typed readers see.

#include "platform/defaults/UserDefaults.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto home = quillmark::fuzz::scratchFolder() / "config";
  std::filesystem::create_directories(home / "Quillmark");
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const auto file = fuzz::scratchFolder() / "config" / "Quillmark" / "fuzz.plist";
  fuzz::writeWhole(file, std::string_view(reinterpret_cast<const char*>(data), size));
  const UserDefaults defaults("fuzz");
  for (const auto& [key, value] : defaults.dictionaryRepresentation()) {
    fuzz::check(defaults.objectForKey(key) == value, "a key reads another value");
    (void)defaults.boolForKey(key);
    (void)defaults.integerForKey(key);
    (void)defaults.doubleForKey(key);
    (void)defaults.stringForKey(key);
  }
  return 0;
}
