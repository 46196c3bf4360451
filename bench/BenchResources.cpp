/*
 * Looks up resource folders below a path fixed at build time and records a failed lookup in a flag
 * that is never cleared, which main turns into exit status 1.
 */
#include "bench/BenchResources.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <atomic>

namespace quillmark::bench {
namespace {

std::atomic<bool> missing{false};

}  // namespace

QString bundleResources() {
  return QStringLiteral(QUILLMARK_BUNDLE_RESOURCES);
}

QString requireResourceFolder(benchmark::State& state, const QString& name) {
  const QDir folder(bundleResources() + QLatin1Char('/') + name);
  if (folder.exists() && !folder.isEmpty()) return folder.absolutePath();
  missing = true;
  // SkipWithError does not leave the benchmark function, so the caller must test for the empty
  // string and return.
  state.SkipWithError(qPrintable(QStringLiteral("missing resource folder ") + folder.path()));
  return {};
}

bool resourcesWereMissing() {
  return missing;
}

}  // namespace quillmark::bench
