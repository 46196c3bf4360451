// Our JSON writer against nlohmann-json's dump() on the same document: a
// capture record with 1000 annotation-like dictionaries.

#include "platform/coding/Json.h"
#include "platform/coding/Uuid.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>

namespace {

using quillmark::KeyedValue;
using Dictionary = KeyedValue::Dictionary;
using Array = KeyedValue::Array;

constexpr int annotationCount = 1000;

KeyedValue point(double x, double y) {
  return Dictionary{{"x", x}, {"y", y}};
}

KeyedValue annotation(int index, std::mt19937& random) {
  std::uniform_real_distribution<double> coordinate(0, 2000);
  std::uniform_real_distribution<double> unit(0, 1);
  Array points;
  for (int i = 0; i < 20; ++i) points.push_back(point(coordinate(random), coordinate(random)));
  return Dictionary{
      {"id", quillmark::Uuid::random().string()},
      {"tool", index % 12},
      {"start", point(coordinate(random), coordinate(random))},
      {"end", point(std::round(coordinate(random)), std::round(coordinate(random)))},
      {"text", "Label " + std::to_string(index) + " see https://example.com/a/b \"quoted\""},
      {"number", index},
      {"fontName", "Helvetica-Bold"},
      {"fontSize", 24.0},
      {"color",
       Dictionary{{"r", unit(random)}, {"g", unit(random)}, {"b", unit(random)}, {"a", 1.0}}},
      {"bold", index % 2 == 0},
      {"underline", false},
      {"textAlignment", 1},
      {"arrowHead", 2},
      {"arrowBorderWidth", 1.5},
      {"shapeFilled", true},
      {"freehandPoints", points},
  };
}

const KeyedValue& document() {
  static const KeyedValue value = [] {
    std::mt19937 random(7);
    Array annotations;
    for (int i = 0; i < annotationCount; ++i) annotations.push_back(annotation(i, random));
    return KeyedValue(Dictionary{{"schema", 1},
                                 {"id", quillmark::Uuid::random().string()},
                                 {"density", 2.0},
                                 {"annotations", annotations}});
  }();
  return value;
}

template <typename Json>
Json toNlohmann(const KeyedValue& value) {
  switch (value.kind()) {
    case KeyedValue::Kind::boolean:
      return value.asBool();
    case KeyedValue::Kind::integer:
      return value.asInteger();
    case KeyedValue::Kind::real:
      return value.asReal();
    case KeyedValue::Kind::string:
      return value.asString();
    case KeyedValue::Kind::array: {
      Json array = Json::array();
      for (const KeyedValue& element : value.asArray()) array.push_back(toNlohmann<Json>(element));
      return array;
    }
    case KeyedValue::Kind::dictionary: {
      Json object = Json::object();
      for (const auto& [key, member] : value.asDictionary()) object[key] = toNlohmann<Json>(member);
      return object;
    }
    default:
      return nullptr;
  }
}

void ourStandardForm(benchmark::State& state) {
  const KeyedValue& value = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = quillmark::writeJson(value, quillmark::JsonForm::standard);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(ourStandardForm)->Unit(benchmark::kMicrosecond);

void ourCanonicalForm(benchmark::State& state) {
  const KeyedValue& value = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = quillmark::writeJson(value, quillmark::JsonForm::canonical);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(ourCanonicalForm)->Unit(benchmark::kMicrosecond);

// Insertion order, like our standard form.
void nlohmannOrderedDump(benchmark::State& state) {
  const nlohmann::ordered_json value = toNlohmann<nlohmann::ordered_json>(document());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = value.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(nlohmannOrderedDump)->Unit(benchmark::kMicrosecond);

// Keys kept sorted in its maps, like our canonical form (which sorts while writing).
void nlohmannSortedDump(benchmark::State& state) {
  const nlohmann::json value = toNlohmann<nlohmann::json>(document());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = value.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(nlohmannSortedDump)->Unit(benchmark::kMicrosecond);

void ourParse(benchmark::State& state) {
  const std::string text = quillmark::writeJson(document(), quillmark::JsonForm::canonical);
  for (auto _ : state) benchmark::DoNotOptimize(quillmark::parseJson(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ourParse)->Unit(benchmark::kMicrosecond);

void nlohmannOrderedParse(benchmark::State& state) {
  const std::string text = quillmark::writeJson(document(), quillmark::JsonForm::canonical);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(nlohmannOrderedParse)->Unit(benchmark::kMicrosecond);

}  // namespace
