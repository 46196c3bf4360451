// The helpers ask who holds the single-instance socket without the window
// layer: both must name the same file.

#include "platform/ipc/IpcSocketPaths.h"
#include "platform/window/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmark {
namespace {

TEST(InstanceSocketPath, IsTheSocketTheSingleInstanceListensOn) {
  EXPECT_EQ(instanceSocketPath(), SingleInstance::defaultSocketPath());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = runtime ? runtime : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(instanceSocketPath(), SingleInstance::defaultSocketPath());
  if (runtime) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

}  // namespace
}  // namespace quillmark
