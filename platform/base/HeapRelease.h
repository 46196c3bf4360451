#pragma once

// The process's heap and the pixel buffers that pass through it. A capture,
// its editor and every export allocate and free frames of many megabytes;
// the allocator must hand those pages back to the system once they are freed,
// or each closed editor leaves a frame's worth of memory resident.

#include <malloc.h>

namespace quillmark::HeapRelease {

// Buffers of this size and more get mappings of their own, unmapped when
// freed. Fixing the threshold also stops glibc from raising it after the
// first large free, which would put later frames inside the heap of
// whichever thread drew them, where freed frames stay resident.
inline constexpr int mappedBufferThreshold = 256 * 1024;

// Call once, first thing in main, before any thread starts.
inline void keepLargeBuffersMapped() {
  mallopt(M_MMAP_THRESHOLD, mappedBufferThreshold);
}

// Returns the free pages inside the heaps to the system (freed small objects
// of a closed window), at a moment when nothing is drawing.
inline void returnFreePages() {
  malloc_trim(0);
}

}  // namespace quillmark::HeapRelease
