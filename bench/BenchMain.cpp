// Benchmarks run with a GUI application object on the offscreen platform, so
// fonts, images and painting behave as in the application.

#include "bench/BenchResources.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return quillmark::bench::resourcesWereMissing() ? 1 : 0;
}
