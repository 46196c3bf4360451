#pragma once

// Large pixel passes split into bands of rows worked on the processor's
// other cores as well, as Qt does with its own large fills: a single core
// cannot draw on the memory's whole bandwidth. Not for use outside
// platform/graphics.

#include <QRect>

#include <chrono>
#include <functional>

namespace quillmark::raster {

// Runs `work` on each of `count` bands, spread over the cores, and returns
// when all are done. The calling thread works bands too, so a call made
// from within a band (or while every core is busy) still finishes. A band
// that throws leaves the bands not yet begun undone, and the call throws
// the first failure once the others have stopped.
void forEachBand(int count, const std::function<void(int band)>& work);

// Runs `wait`, which blocks until work on other threads is done, and lets
// another thread take this one's share of the cores meanwhile.
void waitBlocked(const std::function<void()>& wait);

// `area` cut into horizontal bands worth a core each: one band when it is
// too small to gain from more.
int bandCount(const QRect& area);
// `work` on each band of rows of `area`, as bandCount and band cut it.
void forEachBandOf(const QRect& area, const std::function<void(const QRect& part)>& work);
// Waits awake for `done` to hold, for `limit` at most (the core offered to
// other programs now and then), working meanwhile on bands of calls made
// from as deep inside bands as this thread is, or deeper; says whether
// `done` held.
bool helpUntil(const std::function<bool()>& done, std::chrono::microseconds limit);

// How many bands this thread is working inside one another.
int bandDepth();

// The threads that work bands while none is blocked, the caller's included.
int threadCount();
QRect band(const QRect& area, int index, int count);

}  // namespace quillmark::raster
