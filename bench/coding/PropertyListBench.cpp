// What the readers' checks cost, each against the same work without them in
// the same run: the binary reader (which charges every element to its budget)
// against libplist's reader of the same bytes; the XML reader (a walk of the
// text before libplist) against libplist alone; and a state file's write with
// the removal of abandoned temporaries before it against the write alone.

#include "platform/coding/PropertyList.h"
#include "platform/coding/Uuid.h"
#include "platform/files/AtomicWrite.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using quillmark::KeyedValue;
using Dictionary = KeyedValue::Dictionary;
using Array = KeyedValue::Array;

// 1,000 annotation-like dictionaries: about a last capture's structure.
KeyedValue document() {
  std::mt19937 random(26);
  std::uniform_real_distribution<double> coordinate(0, 2000);
  Array annotations;
  for (int index = 0; index < 1000; ++index) {
    Array points;
    for (int i = 0; i < 20; ++i) points.push_back(Array{coordinate(random), coordinate(random)});
    annotations.push_back(Dictionary{
        {"id", quillmark::Uuid::random().string()},
        {"tool", index % 9},
        {"start", Array{coordinate(random), coordinate(random)}},
        {"end", Array{coordinate(random), coordinate(random)}},
        {"text", "Label " + std::to_string(index)},
        {"fontName", "Impact"},
        {"fontSize", 24.0},
        {"color", Dictionary{{"r", 1.0}, {"g", 0.2}, {"b", 0.5}, {"a", 1.0}}},
        {"bold", index % 2 == 0},
        {"points", points},
    });
  }
  return Dictionary{{"version", 1}, {"annotations", annotations}};
}

void binaryOurs(benchmark::State& state) {
  const QByteArray bytes = quillmark::writeBinaryPropertyList(document());
  for (auto _ : state) benchmark::DoNotOptimize(quillmark::readBinaryPropertyList(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(binaryOurs)->Unit(benchmark::kMillisecond);

// libplist's own reading of `bytes` into its tree, and freeing it.
template <typename Parse>
void libplistRead(benchmark::State& state, const QByteArray& bytes, Parse parse) {
  for (auto _ : state) {
    plist_t root = nullptr;
    parse(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &root);
    benchmark::DoNotOptimize(root);
    plist_free(root);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void binaryLibplist(benchmark::State& state) {
  libplistRead(state, quillmark::writeBinaryPropertyList(document()), plist_from_bin);
}
BENCHMARK(binaryLibplist)->Unit(benchmark::kMillisecond);

QByteArray xmlDocument() {
  // Dates and other kinds aside, the same structure as text.
  return quillmark::writeXmlPropertyList(document());
}

void xmlOurs(benchmark::State& state) {
  const QByteArray bytes = xmlDocument();
  for (auto _ : state) benchmark::DoNotOptimize(quillmark::readPropertyList(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(xmlOurs)->Unit(benchmark::kMillisecond);

void xmlLibplistAlone(benchmark::State& state) {
  libplistRead(state, xmlDocument(), plist_from_xml);
}
BENCHMARK(xmlLibplistAlone)->Unit(benchmark::kMillisecond);

// A folder like Application Support: a few files and folders beside the state.
std::filesystem::path stateFolder() {
  const auto folder = std::filesystem::temp_directory_path() / "quillmark-bench-temporaries";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 20; ++i) std::ofstream(folder / ("other-" + std::to_string(i)));
  std::filesystem::create_directories(folder / "Workspace");
  return folder;
}

void writeAlone(benchmark::State& state) {
  const auto folder = stateFolder();
  const QByteArray contents(64 * 1024, 's');
  for (auto _ : state) {
    if (!quillmark::writeFileAtomically(folder / "state.plist", contents)) {
      state.SkipWithError("write failed");
    }
  }
}
BENCHMARK(writeAlone)->Unit(benchmark::kMicrosecond);

void removalThenWrite(benchmark::State& state) {
  const auto folder = stateFolder();
  const QByteArray contents(64 * 1024, 's');
  for (auto _ : state) {
    if (!quillmark::removeAbandonedTemporaries(folder) ||
        !quillmark::writeFileAtomically(folder / "state.plist", contents)) {
      state.SkipWithError("write failed");
    }
  }
}
BENCHMARK(removalThenWrite)->Unit(benchmark::kMicrosecond);

void removalAlone(benchmark::State& state) {
  const auto folder = stateFolder();
  for (auto _ : state) benchmark::DoNotOptimize(quillmark::removeAbandonedTemporaries(folder));
}
BENCHMARK(removalAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
