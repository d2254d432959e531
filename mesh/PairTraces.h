// The hot loops' walk over one pair's traces ∫∇N_p · ∇N_k: the element kind
// is tested once per pair, not per entry, and a tetrahedron's four entries
// are a fixed count the compiler unrolls.
#pragma once

#include <cstddef>

#include "mesh/RowGradGrad.h"

// f(k, trace of entry k) for the pair's `count` entries (a tetrahedron's
// pair has four), each summed as PairGradGrad::Trace sums it.
template <class F>
inline void ForEachTrace(const PairGradGrad& G, std::size_t count, F&& f) {
  if (G.blocks) {
    for (std::size_t k = 0; k < count; ++k) f(k, G.blocks[k][0] + G.blocks[k][4] + G.blocks[k][8]);
    return;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const double* g = G.gradients + k * 3;
    f(k, G.row[0] * g[0] + G.row[1] * g[1] + G.row[2] * g[2]);
  }
}
