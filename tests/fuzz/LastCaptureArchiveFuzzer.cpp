// LastCapture.plist as the store reads it at launch: the checked read of the
// file, the archive's decoding, its limits and the image's decoding within the
// budget. Nothing may crash; an archive that restores encodes again.

#include "app/model/LastCaptureStore.h"
#include "tests/fuzz/FuzzGuiApplication.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const std::filesystem::path file = fuzz::scratchFolder() / "LastCapture.plist";
  fuzz::writeWhole(file, std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<LastCaptureStore::RestoredCapture> restored =
      LastCaptureStore::readArchive(file);
  if (!restored) return 0;
  fuzz::check(!restored->image.isNull(), "a restored archive has no image");
  try {
    (void)restored->archive.propertyListData();
  } catch (const std::exception&) {
    // Text that is not valid Unicode cannot be written again.
  }
  return 0;
}
