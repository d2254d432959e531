#include "fem/FieldRecovery.h"

#include <ostream>

#include "core/Globals.h"
#include "mesh/PairTraces.h"

namespace tarrow {

namespace {

// Start value of the consistent right-hand sides, so that a zero potential
// still gives a right-hand side the solvers accept as non-zero.
constexpr double kSourceFloor = 1e-100;

void Shape(const FieldDomain& fm, std::vector<parvector<double>>& grad) {
  grad.assign(4, parvector<double>{});
  for (auto& g : grad) g.resize(fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout)), 0.0);
}

// out[d][i] = -sum over row i of g_d(i, k) phi_k, and the Laplacian sum in out[3].
void WeakGradient(const FieldDomain& fm, const parvector<double>& potential, std::array<std::vector<double>, 4>& out,
                  double start) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  for (auto& v : out) v.assign(ix.Rows(), start);
  out[3].assign(ix.Rows(), 0.0);
  const std::uint64_t* owner = m.rowNodeOwners.data();
  const std::uint64_t* slot = m.rowNodeSlots.data();
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double gx = 0.0, gy = 0.0, gz = 0.0, lap = 0.0;
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
      const std::size_t first = ix.pairStart[pair];
      ForEachTrace(gradGrad.Pair(pair), ix.pairStart[pair + 1] - first, [&](std::size_t q, double trace) {
        const std::size_t k = first + q;
        const double phi = potential.slots[owner[k]][slot[k]];
        gx += m.rowBasisGradTerms[0][k] * phi;
        gy += m.rowBasisGradTerms[1][k] * phi;
        gz += m.rowBasisGradTerms[2][k] * phi;
        lap += trace * phi;
      });
    }
    out[0][i] -= gx;
    out[1][i] -= gy;
    out[2][i] -= gz;
    out[3][i] = -lap;
  }
}

}  // namespace

std::vector<double> NodalVolumes(const FieldDomain& fm) {
  const RowTermIndex& ix = fm.mesh.rowTermIndex;
  std::vector<double> v(ix.Rows(), 0.0);
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
    for (std::size_t k = ix.pairStart[ix.rowStart[i]]; k < end; ++k) v[i] += fm.mesh.rowMassTerms[k];
  }
  return v;
}

void LumpedRecovery(const FieldDomain& fm, const parvector<double>& potential, const std::vector<double>& nodalVolume,
                    std::vector<parvector<double>>& grad) {
  std::array<std::vector<double>, 4> sums;
  WeakGradient(fm, potential, sums, 0.0);
  Shape(fm, grad);
  const auto me = static_cast<std::size_t>(fm.rank);
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t i = 0; i < nodalVolume.size(); ++i) grad[c].slots[me][i] = sums[c][i] / nodalVolume[i];
}

SolveOutcome ConsistentRecovery(MatrixConfig& recovery, FemMatrix& part, const FieldDomain& fm,
                                const parvector<double>& potential, const std::vector<double>& nodalVolume,
                                std::vector<parvector<double>>& grad) {
  std::array<std::vector<double>, 4> rhs;
  WeakGradient(fm, potential, rhs, kSourceFloor);
  Shape(fm, grad);
  const auto me = static_cast<std::size_t>(fm.rank);
  // The lumped field starts each solve: the mass system differs from its
  // lumped form by a well-conditioned factor, so few iterations remain.
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t i = 0; i < nodalVolume.size(); ++i) grad[c].slots[me][i] = rhs[c][i] / nodalVolume[i];
  SolveOutcome worst;
  worst.status = SolveOutcome::Status::Converged;
  for (std::size_t c = 0; c < 3; ++c) {
    if (kGCout) *kGCout << "\nStarting Grad Solver " << c + 1 << "\n";
    recovery.solution = &grad[c];
    const SolveOutcome out = SolveScaled(recovery, part, rhs[c]);
    if (!out.converged() || (worst.converged() && out.residual > worst.residual)) worst = out;
  }
  recovery.solution = nullptr;
  return worst;
}

}  // namespace tarrow
