#pragma once

// Which pixel loop a run may take, fastest first: the vector loop compiled
// for the exact parts, the portable loop compiled for them, or the generic
// per-pixel calls. All three write the same bytes; a run takes the fastest
// one allowed that exists for its parts, and tests and benchmarks limit it
// to compare the paths.
enum class RunPath { kVector, kPortable, kGeneric };
