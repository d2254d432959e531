// One species' pass: temperature, density, then the velocity loop; each
// equation assembled, solved on symmetrically scaled unknowns and brought
// back inside its bounds without changing the group content.
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

// Advances one fluid species by a time step, with solutions as the shared state that each equation
// reads and overwrites. VectorSolve keeps the old time level and binds the equation records, then
// runs VectorSolveImpl per equation, which assembles matrix and sources and passes the scaled
// system to FinishSolve. FinishSolve writes physical values back, has StabilizeFluid bound them
// and exchanges them between ranks. The equation order matters: pressure-type density boundaries
// divide by the new temperature, and the velocity bounds are weighted with the new density.
// Failures travel through status, which is tested after each equation.
const char* const kComponentNames[5] = {"temperature", "density", "x velocity", "y velocity", "z velocity"};

}  // namespace

void FluidNew::VectorSolve(int species) {
  FluidTimerAccumulator total("VectorSolve_Total");
  const auto s = static_cast<std::size_t>(species);
  {
    // Must run before any solve overwrites solutions: the source assembly reads this copy as the
    // old time level, in every velocity pass as well.
    FluidTimerAccumulator t("VectorSolve_CopyFluidLast");
    for (std::size_t c = 0; c < 5; ++c) lastSolutions[c][s] = solutions[c][s];
  }
  FluidConfig& th = thermalConfigs[s];
  FluidConfig& de = densityConfigs[s];
  FluidConfig& ve = velocityConfigs[s];
  auto scalar = [&](FluidConfig& rec, std::size_t kind) {
    // VectorSolveImpl clears the flag, so a record is bound on its first solve only. The record
    // holds addresses into the case and the solutions, which must therefore stay in place
    // afterwards.
    if (!rec.setupPending) return;
    (kind == 0 ? rec.isThermal : rec.isDensity) = true;
    rec.dirichletGlobal = &case_->dirichlet[kind][s].global;
    rec.dirichletLocal = &case_->dirichlet[kind][s].local;
    rec.equationKind = static_cast<int>(kind);
    rec.solution = &solutions[kind][s];
    rec.species = species;
  };
  scalar(th, 0);
  scalar(de, 1);
  if (ve.setupPending) {
    // The velocity system takes its three fixed-node lists as one array per species, so they are
    // copied out of the case once. The fixed values themselves are read from the case again at
    // each solve.
    velocityDirichletGlobal[s].assign(3, {});
    velocityDirichletLocal[s].assign(3, {});
    for (std::size_t a = 0; a < 3; ++a) {
      velocityDirichletGlobal[s][a] = case_->dirichlet[2 + a][s].global;
      velocityDirichletLocal[s][a] = case_->dirichlet[2 + a][s].local;
    }
    ve.solution = &velocityWork;
    ve.species = species;
    ve.componentCount = 3;
    ve.equationKind = 2;
    ve.isVelocity = true;
    ve.layoutIndex = domain_->velocityLayout;
    ve.velocityDirichletGlobalPtr = &velocityDirichletGlobal[s];
    ve.velocityDirichletLocalPtr = &velocityDirichletLocal[s];
  }
  // The previous call leaves both velocity switches on, so they are cleared before the scalar
  // equations are assembled.
  inVelocityLoop = false;
  sourceLogic[s][2].velocityPass = 0;
  {
    FluidTimerAccumulator t("VectorSolve_ThermalSolve");
    case_->dirichlet[0][s].Timed() ? VectorSolveImpl<true, false, false>(th) : VectorSolveImpl<false, false, false>(th);
  }
  // A failed temperature must not go on into the density boundaries, so the step ends here and the
  // caller finds the reason in status.
  if (!status.ok()) return;
  {
    FluidTimerAccumulator t("VectorSolve_DensitySolve");
    case_->dirichlet[1][s].Timed() ? VectorSolveImpl<true, false, false>(de) : VectorSolveImpl<false, false, false>(de);
  }
  if (!status.ok()) return;
  FluidTimerAccumulator loop("VectorSolve_VelocityLoop");
  const int passes = case_->nonlinearIterations;
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  double error = 0.0;
  int j = 0;
  for (; j < passes; ++j) {
    ve.velocityIteration = j;
    inVelocityLoop = true;
    // The source dispatch selects a velocity body only with this switch on; with it off, it would
    // run through all its records and throw.
    sourceLogic[s][2].velocityPass = 1;
    // Snapshot for the convergence check, separate from lastSolutions: this one moves with each
    // pass, the other stays at the old time level.
    for (std::size_t k = 0; k < 3; ++k) iterateVelocity[k][s] = solutions[2 + k][s];
    if (case_->pressureGrad) {
      case_->lumped ? SolvePressureGrad<true>(species) : SolvePressureGrad<false>(species);
      if (!status.ok()) return;
    }
    case_->normalVelocityBoundary ? VectorSolveImpl<false, false, true>(ve) : VectorSolveImpl<false, false, false>(ve);
    if (!status.ok()) return;
    FluidTimerAccumulator t("VectorSolve_ConvergenceCheck");
    // The change is the root of the summed squares over one plus the summed magnitudes of the
    // earlier pass. The one keeps a fluid at rest from dividing by zero: a single node on one rank
    // going from 0 to 0.2 gives 0.2 / 1 = 0.2.
    double D = 0.0, N = 1.0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::vector<double>& now = solutions[2 + k][s].slots[me];
      const std::vector<double>& before = iterateVelocity[k][s].slots[me];
      for (std::size_t i = 0; i < localNodeCount; ++i) {
        D += (now[i] - before[i]) * (now[i] - before[i]);
        N += std::abs(before[i]);
      }
    }
    domain_->part.MergeDoubleToZero(D);
    domain_->part.MergeDoubleToZero(N);
    error = std::sqrt(D) / N;
    *kGCout << "\nComponent " << species + 1 << ": Nonlinear Iteration: " << j + 1 << " Error: " << error << "\n";
    if (error < case_->nonlinearTolerance) break;
  }
  // Only a loop that ran out leaves j equal to passes. With 4 passes, converging in the last one
  // breaks at j = 3 and gives no warning.
  if (passes > 0 && j == passes)
    *kGCout << "Warning: fluid component " << species + 1 << " at fluid time " << fluidTime << " s: the velocity "
            << "loop stopped at its " << passes << " passes with the change " << error << " above \"Nonlinear "
            << "Tolerance\" " << case_->nonlinearTolerance << "\n";
  ve.velocityIteration = 0;
  if (case_->compressible) case_->lumped ? SolveVelocityGrad<true>(species) : SolveVelocityGrad<false>(species);
}

// Runs one equation from assembly to bounded result. The matrix comes first because the sources
// are weighted with the column scales and the signs of the diagonal roots. The fixed values come
// after the sources, whose assembly resets its block to zero and would erase them.
template <bool kTimed, bool kUnused, bool kNormal>
void FluidNew::VectorSolveImpl(FluidConfig& config) {
  FluidTimerAccumulator total("VectorSolveImpl_Total");
  config.setupPending = false;
  {
    FluidTimerAccumulator t("VectorSolveImpl_MemorySetup");
    StartSolve(config);
  }
  {
    FluidTimerAccumulator t("VectorSolveImpl_BuildMatrix");
    BuildGeneralMatrix(config);
  }
  if (!status.ok()) return;
  {
    FluidTimerAccumulator t("VectorSolveImpl_SourceAssembly");
    const int it = config.velocityIteration;
    switch (config.equationKind) {
      case 0: DispatchSourceAssemblyImpl<0, 0>(config, it); break;
      case 1: DispatchSourceAssemblyImpl<0, 1>(config, it); break;
      // The three components form one system with a source block each. All three look up the
      // switches of kind 2, but each has its own assembly body.
      case 2:
        DispatchSourceAssemblyImpl<0, 2>(config, it);
        DispatchSourceAssemblyImpl<0, 3>(config, it);
        DispatchSourceAssemblyImpl<0, 4>(config, it);
        break;
      default: break;
    }
  }
  // The sources carry 1/sqrt|d| and the rows sign(d)/sqrt|d|: the sign makes
  // the scaled system (S A S) x = S b with S = diag(sign d), that is A x = b.
  for (std::size_t b = 0; b < config.sources.size(); ++b)
    for (std::size_t i = 0; i < config.sources[b].size(); ++i)
      if (config.diagonalRoots[b][i] < 0.0) config.sources[b][i] = -config.sources[b][i];
  const auto s = static_cast<std::size_t>(config.species);
  if (config.isVelocity) {
    *kGCout << "\nStarting Fluid Solver\n";
    const init_parvector& L = domain_->part.layouts.at(static_cast<std::size_t>(config.layoutIndex));
    velocityWork.resize(L, 0.0);
    for (int c = 0; c < config.componentCount; ++c) SetDirichletSources(config, c, 2 + c);
    const std::size_t n = localNodeCount;
    const auto me = static_cast<std::size_t>(domain_->field.rank);
    // Components are stacked one after another: with n = 1000, node 5 of the y velocity sits at
    // 1005.
    std::vector<double> rhs(static_cast<std::size_t>(config.componentCount) * n, 0.0);
    std::vector<double>& x = velocityWork.slots[me];
    for (std::size_t c = 0; c < static_cast<std::size_t>(config.componentCount); ++c) {
      // The unknown is the physical value times the root's magnitude, and FinishSolve multiplies
      // by the row scale to undo it. With a root of 2 and a row scale of 0.5, a velocity of 3
      // starts as 6 and returns as 3.
      for (std::size_t l = 0; l < n; ++l) {
        rhs[c * n + l] = config.sources[c][l];
        x[c * n + l] = solutions[2 + c][s].slots[me][l] * std::abs(config.diagonalRoots[c][l]);
      }
      // A fixed row is a unit row: its start is its value, so that no start
      // leaves the residual on the fixed rows alone (BiCGStab breaks down).
      for (int l : case_->dirichlet[2 + c][s].local) x[c * n + static_cast<std::size_t>(l)] = rhs[c * n + static_cast<std::size_t>(l)];
    }
    FinishSolve(config, 2, rhs, velocityWork, 0);
  } else {
    const int k = config.equationKind;
    *kGCout << "\n" << solverBanners[static_cast<std::size_t>(k)] << config.species + 1 << "\n";
    SetDirichletSources(config, 0, k);
    const auto me = static_cast<std::size_t>(domain_->field.rank);
    std::vector<double>& x = config.solution->slots[me];
    // Scales the solution field in place, so until FinishSolve converts it back the field does not
    // hold physical values.
    for (std::size_t l = 0; l < localNodeCount; ++l) x[l] *= std::abs(config.diagonalRoots[0][l]);
    for (int l : case_->dirichlet[static_cast<std::size_t>(k)][s].local)
      x[static_cast<std::size_t>(l)] = config.sources[0][static_cast<std::size_t>(l)];
    FinishSolve(config, k, config.sources[0], *config.solution, 0);
  }
}

// Overwrites the right-hand side of the fixed rows. Block selects the source vector and component
// the boundary data: they are 0 to 2 and 2 to 4 for velocity, while a scalar equation uses block
// 0.
void FluidNew::SetDirichletSources(FluidConfig& config, int block, int component) {
  const auto s = static_cast<std::size_t>(config.species);
  const FluidDirichlet& fix = case_->dirichlet[static_cast<std::size_t>(component)][s];
  const auto b = static_cast<std::size_t>(block);
  std::vector<double>& R = config.sources[b];
  const std::vector<double>& C = config.columnScales[b];
  // Entries on constant boundaries keep their values when others follow a
  // time table.
  const std::vector<double>& T = solutions[0][s].slots[static_cast<std::size_t>(domain_->field.rank)];
  for (std::size_t l = 0; l < fix.local.size(); ++l) {
    const auto i = static_cast<std::size_t>(fix.local[l]);
    double value = fix.values[l];
    // A table replaces the constant only when the weight is exactly 1 and a table is set; it is
    // evaluated at the current fluid time.
    if (l < fix.tableWeights.size() && fix.tableWeights[l] == 1.0 && fix.tables[l])
      value = TableValue(*fix.tables[l], fluidTime);
    // A pressure entry becomes a mass density by the ideal gas law, m p / (k T), with this step's
    // temperature. If the node warms from 300 to 600, its fixed density halves.
    double factor = 1.0;
    if (component == 1 && l < fix.pressureEntry.size() && fix.pressureEntry[l])
      factor = case_->mass[s] / (T[i] * kBoltzmann);
    // The row is addressed by local number but the scale by global number, so both lists must keep
    // the same order.
    R[i] = factor * C[static_cast<std::size_t>(fix.global[l])] * value;
  }
}

// Solves with up to three attempts, then unscales, checks, bounds and exchanges the result. On
// failure it records the reason in status and returns before the bounds and the exchange.
void FluidNew::FinishSolve(FluidConfig& config, int component, std::vector<double>& rhs, parvector<double>& x,
                           std::size_t) {
  FemMatrix& part = domain_->part;
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  auto solve = [&](std::vector<double>& b) {
    if (part.useGMRES) {
      FluidTimerAccumulator t("VectorSolveImpl_GMRES");
      return part.GMRES(config.matrix, x, b, part.gmresRestart);
    }
    FluidTimerAccumulator t("VectorSolveImpl_BicGStab");
    return part.BicGStabSolveLP(config.matrix, x, b, part.polynomialOrder);
  };
  // The solvers take the right-hand side by mutable reference, so a retry starts from this copy
  // and not from what the first attempt left.
  retryRhs_ = rhs;
  SolveOutcome out = solve(rhs);
  if (!out.converged()) {
    // A start next to the answer of a near-identity system (a density
    // without diffusion) can break BiCGStab down on a residual of rounding
    // size: once more from zero, where the first residual is b itself.
    std::fill(x.slots[me].begin(), x.slots[me].end(), 0.0);
    rhs = retryRhs_;
    SolveOutcome again = solve(rhs);
    if (!again.converged() && !part.useGMRES) {
      // A near-identity system (a lumped mass and a short step) is solved by
      // BiCGStab(l)'s first inner step; the later ones then divide rounding
      // by rounding, and the iterate can stagnate or diverge. GMRES
      // minimises the true residual and ends such a system in one step.
      *kGCout << "Fluid component " << config.species + 1 << ": BiCGStab(l) ended with the relative residual "
              << again.residual << "; solving again with GMRES(" << part.gmresRestart << ")\n";
      std::fill(x.slots[me].begin(), x.slots[me].end(), 0.0);
      again = part.GMRES(config.matrix, x, retryRhs_, part.gmresRestart);
    }
    // The failure message below therefore reports the iterations and residual of the last attempt.
    out = again;
  }
  const auto s = static_cast<std::size_t>(config.species);
  const int first = config.isVelocity ? 2 : component;
  if (!out.converged()) {
    std::ostringstream os;
    os << "fluid component " << config.species + 1 << ", " << (config.isVelocity ? "velocity" : kComponentNames[first])
       << " equation: the " << (part.useGMRES ? "GMRES solve" : "BiCGStab(l) solve and its GMRES retry")
       << " at fluid time " << fluidTime
       << " s ended after " << out.iterations << " iterations with the relative residual " << out.residual
       << " above \"Tolerance\" " << part.tolerance << ": raise MaxIter or loosen Tolerance";
    status.Fail(os.str());
    return;
  }
  const std::size_t n = localNodeCount;
  // Infinity stands for no bad node; otherwise the lowest global number is kept. If one rank finds
  // none and another finds 812 and 40, node 40 is named.
  double bad = std::numeric_limits<double>::infinity();
  for (int c = 0; c < config.componentCount; ++c) {
    const auto uc = static_cast<std::size_t>(c);
    std::vector<double>& target = solutions[static_cast<std::size_t>(first + c)][s].slots[me];
    const std::vector<double>& solved = x.slots[me];
    for (std::size_t l = 0; l < n; ++l) {
      // For a scalar equation target and solved are the same vector. This works because each entry
      // is read and written at the same index.
      target[l] = solved[uc * n + l] * std::abs(config.rowScales[uc][l]);
      if (!std::isfinite(target[l])) bad = std::min(bad, static_cast<double>(domain_->field.owned[l]));
    }
  }
  part.MinDoubleToZero(bad);
  if (std::isfinite(bad)) {
    std::ostringstream os;
    os << "fluid component " << config.species + 1 << ", " << (config.isVelocity ? "velocity" : kComponentNames[first])
       << " equation: the solved value of node " << static_cast<long long>(bad) << " is not finite at fluid time "
       << fluidTime << " s; check the transport coefficients and sources, or shorten the fluid step";
    status.Fail(os.str());
    return;
  }
  for (int c = 0; c < config.componentCount; ++c) {
    // Bounding comes before the exchange, since assembly reads neighbour values from the other
    // ranks' slots and would otherwise see unbounded ones.
    StabilizeFluid(config.species, first + c);
    part.SendRecv(solutions[static_cast<std::size_t>(first + c)][s]);
  }
}

// Turns the runtime component into the compile-time one; a number outside 0 to 4 does nothing.
void FluidNew::StabilizeFluid(int species, int component) {
  switch (component) {
    case 0: StabilizeFluidImpl<0>(species); break;
    case 1: StabilizeFluidImpl<1>(species); break;
    case 2: StabilizeFluidImpl<2>(species); break;
    case 3: StabilizeFluidImpl<3>(species); break;
    case 4: StabilizeFluidImpl<4>(species); break;
    default: break;
  }
}

// Clamps the values, then moves all listed nodes towards the lower bound by one common fraction c,
// which restores the volume-weighted sum. With unit volumes, a floor of 1 and values 0 and 3, the
// sum goes from 3 to 4 and the excess over the floor is 2, so c = 0.5 and the values become 1 and
// 2, again 3.
template <int kComponent>
void FluidNew::StabilizeFluidImpl(int species) {
  const auto s = static_cast<std::size_t>(species);
  const FluidDomain& d = *domain_;
  const RowTermIndex& ix = d.field.mesh.rowTermIndex;
  const auto me = static_cast<std::size_t>(d.field.rank);
  constexpr auto c0 = static_cast<std::size_t>(kComponent);
  // Nodes outside this list are neither clamped, counted nor shifted.
  const std::vector<int>& L = freeNodesLocal[c0][s];
  std::vector<double>& v = solutions[c0][s].slots[me];
  const std::vector<double>& density = solutions[1][s].slots[me];
  // The larger step gives the tighter speed limit, the shortest edge at a node over tau: an edge
  // of 0.001 and a tau of 0.000001 allow 1000 each way.
  const double tau = std::max(case_->moderatedTimeStep, timeStep);
  auto lower = [&](std::size_t i) {
    if constexpr (kComponent == 0) return temperatureFloor[s];
    else if constexpr (kComponent == 1) return densityFloor[s];
    else return -d.nodeMinEdgeLength[i] / tau;
  };
  // Velocities are weighted with density, so the kept sum is momentum rather than plain velocity.
  auto weight = [&](std::size_t i) {
    if constexpr (kComponent >= 2) return density[i];
    else return (void)i, 1.0;
  };
  double before = 0.0, after = 0.0, excess = 0.0, clamped = 0.0;
  // Has to finish before the next loop, which changes the values.
  for (int li : L) {
    const auto i = static_cast<std::size_t>(li);
    before += weight(i) * v[i] * d.nodeVolume[i];
  }
  for (int li : L) {
    const auto i = static_cast<std::size_t>(li);
    const double lo = lower(i), w = weight(i);
    // The basis integrals of a row must add up to nodeVolume, or the sums before and after are not
    // comparable. The clamp acts on the first pair, and later pairs find the value already within
    // bounds.
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
      const double B = d.field.mesh.rowBasisIntegrals[pair];
      if constexpr (kComponent >= 2) {
        if (v[i] > -lo) v[i] = -lo, clamped = 1.0;
      }
      if (v[i] < lo) v[i] = lo, clamped = 1.0;
      after += w * v[i] * B;
      excess += w * (v[i] - lo) * B;
    }
  }
  d.part.MergeDoubleToZero(before);
  d.part.MergeDoubleToZero(after);
  d.part.MergeDoubleToZero(excess);
  // Every rank shifts when any clamped, so that the group content is kept
  // whatever the partition.
  d.part.MaxDoubleToZero(clamped);
  // Without a clamp the values stay exactly as solved; going on would let rounding between the two
  // sums shift every node.
  if (clamped == 0.0) return;
  double c = (after - before) / excess;
  // Zero over zero arises when every value sits on its lower bound and the sum did not change, so
  // no shift is needed.
  if (std::isnan(c)) c = 0.0;
  // The cap leaves at least a hundredth of each value's distance to the lower bound, so a large
  // correction cannot flatten the field or push it below.
  c = std::min(c, 0.99);
  if constexpr (kComponent == 0) {
    for (int li : L) {
      const auto i = static_cast<std::size_t>(li);
      v[i] = v[i] * (1.0 - c) + temperatureFloor[s] * c;
    }
  } else {
    RenormalizeFluid(species, kComponent, c, kComponent == 1 ? 0.0 : tau);
  }
}

// Applies the shift v (1 - c) + lower c, where d is the time that turns an edge length into the
// speed bound; density passes 0 because its branch never divides by it. With a bound of -10, unit
// weights and velocities -14 and 0, clamping gives -10 and 0, so c = 4 / 10 and the result is -10
// and -4, again -14.
void FluidNew::RenormalizeFluid(int species, int component, double c, double d) {
  const auto s = static_cast<std::size_t>(species);
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  const auto uc = static_cast<std::size_t>(component);
  std::vector<double>& v = solutions[uc][s].slots[me];
  for (int li : freeNodesLocal[uc][s]) {
    const auto i = static_cast<std::size_t>(li);
    if (component == 0)
      v[i] = v[i] * (1.0 - c) + temperatureFloor[s] * c;
    else if (component == 1)
      v[i] = v[i] * (1.0 - c) + densityFloor[s] * c;
    else
      v[i] = v[i] * (1.0 - c) - domain_->nodeMinEdgeLength[i] * c / d;
  }
}

}  // namespace tarrow
