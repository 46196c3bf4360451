#include "platform/text/FontRegistry.h"

#include "platform/text/FontAlias.h"
#include "platform/text/FontCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace quillmark {

namespace {

struct RegistryState {
  std::mutex mutex;
  std::set<QString> registeredFiles;
  std::vector<FontFace> bundledFaces;
  std::optional<std::vector<FontFace>> index;  // rebuilt after each registration
  // Names already looked up in this index; documents repeat a handful of
  // names, so a small map that starts over when full is enough.
  QHash<QString, std::optional<FontFace>> resolvedFaces;
  bool indexCheckedWithQt = false;  // built while Qt's font database was up
  QStringList hiddenForTesting;
  bool registeredOnce = false;
};

// Read without the mutex by lookups and caches.
std::atomic<bool> bundledFontsRegistered{false};
std::atomic<std::uint64_t> fontsGeneration{0};

RegistryState& registryState() {
  static RegistryState state;
  return state;
}

bool guiApplicationExists() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Type 1 copies of the URW fonts carry the same PostScript names as their
// OpenType files; the OpenType ones go first.
int formatRank(const QString& file) {
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix == u"ttf" || suffix == u"otf" || suffix == u"ttc" || suffix == u"otc") return 0;
  return 1;
}

// Qt's name for the family of one foundry: the URW fonts come as OpenType and
// Type 1 copies under different foundries, and a bare family name may pick a
// copy that lacks the wanted style.
QString qualifiedFamily(const FontFace& face) {
  if (face.foundry.isEmpty()) return face.family;
  return face.family + QStringLiteral(" [") + face.foundry + QStringLiteral("]");
}

// Only faces Qt can select by family, foundry and style: a QFont made from one
// of them then matches it exactly instead of falling back to a substitute.
std::vector<FontFace> buildIndex(const std::vector<FontFace>& bundled, const QStringList& hidden) {
  std::vector<FontFace> faces = bundled;
  std::set<std::pair<QString, int>> seen;
  for (const FontFace& face : bundled) seen.emplace(face.file, face.index);
  for (FontFace& face : installedFontFaces()) {
    if (seen.emplace(face.file, face.index).second) faces.push_back(std::move(face));
  }
  std::erase_if(faces, [&](const FontFace& face) {
    return hidden.contains(face.postScriptName, Qt::CaseInsensitive) ||
           hidden.contains(face.family, Qt::CaseInsensitive);
  });
  if (guiApplicationExists()) {
    std::map<QString, QStringList> styles;
    std::erase_if(faces, [&](const FontFace& face) {
      const QString family = qualifiedFamily(face);
      auto [entry, inserted] = styles.try_emplace(family);
      if (inserted && QFontDatabase::hasFamily(family)) {
        entry->second = QFontDatabase::styles(family);
      }
      return !entry->second.contains(face.styleName, Qt::CaseInsensitive);
    });
  }
  std::stable_sort(faces.begin(), faces.end(), [](const FontFace& a, const FontFace& b) {
    return std::tuple(!a.bundled, formatRank(a.file), a.file, a.index) <
           std::tuple(!b.bundled, formatRank(b.file), b.file, b.index);
  });
  return faces;
}

const std::vector<FontFace>& indexLocked(RegistryState& state) {
  const bool qtAvailable = guiApplicationExists();
  if (!state.index || (qtAvailable && !state.indexCheckedWithQt)) {
    state.index = buildIndex(state.bundledFaces, state.hiddenForTesting);
    state.indexCheckedWithQt = qtAvailable;
    state.resolvedFaces.clear();
    ++fontsGeneration;
  }
  return *state.index;
}

// How far a face's weight is from the wanted one, as CSS font matching ranks
// it: a lighter wish looks lighter first, a heavier wish heavier first, and a
// regular wish tries up to medium before going lighter.
std::pair<int, int> weightDistance(int wanted, int weight) {
  if (wanted > 500)
    return weight >= wanted ? std::pair(0, weight - wanted) : std::pair(1, wanted - weight);
  if (wanted < 400)
    return weight <= wanted ? std::pair(0, wanted - weight) : std::pair(1, weight - wanted);
  if (weight >= wanted && weight <= 500) return {0, weight - wanted};
  if (weight < wanted) return {1, wanted - weight};
  return {2, weight - wanted};
}

const FontFace* nearestWeight(const std::vector<const FontFace*>& faces, int weight) {
  const FontFace* best = nullptr;
  for (const FontFace* face : faces) {
    if (!best || weightDistance(weight, face->weight) < weightDistance(weight, best->weight)) {
      best = face;
    }
  }
  return best;
}

std::vector<const FontFace*> familyFaces(const std::vector<FontFace>& index,
                                         const QString& family) {
  std::vector<const FontFace*> faces;
  for (const FontFace& face : index) {
    if (face.family.compare(family, Qt::CaseInsensitive) == 0) faces.push_back(&face);
  }
  return faces;
}

// The face of a family nearest to a weight, in the wanted slant when the
// family has it and in the other one otherwise.
std::optional<FontFace> closestFace(const std::vector<FontFace>& index, const QString& family,
                                    int weight, bool italic) {
  std::vector<const FontFace*> faces = familyFaces(index, family);
  std::vector<const FontFace*> sameSlant;
  std::copy_if(faces.begin(), faces.end(), std::back_inserter(sameSlant),
               [&](const FontFace* face) { return face->italic == italic; });
  const FontFace* best = nearestWeight(sameSlant.empty() ? faces : sameSlant, weight);
  if (!best) return std::nullopt;
  return *best;
}

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<FontFace> aliasedFace(const std::vector<FontFace>& index, const QString& name) {
  std::optional<FontAliasTarget> target = fontAliasTarget(name);
  if (!target) return std::nullopt;
  return closestFace(index, toQString(target->family), target->weight, target->italic);
}

std::optional<FontFace> resolveFace(const std::vector<FontFace>& index, const QString& name) {
  for (const FontFace& face : index) {
    if (face.postScriptName.compare(name, Qt::CaseInsensitive) == 0) return face;
  }
  if (auto regular = closestFace(index, name, 400, false)) return regular;
  return aliasedFace(index, name);
}

// The face of the system font's alias at a weight, else of the fallback family.
std::optional<FontFace> aliasedOrFallbackFace(const std::vector<FontFace>& index,
                                              std::string_view alias, const QString& fallbackFamily,
                                              int weight) {
  if (auto target = fontAliasTarget(toQString(alias))) {
    if (auto found = closestFace(index, toQString(target->family), weight, false)) return found;
  }
  return closestFace(index, fallbackFamily, weight, false);
}

// A lookup answered from the resolved faces of the current index, or by
// `resolve` and remembered. Keys start with a letter telling the kind of lookup.
template <typename Resolve>
std::optional<FontFace> resolvedLocked(RegistryState& state, const QString& key,
                                       const Resolve& resolve) {
  const std::vector<FontFace>& index = indexLocked(state);
  if (auto known = state.resolvedFaces.constFind(key); known != state.resolvedFaces.constEnd())
    return *known;
  std::optional<FontFace> found = resolve(index);
  constexpr qsizetype resolvedFacesLimit = 256;
  if (state.resolvedFaces.size() >= resolvedFacesLimit) state.resolvedFaces.clear();
  state.resolvedFaces.insert(key, found);
  return found;
}

}  // namespace

QString FontRegistry::defaultBundledFontsFolder() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../Resources/Fonts"));
}

void FontRegistry::registerOnce() {
  if (bundledFontsRegistered.load(std::memory_order_acquire)) return;
  static std::mutex onceMutex;
  std::lock_guard lock(onceMutex);
  RegistryState& state = registryState();
  {
    std::lock_guard stateLock(state.mutex);
    if (state.registeredOnce) return;
  }
  // Without the GUI application Qt cannot take fonts; a later call tries again.
  if (!guiApplicationExists()) return;
  registerBundledFonts(defaultBundledFontsFolder());
  std::lock_guard stateLock(state.mutex);
  state.registeredOnce = true;
  bundledFontsRegistered.store(true, std::memory_order_release);
}

std::uint64_t FontRegistry::generation() {
  return fontsGeneration.load(std::memory_order_acquire);
}

FontRegistration FontRegistry::registerBundledFonts(const QString& folder) {
  const QDir directory(folder);
  const QFileInfoList files = directory.entryInfoList(
      {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files | QDir::Readable, QDir::Name);
  FontRegistration registration;
  RegistryState& state = registryState();
  const bool canRegister = guiApplicationExists();
  bool added = false;
  for (const QFileInfo& info : files) {
    const QString path = info.canonicalFilePath();
    if (path.isEmpty()) continue;
    {
      std::lock_guard lock(state.mutex);
      if (state.registeredFiles.contains(path)) {
        registration.registeredFiles.push_back(path);
        continue;
      }
    }
    std::vector<FontFace> faces = canRegister ? fontFacesInFile(path) : std::vector<FontFace>{};
    const bool loaded = !faces.empty() && QFontDatabase::addApplicationFont(path) >= 0;
    std::lock_guard lock(state.mutex);
    if (!loaded) {
      registration.failedFiles.push_back(path);
      continue;
    }
    registration.registeredFiles.push_back(path);
    // Another thread may have registered the same file meanwhile.
    if (!state.registeredFiles.insert(path).second) continue;
    for (FontFace& face : faces) state.bundledFaces.push_back(std::move(face));
    added = true;
  }
  if (added) {
    std::lock_guard lock(state.mutex);
    state.index.reset();
    ++fontsGeneration;
  }
  return registration;
}

std::optional<FontFace> FontRegistry::face(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  registerOnce();
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  return resolvedLocked(state, u'n' + name, [&](const std::vector<FontFace>& index) {
    return resolveFace(index, name);
  });
}

std::optional<FontFace> FontRegistry::withTraits(const FontFace& face, const FontTraits& traits) {
  const bool italic = traits.italic.value_or(face.italic);
  const bool bold = traits.bold.value_or(face.bold());
  if (italic == face.italic && bold == face.bold()) return face;
  // Keep the weight when only the slant changes; a new bold is a plain Bold,
  // a removed one a Regular.
  int weight = face.weight;
  if (bold != face.bold()) weight = bold ? 700 : 400;
  registerOnce();
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  const QString key =
      QStringLiteral("t%1|%2|%3|%4").arg(weight).arg(italic).arg(bold).arg(face.family);
  return resolvedLocked(state, key,
                        [&](const std::vector<FontFace>& index) -> std::optional<FontFace> {
                          std::vector<const FontFace*> candidates;
                          for (const FontFace* candidate : familyFaces(index, face.family)) {
                            if (candidate->italic == italic && candidate->bold() == bold)
                              candidates.push_back(candidate);
                          }
                          const FontFace* best = nearestWeight(candidates, weight);
                          if (!best) return std::nullopt;
                          return *best;
                        });
}

std::optional<FontFace> FontRegistry::systemFace(int weight) {
  registerOnce();
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  return resolvedLocked(
      state, QStringLiteral("s%1").arg(weight), [&](const std::vector<FontFace>& index) {
        return aliasedOrFallbackFace(index, systemFontName, QStringLiteral("DejaVu Sans"), weight);
      });
}

std::optional<FontFace> FontRegistry::monospacedSystemFace(int weight) {
  registerOnce();
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  return resolvedLocked(state, QStringLiteral("m%1").arg(weight),
                        [&](const std::vector<FontFace>& index) {
                          return aliasedOrFallbackFace(index, monospacedSystemFontName,
                                                       QStringLiteral("Nimbus Mono PS"), weight);
                        });
}

void FontRegistry::hideFacesForTesting(const QStringList& names) {
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  state.hiddenForTesting = names;
  state.index.reset();
  ++fontsGeneration;
}

QFont FontRegistry::font(const FontFace& face, double pointSize) {
  QFont font(qualifiedFamily(face));
  // The style name pins the face; weight and slant keep QFont's own view of it
  // in step, so nothing asks Qt to embolden or slant it.
  font.setStyleName(face.styleName);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(face.weight, 1, 1000)));
  font.setStyle(face.italic ? QFont::StyleItalic : QFont::StyleNormal);
  if (std::isfinite(pointSize) && pointSize > 0) font.setPointSizeF(pointSize);
  return font;
}

}  // namespace quillmark
