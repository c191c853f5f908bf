#pragma once

#include "engines/base/SimdPath.h"

// How every engine picks the kernel of an instruction-set path. A kernel
// built once per instruction set exports one table of entry points (a struct
// of function pointers) from each of its per-set files; the engine hands all
// of them to PickEntries and keeps what it returns. Which path runs on which
// CPU is thus decided here and in SimdPath.cpp alone.
//
// Only files built for the baseline instruction set may include this: an
// instantiation emitted in a file built for a wider set could be the copy the
// linker keeps for every caller.

// A path and its kernel's table.
template <class Entries>
struct PickedEntries {
  SimdPath path;
  // Null for Plain when the engine's own loop, not a kernel, is the plain path.
  const Entries* entries;
};

// Keeps `plain` out of template argument deduction, so that it may be given
// as nullptr.
template <class T>
struct SimdEntriesPlain {
  using Pointer = const T*;
};

// The table of `path` itself, whether or not this CPU can run it; null for
// Plain when `plain` is null.
template <class Entries>
const Entries* SimdEntriesOf(SimdPath path,
                             typename SimdEntriesPlain<Entries>::Pointer plain,
                             const Entries& sse2, const Entries& avx2,
                             const Entries& avx512) {
  switch (path) {
    case SimdPath::Plain: return plain;
    case SimdPath::Sse2: return &sse2;
    case SimdPath::Avx2: return &avx2;
    case SimdPath::Avx512: return &avx512;
  }
  return nullptr;
}

// What runs when `wanted` is asked for: the path RunnableSimdPath(wanted),
// that is `wanted` or on a CPU that lacks it the widest supported path below
// it, and that path's table.
template <class Entries>
PickedEntries<Entries> PickEntries(SimdPath wanted,
                                   typename SimdEntriesPlain<Entries>::Pointer plain,
                                   const Entries& sse2, const Entries& avx2,
                                   const Entries& avx512) {
  const SimdPath path = RunnableSimdPath(wanted);
  return {path, SimdEntriesOf<Entries>(path, plain, sse2, avx2, avx512)};
}
