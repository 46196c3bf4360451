// Benchmarks run with an application object on the offscreen platform, so
// fonts, images, painting and widgets behave as in the application.

#include "bench/BenchResources.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return quillmark::bench::resourcesWereMissing() ? 1 : 0;
}
