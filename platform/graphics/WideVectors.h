#pragma once

// Whether this processor works integer vectors of 256 bits (AVX2): the
// busiest pixel loops then go eight pixels (or 32 bytes) at a time, with
// the same arithmetic as the four-pixel loops they stand for. Not for use
// outside platform/graphics.

// Marks a function written for such vectors; call it only where
// hasWideVectors() holds.
#if defined(__x86_64__) || defined(__i386__)
#define QUILLMARK_WIDE_VECTORS __attribute__((target("avx2")))
#endif

// Compiles a function twice, for such vectors and for any processor, the
// one to call chosen as the program loads. Not under ThreadSanitizer, whose
// instrumented choosing would run before the sanitizer itself is set up.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__SANITIZE_THREAD__)
#define QUILLMARK_CLONED_FOR_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QUILLMARK_CLONED_FOR_WIDE_VECTORS
#endif

namespace quillmark::raster {

inline bool hasWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
  // Initialised first, in case this is asked before the program's own
  // constructors have run.
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
#else
  return false;
#endif
}

}  // namespace quillmark::raster
