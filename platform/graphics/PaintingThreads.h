#pragma once

// Qt's raster engine cuts large fills (gradients, antialiased shapes, blends
// of 96 spans or more) into pieces for the global thread pool and waits for
// them. A pool thread that cannot start (a thread or address-space limit
// reached) is one whose pieces never run, and the painting thread then waits
// for ever. Qt offers no switch to run them on the caller, so the pool is
// given its threads while they can start, and kept at them: it then never
// needs another.

namespace quillmark {

// Starts up to `wanted` threads in Qt's global pool, keeps them for the
// whole run and caps the pool at the threads it holds. Call once, early,
// before any painting; returns how many threads run (0 when none could
// start, in which case large fills still depend on a thread starting).
int keepPaintingThreads(int wanted = 4);

}  // namespace quillmark
