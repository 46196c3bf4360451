#include "bench/shell/MappingBreakdown.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace quillmark::bench {

namespace {

// glibc gives each thread arena a heap of its own, reserved at this size and
// aligned to it.
constexpr unsigned long long arenaReservation = 64ull << 20;

struct Mapping {
  unsigned long long start = 0;
  unsigned long long end = 0;
  std::string permissions;
  std::string path;
  MappingUse use;
};

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isFont(const std::string& path) {
  if (path.find("/fonts/") != std::string::npos || path.find("/fontconfig/") != std::string::npos)
    return true;
  for (const char* suffix : {".ttf", ".otf", ".ttc", ".pfb", ".pfa", ".pcf", ".pcf.gz"}) {
    if (endsWith(path, suffix)) return true;
  }
  return false;
}

bool isShared(const std::string& path) {
  return path.rfind("/memfd:", 0) == 0 || path.rfind("/dev/shm/", 0) == 0 ||
         path.rfind("/SYSV", 0) == 0;
}

std::vector<Mapping> readMappings(pid_t pid) {
  std::ifstream input("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<Mapping> mappings;
  std::string line;
  while (std::getline(input, line)) {
    unsigned long long start = 0, end = 0;
    char permissions[8] = {};
    int consumed = 0;
    // "start-end perms offset dev inode   path"
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &start, &end, permissions,
                    &consumed) >= 3 &&
        line.find(':') > line.find(' ')) {
      Mapping mapping;
      mapping.start = start;
      mapping.end = end;
      mapping.permissions = permissions;
      if (consumed > 0 && std::size_t(consumed) <= line.size()) mapping.path = line.substr(consumed);
      mappings.push_back(std::move(mapping));
      continue;
    }
    if (mappings.empty()) continue;
    if (line.rfind("Rss:", 0) == 0) mappings.back().use.rssKiB = std::atof(line.c_str() + 4);
    if (line.rfind("Private_Dirty:", 0) == 0)
      mappings.back().use.privateDirtyKiB = std::atof(line.c_str() + 14);
  }
  return mappings;
}

std::string baseName(const std::string& path) {
  std::string name = path;
  if (endsWith(name, " (deleted)")) name.resize(name.size() - 10);
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string megabytes(double kibibytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%6.2f", kibibytes / 1024);
  return text;
}

}  // namespace

MappingUse MappingBreakdown::filesTotal() const {
  MappingUse sum;
  for (const auto& [name, use] : files) sum.add(use);
  return sum;
}

MappingBreakdown readMappingBreakdown(pid_t pid) {
  const std::vector<Mapping> mappings = readMappings(pid);
  MappingBreakdown breakdown;
  for (std::size_t index = 0; index < mappings.size(); ++index) {
    const Mapping& mapping = mappings[index];
    breakdown.total.add(mapping.use);
    const std::string& path = mapping.path;
    std::string kind;
    if (path.empty()) {
      const Mapping* before = index > 0 ? &mappings[index - 1] : nullptr;
      const Mapping* after = index + 1 < mappings.size() ? &mappings[index + 1] : nullptr;
      // A thread's stack lies just above its guard page.
      const bool guarded = before && before->path.empty() && before->end == mapping.start &&
                           before->permissions == "---p" && before->end - before->start <= 65536;
      // An arena's heap is used from its aligned start, the rest of its
      // reservation left inaccessible after it.
      const bool arena = mapping.start % arenaReservation == 0 && after && after->path.empty() &&
                         after->start == mapping.end && after->permissions == "---p";
      kind = arena ? "arenas" : guarded ? "stacks" : "anonymous";
    } else if (path == "[heap]") {
      kind = "heap";
    } else if (path == "[stack]") {
      kind = "stacks";
    } else if (path[0] == '[') {
      kind = "other";
    } else if (isShared(path)) {
      kind = "shared";
    } else if (isFont(path)) {
      kind = "fonts";
    } else {
      breakdown.files[baseName(path)].add(mapping.use);
      continue;
    }
    breakdown.kinds[kind].add(mapping.use);
  }
  return breakdown;
}

std::string formatBreakdowns(const std::string& title, const std::string& leftName,
                             const MappingBreakdown& left, const std::string& rightName,
                             const MappingBreakdown& right, double fileThresholdKiB) {
  std::ostringstream out;
  char line[256];
  std::snprintf(line, sizeof line, "  %s (MiB, Rss / Private_Dirty)\n    %-34s %-17s %s\n",
                title.c_str(), "", leftName.c_str(), rightName.c_str());
  out << line;
  const auto row = [&](const std::string& name, const MappingUse& a, const MappingUse& b) {
    std::snprintf(line, sizeof line, "    %-34s %s / %s   %s / %s\n", name.c_str(),
                  megabytes(a.rssKiB).c_str(), megabytes(a.privateDirtyKiB).c_str(),
                  megabytes(b.rssKiB).c_str(), megabytes(b.privateDirtyKiB).c_str());
    out << line;
  };
  const auto lookup = [](const std::map<std::string, MappingUse>& from, const std::string& key) {
    const auto found = from.find(key);
    return found == from.end() ? MappingUse{} : found->second;
  };
  row("total", left.total, right.total);
  row("files (libraries, executable, data)", left.filesTotal(), right.filesTotal());
  std::set<std::string> names;
  for (const auto* breakdown : {&left, &right}) {
    for (const auto& [name, use] : breakdown->files) {
      if (use.rssKiB >= fileThresholdKiB) names.insert(name);
    }
  }
  std::vector<std::string> ordered(names.begin(), names.end());
  std::sort(ordered.begin(), ordered.end(), [&](const std::string& a, const std::string& b) {
    return std::max(lookup(left.files, a).rssKiB, lookup(right.files, a).rssKiB) >
           std::max(lookup(left.files, b).rssKiB, lookup(right.files, b).rssKiB);
  });
  MappingUse shownLeft, shownRight;
  for (const std::string& name : ordered) {
    const MappingUse a = lookup(left.files, name), b = lookup(right.files, name);
    shownLeft.add(a);
    shownRight.add(b);
    row("  " + name.substr(0, 32), a, b);
  }
  const MappingUse allLeft = left.filesTotal(), allRight = right.filesTotal();
  row("  the other files",
      {allLeft.rssKiB - shownLeft.rssKiB, allLeft.privateDirtyKiB - shownLeft.privateDirtyKiB},
      {allRight.rssKiB - shownRight.rssKiB,
       allRight.privateDirtyKiB - shownRight.privateDirtyKiB});
  const std::pair<const char*, const char*> kinds[] = {
      {"arenas", "malloc arenas of threads"},
      {"heap", "main heap"},
      {"anonymous", "other anonymous"},
      {"stacks", "stacks"},
      {"shared", "shared with the X server"},
      {"fonts", "fonts"},
      {"other", "vdso, vvar and the like"}};
  for (const auto& [key, label] : kinds) row(label, lookup(left.kinds, key), lookup(right.kinds, key));
  return out.str();
}

}  // namespace quillmark::bench
