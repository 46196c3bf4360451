#include "platform/modules/LoadableModule.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark::LoadableModule {

bool trusted(const std::string& path) {
  // A bare or relative name would send the loader searching its own paths.
  if (path.empty() || path.front() != '/') return false;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_uid != ::getuid() && status.st_uid != 0) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> candidates(const char* fileName, const char* buildPath) {
  std::vector<std::string> paths;
  if (QCoreApplication::instance()) {
    paths.push_back(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Frameworks"))
                        .absoluteFilePath(QString::fromLatin1(fileName))
                        .toStdString());
  }
  if (buildPath && *buildPath) paths.emplace_back(buildPath);
  return paths;
}

std::string helperProgram(const char* fileName, const char* buildPath) {
  std::vector<std::string> paths;
  if (QCoreApplication::instance()) {
    paths.push_back(QDir(QCoreApplication::applicationDirPath())
                        .absoluteFilePath(QString::fromLatin1(fileName))
                        .toStdString());
  }
  if (buildPath && *buildPath) paths.emplace_back(buildPath);
  for (const std::string& path : paths) {
    if (trusted(path) && ::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

void* loadSymbol(const std::vector<std::string>& candidates, const char* symbol,
                 std::string& failure) {
  for (const std::string& path : candidates) {
    if (!trusted(path)) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      failure = ::dlerror();
      continue;
    }
    if (void* found = ::dlsym(module, symbol)) return found;
    failure = "The module " + path + " has no " + symbol + ".";
    ::dlclose(module);
  }
  return nullptr;
}

void* entryPoint(const char* fileName, const char* buildPath, const char* symbol) {
  std::string failure;
  return loadSymbol(candidates(fileName, buildPath), symbol, failure);
}

}  // namespace quillmark::LoadableModule
