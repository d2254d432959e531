// The derived nodal fields of a species: the pressure-gradient acceleration
// k_B grad(n T) / (m n) and the velocity divergence, element gradients
// projected onto the nodes with the lumped mass or through the consistent
// mass system; and the switch that turns the pressure gradient off on a
// pressure boundary the flow crosses the wrong way.
#include <cmath>
#include <sstream>

#include "core/Globals.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

// Values of a node vector at the element nodes of the row entries.
struct AtEntry {
  const std::vector<std::vector<double>>& slots;
  const std::vector<std::uint64_t>& owners;
  const std::vector<std::uint64_t>& at;
  double operator()(std::size_t e) const { return slots[owners[e]][at[e]]; }
};

// The row tables a gradient kernel walks and this rank's rows in them.
struct RowView {
  const FieldTables& m;
  const RowTermIndex& ix;
  std::size_t me, rows;
};
RowView RowsOf(const FluidDomain& d, std::size_t owned) {
  return {d.field.mesh, d.field.mesh.rowTermIndex, static_cast<std::size_t>(d.field.rank),
          std::min(d.field.mesh.rowTermIndex.Rows(), owned)};
}

}  // namespace

bool FluidNew::ProjectConsistent(parvector<double>& x, std::vector<double>& b, double size, bool pressure,
                                 int species) {
  FemMatrix& part = domain_->part;
  x.resize(domain_->Nodes(), 0.0);
  // A right-hand side that is the rounding left of cancelling terms (a
  // uniform field) carries no gradient, and no tolerance relative to it can
  // be met: the projection is zero.
  double norm = 0.0;
  for (double v : b) norm += v * v;
  part.MergeDoubleToZero(norm);
  part.MergeDoubleToZero(size);
  if (norm <= 1e-24 * size) {
    FinishProjection(x, pressure);
    return true;
  }
  // Started from the lumped projection: from 0 a field the mass matrix maps
  // onto a few Krylov vectors (a linear velocity) breaks BiCGStab(l) down
  // short of the tolerance.
  std::vector<double>& y = x.slots[static_cast<std::size_t>(domain_->field.rank)];
  const std::vector<double>& C = gradientConfig.columnScales[0];
  for (std::size_t i = 0; i < localNodeCount; ++i) {
    const double c = C[static_cast<std::size_t>(domain_->field.owned[i])];
    y[i] = b[i] / (c * c * lumpedMass[i]);
  }
  const SolveOutcome out = part.BicGStabSolveLP(gradientConfig.matrix, x, b, part.polynomialOrder);
  if (!out.converged()) {
    std::ostringstream os;
    os << "fluid component " << species + 1 << ": the " << (pressure ? "pressure gradient" : "velocity divergence")
       << " projection at fluid time " << fluidTime
       << " s ended after " << out.iterations << " iterations with the relative residual " << out.residual
       << " above \"Tolerance\" " << part.tolerance << ": raise MaxIter or loosen Tolerance";
    status.Fail(os.str());
    return false;
  }
  std::vector<double>& v = x.slots[static_cast<std::size_t>(domain_->field.rank)];
  const std::vector<double>& R = gradientConfig.rowScales[0];
  for (std::size_t i = 0; i < localNodeCount; ++i) v[i] *= R[i];
  FinishProjection(x, pressure);
  return true;
}

void FluidNew::FinishProjection(parvector<double>& x, bool pressure) {
  // The solve spreads the zeroed right-hand side of a body without fluid
  // into its nodes: the pressure push there is zeroed after it as well.
  if (pressure) {
    std::vector<double>& v = x.slots[static_cast<std::size_t>(domain_->field.rank)];
    for (double node : nullNodeIndices) v[static_cast<std::size_t>(node)] = 0.0;
  }
  domain_->part.SendRecv(x);
}

template <bool kLumped>
void FluidNew::SolvePressureGrad(int species) {
  FluidTimerAccumulator total("SolvePressureGrad");
  const auto s = static_cast<std::size_t>(species);
  const FluidDomain& d = *domain_;
  const auto [m, ix, me, rows] = RowsOf(d, localNodeCount);
  const double mass = case_->mass[s];
  const AtEntry T{solutions[0][s].slots, m.rowNodeOwners, m.rowNodeSlots};
  const AtEntry n{solutions[1][s].slots, m.rowNodeOwners, m.rowNodeSlots};
  const std::vector<double>& Ti = solutions[0][s].slots[me];
  const std::vector<double>& ni = solutions[1][s].slots[me];
  std::array<std::vector<double>, 3>& b = gradientRhs_;
  std::array<double, 3> size{};
  for (std::size_t a = 0; a < 3; ++a) {
    pressureGradient[a][s].resize(d.Nodes(), 0.0);
    b[a].assign(localNodeCount, 0.0);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    // A row node without the species has no pressure to push it.
    if (!(ni[i] != 0.0)) continue;
    double w;
    if constexpr (kLumped)
      w = kBoltzmann / (mass * ni[i] * lumpedMass[i]);
    else
      w = gradientConfig.columnScales[0][static_cast<std::size_t>(d.field.owned[i])] * kBoltzmann / (mass * ni[i]);
    const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
    double terms[3] = {};
    for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < end; ++e) {
      const double p = T(e) * ni[i] + Ti[i] * n(e);
      for (std::size_t a = 0; a < 3; ++a) {
        b[a][i] += w * p * m.rowBasisGradTerms[a][e];
        terms[a] += std::abs(w * p * m.rowBasisGradTerms[a][e]);
      }
    }
    for (std::size_t a = 0; a < 3; ++a) size[a] += terms[a] * terms[a];
  }
  for (double node : nullNodeIndices)
    for (std::size_t a = 0; a < 3; ++a) b[a][static_cast<std::size_t>(node)] = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    if constexpr (kLumped) {
      std::copy(b[a].begin(), b[a].end(), pressureGradient[a][s].slots[me].begin());
      d.part.SendRecv(pressureGradient[a][s]);
    } else {
      *kGCout << "\nStarting Pressure Grad Solver " << a + 1 << "\n";
      if (!ProjectConsistent(pressureGradient[a][s], b[a], size[a], true, species)) return;
    }
  }
  PressureSwitch(species);
}

void FluidNew::PressureSwitch(int species) {
  const auto s = static_cast<std::size_t>(species);
  if (s >= pressureFactor.size()) return;
  std::vector<double>& mask = pressureFactor[s];
  mask.assign(nodeCount, 1.0);
  const std::vector<int>* flags = s < case_->pressureFlags.size() ? &case_->pressureFlags[s] : nullptr;
  if (!flags) return;
  for (const FluidFace& f : domain_->faces) {
    const auto k = static_cast<std::size_t>(f.boundary);
    const int flag = k < flags->size() ? (*flags)[k] : 0;
    if (flag == 0 || f.nodes.empty()) continue;
    const double share = 1.0 / static_cast<double>(f.nodes.size());
    double flow = 0.0;
    for (std::size_t a = 0; a < 3; ++a) {
      double mean = 0.0;
      const std::vector<std::vector<double>>& v = solutions[2 + a][s].slots;
      for (std::size_t j = 0; j < f.nodes.size(); ++j) mean += v[f.owners[j]][f.slots[j]] * share;
      flow += mean * f.normal[a];
    }
    // The normal points into the mesh: an inlet that the flow leaves or an
    // outlet that it enters gets no pressure push.
    if ((flow < 0.0 && flag > 0) || (flow > 0.0 && flag < 0))
      for (int node : f.nodes) mask[static_cast<std::size_t>(node)] = 0.0;
  }
}

template <bool kLumped>
void FluidNew::SolveVelocityGrad(int species) {
  FluidTimerAccumulator total("SolveVelocityGrad");
  const auto s = static_cast<std::size_t>(species);
  const FluidDomain& d = *domain_;
  const auto [m, ix, me, rows] = RowsOf(d, localNodeCount);
  const AtEntry v[3] = {{solutions[2][s].slots, m.rowNodeOwners, m.rowNodeSlots},
                        {solutions[3][s].slots, m.rowNodeOwners, m.rowNodeSlots},
                        {solutions[4][s].slots, m.rowNodeOwners, m.rowNodeSlots}};
  std::vector<double>& b = gradientRhs_[0];
  b.assign(localNodeCount, 0.0);
  double size = 0.0;
  velocityGradient[s].resize(d.Nodes(), 0.0);
  for (std::size_t i = 0; i < rows; ++i) {
    double w;
    if constexpr (kLumped)
      w = 1.0 / lumpedMass[i];
    else
      w = gradientConfig.columnScales[0][static_cast<std::size_t>(d.field.owned[i])];
    const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
    double terms = 0.0;
    for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < end; ++e)
      for (std::size_t a = 0; a < 3; ++a) {
        b[i] += w * v[a](e) * m.rowBasisGradTerms[a][e];
        terms += std::abs(w * v[a](e) * m.rowBasisGradTerms[a][e]);
      }
    size += terms * terms;
  }
  if constexpr (kLumped) {
    std::copy(b.begin(), b.end(), velocityGradient[s].slots[me].begin());
    d.part.SendRecv(velocityGradient[s]);
  } else {
    *kGCout << "\nStarting Velocity Grad Solver \n";
    ProjectConsistent(velocityGradient[s], b, size, false, species);
  }
}

template void FluidNew::SolvePressureGrad<true>(int);
template void FluidNew::SolvePressureGrad<false>(int);
template void FluidNew::SolveVelocityGrad<true>(int);
template void FluidNew::SolveVelocityGrad<false>(int);

}  // namespace tarrow
