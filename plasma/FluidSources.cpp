// Right-hand sides of the fluid equations: lumped nodal sources, each entry
// weighted by the column scale of its row's diagonal. One member body per
// component whose terms are chosen by the switch record at compile time; the
// dispatch reaches only the records that occur in a run.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

// Records that occur: the thermal and density records never carry the
// velocity pass, the density record never the charge; velocity components
// are assembled only inside the velocity loop.
constexpr bool Selectable(int n, int component) {
  const bool pass = (n & 4) != 0;
  if (component == 0) return !pass;
  if (component == 1) return !pass && (n & 1) == 0;
  return pass;
}

constexpr int CountSelectable() {
  int count = 0;
  for (int c = 0; c < 5; ++c)
    for (int n = 0; n < 32; ++n) count += Selectable(n, c);
  return count;
}
static_assert(CountSelectable() == 72);

}  // namespace

template <SourceLogic kLogic, int kComponent>
void FluidNew::SourceAssembly(FluidConfig& config, int velocityIteration) {
  constexpr bool kVelocity = kComponent >= 2;
  constexpr std::size_t sigma = kVelocity ? kComponent - 2 : 0;
  constexpr auto c = static_cast<std::size_t>(kComponent);
  const FluidDomain& d = *domain_;
  const FieldTables& m = d.field.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(d.field.rank);
  const auto s = static_cast<std::size_t>(config.species);
  const std::vector<int>& owned = d.field.owned;
  const double dt = timeStep;
  std::vector<double>& R = config.sources[sigma];
  R.assign(localNodeCount, 0.0);
  const std::vector<double>& W = config.columnScales[sigma];
  const std::size_t rows = std::min(ix.Rows(), localNodeCount);
  lastSourceRecord = kLogic.Index();
  // A coupled member records the step's rate of each outside source: per
  // node the mean of the source over its elements. It holds one call's rates,
  // so the cycle sums take each step once (an accelerated step applies them
  // and records nothing).
  [[maybe_unused]] double* rate = nullptr;
  if constexpr (kLogic.coupledCycles) {
    if (!cycleJump) {
      std::vector<double>& r = cycleSources[c][s].slots[me];
      std::fill(r.begin(), r.end(), 0.0);
      rate = r.data();
    }
  }

  // The old time level enters every pass: without it the later velocity
  // passes would solve (M + dt K) u = dt f and lose the flow.
  const std::vector<double>& last = lastSolutions[c][s].slots[me];
  for (std::size_t i = 0; i < rows; ++i) {
    const double w = W[static_cast<std::size_t>(owned[i])];
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair)
      R[i] += w * last[i] * m.rowBasisIntegrals[pair];
  }
  if constexpr (kLogic.velocityPass) {
    // First pass only: it offsets the coupling term that the matrix carries.
    if (velocityIteration < 1) {
      const std::vector<double>& vx = solutions[2][s].slots[me];
      const std::vector<double>& vy = solutions[3][s].slots[me];
      const std::vector<double>& vz = solutions[4][s].slots[me];
      const std::vector<std::vector<double>>& u = solutions[c][s].slots;
      for (std::size_t i = 0; i < rows; ++i) {
        const double f = dt * W[static_cast<std::size_t>(owned[i])];
        const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
        for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < end; ++e) {
          const double q = u[m.rowNodeOwners[e]][m.rowNodeSlots[e]];
          R[i] += f * vx[i] * q * m.rowBasisGradTerms[0][e];
          R[i] += f * vy[i] * q * m.rowBasisGradTerms[1][e];
          R[i] += f * vz[i] * q * m.rowBasisGradTerms[2][e];
        }
      }
    }
  }
  if (cycleJump) {
    const std::vector<double>& rate = cycleSources[c][s].slots[me];
    for (std::size_t i = 0; i < rows; ++i) {
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair)
        R[i] += w * dt * rate[i] * m.rowBasisIntegrals[pair];
    }
    return;
  }
  if constexpr (kVelocity) {
    if (case_->pressureGrad && s < pressureFactor.size() && sigma < pressureGradient.size()) {
      const std::vector<double>& P = pressureGradient[sigma][s].slots[me];
      const std::vector<double>& mask = pressureFactor[s];
      for (std::size_t i = 0; i < rows; ++i) {
        const auto g = static_cast<std::size_t>(owned[i]);
        for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair)
          R[i] -= W[g] * dt * mask[g] * P[i] * m.rowBasisIntegrals[pair];
      }
    }
  }
  const std::vector<std::vector<double>>& volume = case_->volumeSources[c];
  if (s < volume.size() && !volume[s].empty()) {
    const std::vector<double>& value = volume[s];
    for (std::size_t i = 0; i < rows; ++i) {
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const double V = value[static_cast<std::size_t>(m.nodeElements[i][j])];
        R[i] += w * dt * V * m.rowBasisIntegrals[ix.Pair(i, j)];
        if constexpr (kLogic.coupledCycles) rate[i] += V / static_cast<double>(ix.Elements(i));
      }
    }
  }
  const std::vector<std::vector<int>>& tableIndex = case_->tableSourceIndex[c];
  if (s < tableIndex.size() && !tableIndex[s].empty()) {
    // One interpolation per source and call, none per entry.
    tableValues_.assign(case_->sourceTables.size(), 0.0);
    for (std::size_t k = 0; k < case_->sourceTables.size(); ++k)
      if (case_->sourceTables[k].feeds[c]) tableValues_[k] = TableValue(case_->sourceTables[k].table, fluidTime);
    const std::vector<int>& index = tableIndex[s];
    for (std::size_t i = 0; i < rows; ++i) {
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const int k = index[static_cast<std::size_t>(m.nodeElements[i][j])];
        if (k < 0 || static_cast<std::size_t>(k) >= tableValues_.size()) continue;
        R[i] += w * dt * tableValues_[static_cast<std::size_t>(k)] * m.rowBasisIntegrals[ix.Pair(i, j)];
        if constexpr (kLogic.coupledCycles)
          rate[i] += tableValues_[static_cast<std::size_t>(k)] / static_cast<double>(ix.Elements(i));
      }
    }
  }
  // Imported rates enter last; a charged or surface term of the member adds
  // its value to an entry first, the imported term then joins it in the
  // same pass. A coupled member also adds the rate's share to its source
  // accumulator.
  constexpr ImportedKind kImported = ImportedKindOf(kComponent);
  constexpr bool kImportAlone = kLogic.importRates && !(kComponent == 0 && kLogic.chargedFields) &&
                                !(kComponent == 1 && kLogic.kineticSurface) && !(kVelocity && kLogic.chargedFields);
  const std::vector<double>* imported = nullptr;
  if constexpr (kLogic.importRates) imported = &ImportedPart(importedRates, kComponent, s, me, rows);
  auto addImported = [&](double& row, std::size_t i, double w, double B) {
    if constexpr (kLogic.importRates) {
      AddImportedTerm<kImported, !kImportAlone>(row, w, dt, B, (*imported)[i], case_->mass[s]);
      AddImportedShare<kImported>(rate, i, (*imported)[i], case_->mass[s], static_cast<double>(ix.Elements(i)));
    }
  };
  if constexpr (kComponent == 0 && kLogic.chargedFields) {
    const double K = (case_->charge[s] * keDurava) * (case_->charge[s] * keDurava) / case_->mass[s];
    const std::vector<double>& Ex = electricField[0].slots[me];
    const std::vector<double>& Ey = electricField[1].slots[me];
    const std::vector<double>& Ez = electricField[2].slots[me];
    for (std::size_t i = 0; i < rows; ++i) {
      const double E2 = (Ey[i] * Ey[i] + Ex[i] * Ex[i]) + Ez[i] * Ez[i];
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
        R[i] += K * dt * w * m.rowBasisIntegrals[pair] * E2;
        if constexpr (kLogic.coupledCycles) rate[i] += K * E2 / static_cast<double>(ix.Elements(i));
        addImported(R[i], i, w, m.rowBasisIntegrals[pair]);
      }
    }
  }
  if constexpr (kComponent == 1 && kLogic.kineticSurface) {
    const std::vector<double>* sink = s < kineticSinks.size() ? &kineticSinks[s].slots[me] : nullptr;
    for (std::size_t i = 0; i < rows; ++i) {
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
        if (sink) {
          R[i] += w * dt * m.rowBasisIntegrals[pair] * case_->mass[s] * (*sink)[i];
          if constexpr (kLogic.coupledCycles)
            rate[i] += case_->mass[s] * (*sink)[i] / static_cast<double>(ix.Elements(i));
        }
        addImported(R[i], i, w, m.rowBasisIntegrals[pair]);
      }
    }
  }
  if constexpr (kVelocity && kLogic.chargedFields) {
    const double qm = case_->charge[s] * keDurava / case_->mass[s];
    const std::vector<double>& E = electricField[sigma].slots[me];
    for (std::size_t i = 0; i < rows; ++i) {
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
        R[i] += qm * dt * w * m.rowBasisIntegrals[pair] * E[i];
        if constexpr (kLogic.coupledCycles) rate[i] += qm * E[i] / static_cast<double>(ix.Elements(i));
        addImported(R[i], i, w, m.rowBasisIntegrals[pair]);
      }
    }
  }
  if constexpr (kImportAlone) {
    for (std::size_t i = 0; i < rows; ++i) {
      const double w = W[static_cast<std::size_t>(owned[i])];
      for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair)
        addImported(R[i], i, w, m.rowBasisIntegrals[pair]);
    }
  }
}

template <int kIndex, int kComponent>
void FluidNew::DispatchSourceAssemblyImpl(FluidConfig& config, int velocityIteration) {
  if constexpr (kIndex == 32) {
    throw std::logic_error("fluid sources: the switches of component " + std::to_string(kComponent) + ", kind " +
                           std::to_string(config.equationKind) + " name no assembly that a run selects");
  } else {
    const SourceLogic& logic = sourceLogic.at(static_cast<std::size_t>(config.species))
                                   .at(static_cast<std::size_t>(config.equationKind));
    if constexpr (Selectable(kIndex, kComponent)) {
      if (logic.Index() == kIndex) {
        SourceAssembly<SourceLogic::FromIndex(kIndex), kComponent>(config, velocityIteration);
        return;
      }
    }
    DispatchSourceAssemblyImpl<kIndex + 1, kComponent>(config, velocityIteration);
  }
}

template void FluidNew::DispatchSourceAssemblyImpl<0, 0>(FluidConfig&, int);
template void FluidNew::DispatchSourceAssemblyImpl<0, 1>(FluidConfig&, int);
template void FluidNew::DispatchSourceAssemblyImpl<0, 2>(FluidConfig&, int);
template void FluidNew::DispatchSourceAssemblyImpl<0, 3>(FluidConfig&, int);
template void FluidNew::DispatchSourceAssemblyImpl<0, 4>(FluidConfig&, int);

}  // namespace tarrow
