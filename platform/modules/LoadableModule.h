#pragma once

// Modules of the application's own, loaded when a feature is first used so
// that an idle program holds neither them nor the libraries they stand on.
// They live in the bundle's Frameworks folder beside the executable's
// folder; programs run from the build tree (the tests) find them where the
// build put them.

#include <string>
#include <vector>

namespace quillmark::LoadableModule {

// Code is loaded only from a regular file, named by an absolute path, that
// this user or the system owns and that nobody else may change.
bool trusted(const std::string& path);

// Where a module of this file name may be: the bundle's Frameworks folder,
// then `buildPath` when not empty.
std::vector<std::string> candidates(const char* fileName, const char* buildPath);

// The first trusted candidate that loads and has `symbol`: the symbol, kept
// loaded for the rest of the run. Nothing when none does; `failure` then
// says the last loader error.
void* loadSymbol(const std::vector<std::string>& candidates, const char* symbol,
                 std::string& failure);

// The module's entry point `symbol` from its candidates; nothing when it is
// not installed. Callers keep the answer: each call loads afresh.
void* entryPoint(const char* fileName, const char* buildPath, const char* symbol);

// A helper program of the application's own: the first trusted candidate of
// the executable's own folder (the bundle's MacOS folder), then `buildPath`
// when not empty. Empty when none is installed.
std::string helperProgram(const char* fileName, const char* buildPath);

// For a module whose entry point answers its table of functions.
template <typename Functions>
const Functions* functionTable(const char* fileName, const char* buildPath, const char* symbol) {
  using Entry = const Functions* (*)();
  const auto entry = reinterpret_cast<Entry>(entryPoint(fileName, buildPath, symbol));
  return entry ? entry() : nullptr;
}

}  // namespace quillmark::LoadableModule
