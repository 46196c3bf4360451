#pragma once

// Large pixel passes split into bands of rows worked on the processor's
// other cores as well, as Qt does with its own large fills: a single core
// cannot draw on the memory's whole bandwidth. Not for use outside
// platform/graphics.

#include <QRect>

#include <functional>

namespace quillmark::raster {

// Runs `work` on each of `count` bands, spread over the cores, and returns
// when all are done. The calling thread works bands too, so a call made
// from within a band (or while every core is busy) still finishes. A band
// that throws leaves the bands not yet begun undone, and the call throws
// the first failure once the others have stopped.
void forEachBand(int count, const std::function<void(int band)>& work);

// `area` cut into horizontal bands worth a core each: one band when it is
// too small to gain from more.
int bandCount(const QRect& area);
// `work` on each band of rows of `area`, as bandCount and band cut it.
void forEachBandOf(const QRect& area, const std::function<void(const QRect& part)>& work);

// The threads that work bands, the caller's included: as many as the cores
// the process may run on, at most 8, unless QUILLMARK_RENDER_THREADS (read
// when the first band is worked) says otherwise.
int threadCount();
// For tests: the pool's threads stopped and joined and as many started as
// make `threads` with the caller. Only while no band is being worked.
void setThreadCount(int threads);
// Stops and joins the pool's threads for good, releasing what Qt keeps for
// each of them; done as the application object goes. Bands are worked on
// their callers' threads from then on.
void stopThreads();

QRect band(const QRect& area, int index, int count);

}  // namespace quillmark::raster
