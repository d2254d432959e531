// Where a point lies inside its element for the deposit: the four vertices
// of the sub-tetrahedron holding it and their barycentric weights.
#pragma once

#include <cstddef>
#include <span>

#include "mesh/SubTetrahedra.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"

namespace tarrow {

// The sub-tetrahedron of `subs` that holds p and its weights. One record is
// taken without a range test; of several, the first whose weights lie in
// [0, 1] (the fourth at least 0); when rounding puts p outside every one,
// the record with the largest smallest weight. Returns its index (-1: none).
// The search over several records:
int LocateAmongSubTets(std::span<const TE4SubStruct> subs, const double* p, double w[4]);
// Inline for the common single record (a tetrahedral element), which the
// deposit weighs once per particle.
[[gnu::always_inline]] inline int LocateInSubTets(std::span<const TE4SubStruct> subs, const double* p, double w[4]) {
  if (subs.size() != 1) return LocateAmongSubTets(subs, p, w);
  subs[0].Weights(p, w);
  return 0;
}

// The vertices and weights of point p in element e. With sub-tetrahedra
// built for e (an owned element), the first of them whose weights lie in
// [0, 1] holds it; when rounding puts p just outside all, the one whose
// smallest weight is largest. Without them a tetrahedron is weighed as it
// is. False (nothing written) for an element with neither.
bool ElementWeights(const PicDomain& d, int e, const double* p, int* nodes, double* w);

// Level 0 of slot j's vertices and weights at its position in its element;
// -1 and 0 where it has none.
void LocateParticle(const PicDomain& d, ParticleStore& s, std::size_t j);

}  // namespace tarrow
