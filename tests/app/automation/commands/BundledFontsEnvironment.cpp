// The application registers its bundled fonts at start; so do these tests,
// because factory text styles name them (Impact stands in as Anton).

#include "platform/text/FontRegistry.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

class BundledFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
};

[[maybe_unused]] ::testing::Environment* const bundledFonts =
    ::testing::AddGlobalTestEnvironment(new BundledFonts);

}  // namespace
}  // namespace quillmark
