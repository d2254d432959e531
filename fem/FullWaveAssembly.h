// The full-wave system: four values per node, the scalar potential V and the
// vector potential A. Per node pair (t, q), summed over shared elements, with
// K = int grad N_t . grad N_q, M = int N_t N_q, G_a = int N_t dN_q/dx_a:
//   V row:   K V_q - G . A_q
//   A_a row: -eps G_a V_q + ((dt sigma + eps) M + dt^2 K / mu0) A_a,q
// and its right-hand side (the time history of A, the conduction and imposed
// currents), the field E = -grad V - dA/dt it gives and B = curl A. The A rows
// hold the vector Laplacian, curl curl A - grad div A, so the gauge is
// Lorenz's, div A = -mu eps dV/dt: in it the potential's displacement current
// eps d(grad V)/dt cancels against the gauge term and drives nothing. V of
// this system (in V s) follows div A and is 0 on the boundary; the field
// takes the potential of the potential solve.
#pragma once

#include <array>
#include <unordered_set>
#include <vector>

#include "fem/BlockAssembly.h"
#include "fem/TextSource.h"

namespace tarrow {

// The potential matrix's materials, and whether the A rows take the
// conduction term dt sigma.
struct FullWaveMaterial : PotentialMaterial {
  bool conduction = true;
};

// Rows of fixed values: `potentialRows` (owned positions whose V row is an
// identity row) when the record does not keep its own list, else the
// record's boundaryNodes/boundaryIndex; the A rows of boundaryNodes2/
// boundaryIndex2 per component. The record needs 4 values per node.
// Collective (diagonal scaling).
DiagonalFault BuildFullWave(MatrixConfig& rec, const FieldDomain& fm, const FullWaveMaterial& mat,
                            const std::unordered_set<int>* potentialRows);

// Imposed volume currents of the A rows, J per component; each is optional.
struct CurrentSources {
  const std::array<parvector<double>, 3>* elementCurrents = nullptr;  // element layout, A/m^2
  std::array<const parvector<double>*, 3> spatialCurrents{};          // node layout (text files)
};

struct VectorSourceInputs {
  double dt = 0.0;
  const std::vector<parvector<double>>& aOld;     // A one step back, x y z
  const std::vector<parvector<double>>& aOlder;   // two steps back
  const std::vector<parvector<double>>& grad;     // -grad V now, x y z (entries 0-2)
  const FullWaveMaterial& material;
  CurrentSources currents;
};

// rhs[1..3] of the full-wave record (scaled by workC like every right-hand
// side); rhs[0] is left as it is. A component without fixed rows loses the
// uniform part of its sources (the gauge of a uniform A). Collective.
void VecSourceAssembly(MatrixConfig& rec, const FieldDomain& fm, const VectorSourceInputs& in);

// The next block of one number per mesh node of each text current source
// (`sources[a]`: those of component a, in source order), summed at the owned
// nodes; a source that has run out gives 0 and is named once on the log. A
// value that is not a number throws std::runtime_error naming file and line;
// every rank reads the whole block, so every rank throws alike. Ghosts
// refreshed. Collective.
void SpatialVecSource(const FieldDomain& fm, std::array<std::vector<TextSource>, 3>& sources,
                      const std::array<parvector<double>*, 3>& spatial);

// The coupled A-V solve: V into `v` (node layout), A into `a`; the start is
// their previous values; ghosts refreshed. rhs[0] is not used: the V rows
// hold no source. Collective.
SolveOutcome SolveFullWave(MatrixConfig& rec, FemMatrix& part, const FieldDomain& fm,
                           const std::vector<std::vector<double>>& vectorValues, parvector<double>& v,
                           std::vector<parvector<double>>& a);

// E = -grad V - (A - A_old) / dt at the owned nodes.
void FullWaveField(const FieldDomain& fm, double dt, const std::vector<parvector<double>>& grad,
                   const std::vector<parvector<double>>& a, const std::vector<parvector<double>>& aOld,
                   std::vector<parvector<double>>& e);

// B = curl A, lumped at each owned node: sum over its elements of
// int N_t grad N_q x A_q, divided by the node's volume. `a` needs current
// ghosts; `b` is re-shaped on the node layout (ghosts 0).
void CurlOfA(const FieldDomain& fm, const std::vector<parvector<double>>& a, const std::vector<double>& nodalVolume,
             std::vector<parvector<double>>& b);

}  // namespace tarrow
