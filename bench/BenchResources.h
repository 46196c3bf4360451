#pragma once

// The resources a benchmark draws with, taken from the bundle the build lays
// out, as the application finds them. A benchmark whose resources are
// missing is reported as an error and the program exits with failure, so
// nothing is measured without them.

#include <QString>

namespace benchmark {
class State;
}

namespace quillmark::bench {

// build/Quillmark.app/Contents/Resources of the build the benchmark belongs to.
QString bundleResources();

// The subfolder `name` of the bundle's resources, or an empty string after
// marking `state` as failed when it is missing or empty.
QString requireResourceFolder(benchmark::State& state, const QString& name);

// Whether a benchmark of this run was refused its resources.
bool resourcesWereMissing();

}  // namespace quillmark::bench
