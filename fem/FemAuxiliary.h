// Auxiliary systems of the field solver that no run mode calls: the A-J
// operator with its sub-structure blocks, the A-V family of systems, the
// surface-current terms of one node and surface element, the analytic test
// fields, and the writers of the vector-potential verification. Free
// functions over explicit inputs; FemAll's members of the same names bind
// them to the root object (fem/FemAuxiliaryBinding.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fem/FieldAssembly.h"
#include "core/Property.h"

namespace tarrow {

class SurfaceUtilities;

// ---- A-J operator and sub-structure blocks (fem/FemAuxiliaryBlocks.cpp) ----

// The first `fixedCount` entries of these parallel lists (global node, owned
// position) become identity rows.
struct FixedNodes {
  const std::vector<int>& nodes;
  const std::vector<int>& rows;
  std::size_t count;
};

// Adds the A-J stiffness (c t + eps_e) K into `A` (pattern mode, one value per
// node, already shaped and cleared by the caller), c = (1 - w) sigma_e +
// w sigma_node, t = mat.dt; with conductive scaling only a c below 1 becomes
// min(1e7, c subStepRatio). Then the fixed rows become identity rows.
// A column without a slot, or a fixed node this rank does not own, throws
// std::logic_error naming it.
void AddAJTerms(CSRFormat& A, const FieldDomain& fm, const PotentialMaterial& mat, const FixedNodes& fixed);

using IndexTable = std::unordered_map<std::uint64_t, std::uint64_t>;

// This rank's extended numbering: owned position p for owned node p, then
// n, n + 1, ... for the other ranks' nodes of the elements around owned
// nodes, in order of first appearance. Both maps are rebuilt.
void ExtendedNumbering(const FieldDomain& fm, IndexTable& extendedIndex, IndexTable& extendedNode);

// B >= 2 blocks of this rank's owned nodes from a nodal partition of its
// owned cells (4 global nodes each) in extended numbering: each block's
// owned positions, ascending, appended to blockRows (sized B by the caller).
// A node of a cell without an extended index throws std::logic_error naming it.
void SubStructureBlocks(const std::vector<std::array<int, 4>>& cells, const IndexTable& extendedIndex,
                        const IndexTable& extendedNode, const FemMatrix& part, int rank, int B,
                        std::vector<std::vector<int>>& blockRows);

// Blocks of about 50 owned rows of A (B = ceil(n / 50)), every one through
// `partition` when B >= 2; per block the rows, the outside columns, the
// patterns, the dense block matrix (identity rows at outside columns) and its
// inverse. Writes part's block members and the two tables.
void BuildAJBlocks(FemMatrix& part, const FieldTables& mesh, int rank, const CSRFormat& A,
                   const std::function<void(int B, std::vector<std::vector<int>>& blockRows)>& partition,
                   std::vector<DenseMatrix>& blockMatrices, std::vector<DenseMatrix>& blockInverses);

// ---- A-V systems (fem/FemAuxiliaryAV.cpp) ----

// Materials of the A-V systems; `blend` puts the conductivity into the terms
// that the field solver's conduction switch governs.
struct AVMaterial {
  const parvector<double>& elementSigma;
  const parvector<double>& elementPermittivity;
  const parvector<double>& sigma;
  const parvector<double>& sigmaAux;
  bool blend = true;
};

// Diagonal scaling of a system with m values per node, per component:
// rootDiagonal[k][t] = a / sqrt|a|, rowScale[k][t] its reciprocal,
// columnScale[k][g] = 1 / sqrt|a| of every mesh node (summed over the group).
struct AVScaling {
  std::vector<std::vector<double>>& rootDiagonal;
  std::vector<std::vector<double>>& rowScale;
  std::vector<std::vector<double>>& columnScale;
};

// Fixed rows of the A-V systems: owned positions whose potential row is
// fixed, the vector-potential lists per component (global nodes, owned
// positions) and the potential's fixed-node lists.
struct AVConstraints {
  const std::unordered_set<int>& potentialRows;
  const std::vector<std::vector<int>>& vectorNodes;
  const std::vector<std::vector<int>>& vectorRows;
  FixedNodes fixed;
};

// Each builds `matrix` from zero on layout f - 1 with f values per node
// (component-major rows, column c N + n), its identity rows and its scaling,
// and the product lists. A zero or non-finite diagonal is returned, agreed by
// every rank, with nothing refreshed. `slots` caches the pattern slots
// between calls. Collective.
// V and A: f = 4.
DiagonalFault BuildAV(CSRFormat& matrix, AVScaling out, AssemblySlots& slots, const FieldDomain& fm,
                      const AVMaterial& mat, const AVConstraints& fixed, double s, int f);
// Two first-order curl fields P and Q: f = 6.
DiagonalFault BuildAV3(CSRFormat& matrix, AVScaling out, AssemblySlots& slots, const FieldDomain& fm,
                       const AVMaterial& mat, const AVConstraints& fixed, double s, int f);
// Two potentials U and W with a cross coupling; components beyond 2 carry
// identity rows only where fixed.
DiagonalFault BuildAV4(CSRFormat& matrix, AVScaling out, AssemblySlots& slots, const FieldDomain& fm,
                       const AVMaterial& mat, const AVConstraints& fixed, double s, int f);
// Adds the same mass and curl terms into three matrices of one pattern (the
// first's layout), fixes each one's vector rows, scales each, builds their
// product lists.
DiagonalFault BuildA3(std::vector<CSRFormat>& matrices, AVScaling out, const FieldDomain& fm, const AVMaterial& mat,
                      const AVConstraints& fixed, double s);

// Edge-term inputs of the one-value system: per owned node its edges; per
// edge its coefficients and nodes (one trailing entry after them); four term
// tables [owned node][edge of it][node of the edge].
struct EdgeInputs {
  const std::vector<std::vector<int>>& nodeEdges;
  const std::vector<double>& coefficientA;
  const std::vector<double>& coefficientB;
  const std::vector<std::vector<int>>& edgeNodes;
  const std::array<std::vector<std::vector<std::vector<double>>>, 4>& terms;
  const std::vector<int>& extraNodes;
  const std::vector<int>& extraRows;
};
struct AVScaling1 {
  std::vector<double>& rootDiagonal;
  std::vector<double>& rowScale;
  std::vector<double>& columnScale;
};
DiagonalFault BuildAV2(CSRFormat& matrix, AVScaling1 out, const FieldDomain& fm, const EdgeInputs& edges,
                       const FixedNodes& fixed, double s);

// ---- local terms and analytic fields (fem/FemAuxiliaryTerms.cpp) ----

// One surface element's current as the surface model gives it: the solver's
// EnvTerm, its charge-limit switch (fieldDuravaLimit) and field (curField),
// and the element tables.
struct SurfaceTermInputs {
  SurfaceUtilities& solver;
  std::vector<PROPERTY*>& materials;  // per surface element
  std::vector<LPROPERTY>& records;    // per surface element
  const std::vector<double>& fieldFactor;  // per surface element
  double surfaceTime = 0.0;
  double illumination = 0.0;  // intensity of the illumination step in force
  bool allFieldsNegative = false;
};
// Environment, triboelectric, transport and plume current density into q at phi.
double LocalCurrent(SurfaceTermInputs& in, double phi, int q);
// d(environment current)/d phi at phi.
double LocalDerivative(SurfaceTermInputs& in, double phi, int q);
// d(environment current)/d(charge-limit field) times q's field factor; the
// field is restored before the return.
double LocalDerivativeE(SurfaceTermInputs& in, double phi, int q);

// Cofactors of corner c of a tetrahedron (its four corners): 6V grad N_c
// along x (axis 0), y (1), z (2) for the corners' orientation.
double TetCofactor(const std::array<std::array<double, 3>, 4>& corners, int c, int axis);

// A = (f, f, f), f = sin(pi kx x) sin(pi ky y) sin(pi kz z) sin(w t), and
// component c of (curl curl A + mu0 eps0 d2A/dt2) / mu0.
double AVTestField(const std::array<double, 3>& k, double w, double x, double y, double z, double t);
double AVTestSource(const std::array<double, 3>& k, double w, int c, double x, double y, double z, double t);

// ---- writers (fem/FemAuxiliaryWriters.cpp) ----

// sqrt(sum (F - u)^2) / sqrt(sum (F + u)^2); NaN without entries.
double RelativeDifference(const std::vector<double>& F, const std::vector<double>& u);

}  // namespace tarrow
