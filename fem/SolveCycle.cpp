// One field solve of a formulation record: rebuild, sources, fixed values,
// the scaled Krylov solve and the hand-off of the recovered field; and the
// matrices the solves share.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <vector>

#include "core/Globals.h"
#include "fem/FieldBinding.h"
#include "fem/FemAll.h"
#include "fem/FieldAssembly.h"
#include "fem/FieldRecovery.h"
#include "fem/FullWaveAssembly.h"
#include "fem/StiffConductivityBinding.h"

namespace tarrow {

namespace {

// The node, body and material of a diagonal the scaling cannot take.
std::string DiagonalProblem(const FieldDomain& fm, const MaterialSource& src, const DiagonalFault& fault,
                            const char* matrix) {
  const int body = BodyOfNode(fm.mesh, fault.node);
  std::ostringstream m;
  m << "The " << matrix << " has " << (fault.finite ? "a zero" : "a non-finite") << " diagonal at node "
    << fault.node + 1;
  if (body >= 0) {
    m << " (body " << body + 1;
    const auto b = static_cast<std::size_t>(body);
    if (b < src.bodySources.size() && src.bodySources[b].size() > 1) m << ", material " << src.bodySources[b][1];
    m << ")";
  }
  m << ": check the permittivity and conductivity of its \"Material\" line in durava.call";
  return m.str();
}

}  // namespace

namespace {

const char* StatusWord(SolveOutcome::Status s) {
  switch (s) {
    case SolveOutcome::Status::Converged: return "converged";
    case SolveOutcome::Status::ZeroRhs: return "zero right-hand side";
    case SolveOutcome::Status::IterationLimit: return "iteration limit";
    case SolveOutcome::Status::Breakdown: return "breakdown";
    case SolveOutcome::Status::InvalidArgument: return "refused input";
    case SolveOutcome::Status::Stagnated: return "stagnated";
  }
  return "unknown";
}

}  // namespace

std::string Missed(const char* what, const SolveOutcome& out, double time, const FemMatrix& part,
                   const std::string& cause) {
  std::ostringstream m;
  m << "The " << what << " missed its tolerance " << part.tolerance << " at field time " << time << " s ("
    << StatusWord(out.status) << " after " << out.iterations << " iterations, relative residual " << out.residual
    << ")" << (cause.empty() ? "; raise \"MaxIter\" or loosen \"Tolerance\" in durava.call" : cause);
  return m.str();
}

void FemAll::GeneralBuildMatrices() { BuildMatrices(); }

void FemAll::BuildMatrices() {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  // The mass system has no fixed rows: identity rows would give every
  // electrode node a field of 0.
  recoveryConfig.Select(Formulation::kRecovery);
  recoveryConfig.boundaryNodes = nullptr;
  recoveryConfig.boundaryIndex = nullptr;
  BuildGeneralMatrix(recoveryConfig);
  recoveryConfig.needsBuild = false;
  nodalVolume = NodalVolumes(fm);
  // A node whose elements have neither permittivity nor conductivity has no
  // diagonal in any step: found here, the run stops before its first step
  // with the node, its body and its material named.
  if (!status.ok()) return;
  MatrixConfig probe;
  probe.Select(Formulation::kPotential);
  probe.boundaryNodes = &fm.part.dirichletNodes;
  probe.boundaryIndex = &fm.part.dirichletPositions;
  BuildGeneralMatrix(probe);
}

void FemAll::BuildGeneralMatrix(MatrixConfig& rec) {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  const bool scaled = FieldSwitchesOf(rn).conductiveScaling;
  const char* name = nullptr;
  DiagonalFault fault;
  using F = Formulation;
  switch (rec.form) {
    case F::kPotential:
    case F::kPotentialAvPhi:
    case F::kEcsim:
    case F::kCclf:
      StartBuild(rec, fm);
      AddPotentialTerms(rec, fm,
                        {elementSigma, elementPermittivity, sigma, sigmaAux, dt, scaled, subStepRatio});
      FixRows(rec, fm);
      name = "potential matrix";
      fault = ScaleDiagonal(rec, fm);
      break;
    case F::kAdaptive:
    case F::kNonlinear:
    case F::kBarometric:
      // Refreshes the surface currents and the plasma terms these matrices take.
      BuildForceSurfaceFEM();
      if (!status.ok()) return;
      StartBuild(rec, fm);
      if (rec.form == F::kAdaptive) {
        AddPotentialTerms(rec, fm,
                          {elementSigma, elementPermittivity, sigma, sigmaAux, dt, scaled, subStepRatio});
        AddSlopeDiagonal(rec, fm, surfaceCurrentSlope, dt);
        name = "surface-layer potential matrix";
      } else {
        // The plasma's slope takes the place of the conduction term.
        AddPotentialTerms(rec, fm, {elementSigma, elementPermittivity, sigma, sigmaAux, 0.0, false, 1.0});
        AddNodeDiagonal(rec, fm, rec.form == F::kNonlinear ? nonlinearTerms[3] : barometricTerms[3]);
        name = "plasma potential matrix";
      }
      FixRows(rec, fm);
      fault = ScaleDiagonal(rec, fm);
      break;
    case F::kRecovery:
      StartBuild(rec, fm);
      AddMassTerms(rec, fm);
      name = "field recovery matrix";
      fault = ScaleDiagonal(rec, fm);
      break;
    case F::kFullWave:
      name = "full-wave matrix";
      fault = BuildFullWave(
          rec, fm,
          {{elementSigma, elementPermittivity, sigma, sigmaAux, dt, scaled, subStepRatio}, avOption},
          &fm.mesh.lambdaPositions);
      break;
    case F::kEField:
    case F::kEFieldMover:
    case F::kEFieldBackground: BuildEFieldRecord(rec); return;
    case F::kNone: return;
  }
  if (fault) status.Fail(DiagonalProblem(fm, MaterialSourceOf(rn), fault, name));
}

template <bool A, bool B, bool C>
void FemAll::VectorSolveImpl(MatrixConfig& rec) {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  const std::size_t n = fm.owned.size();

  if (rec.form == Formulation::kFullWave && !rec.ownBoundaryList) return AVSolve(rec);
  if (rec.needsBuild || rebuild) {
    BuildGeneralMatrix(rec);
    if constexpr (C) GatherSheathRows(rn, rec);
    // The E-field record takes its right-hand side from its build, so it is
    // built again at every solve.
    if (!rec.EField()) rec.needsBuild = false;
    if (!status.ok()) return;
  }
  if (rec.EField()) return EFieldSolve(rec);

  rec.rhs.assign(1, {});
  SourceAssembly(rec);
  if (!status.ok()) return;
  const bool avPhi = rec.form == Formulation::kPotentialAvPhi || rec.form == Formulation::kFullWave;
  *kGCout << (avPhi ? "\nStarting Potential Solver (AV-Phi)\n" : "\nStarting Potential Solver\n");

  // The sources are the plain right-hand side of A x = b; the solve applies
  // the signed row scale, so rows with a negative diagonal solve the same
  // system.
  std::vector<double> b(n, 0.0);
  if (rec.rhs[0].size() == n) b = rec.rhs[0];

  const std::vector<int>& fixed = *rec.boundaryNodes;
  // Surface boundaries are evaluated node by node, timed ones once per
  // boundary; the particle model's sheath potential overrides either.
  using Mode = BoundaryValues::Mode;
  constexpr Mode mode = A ? Mode::kPerNode : B ? Mode::kTimed : Mode::kConstant;
  std::vector<double> evaluated;
  const BoundaryValues bv = BoundaryValuesOf(rn, mode, C, fixed, time, evaluated);
  SetFixedValues(rec, b, FixedRowValues(bv, fixed.size()));
  ApplySheath(bv, b);

  const SolveOutcome out = SolveScaled(rec, FieldPartOf(rn), b);
  if (!out.converged()) {
    const PotentialMaterial mat{elementSigma, elementPermittivity, sigma, sigmaAux, dt,
                                FieldSwitchesOf(rn).conductiveScaling, subStepRatio};
    status.Fail(Missed("potential solve", out, time, fm.part, StiffConductivity(rn, fm, mat)));
    return;
  }

  // The implicit particle models join the recovered field to their own.
  if (rec.form == Formulation::kEcsim) return CleanLapentaSecond();
  if (rec.form == Formulation::kCclf) return CleanLeapFrog();
  if (FieldSwitchesOf(rn).lumpedMatrices)
    GradPhiSolveImpl<true>();
  else
    GradPhiSolveImpl<false>();
  if (!status.ok()) return;
  if (avPhi) {
    // The A-V solve that follows forms E from this gradient and dA/dt.
    for (std::size_t j = 0; j < 3; ++j) fm.part.SendRecv(gradPotential[j]);
    DuravaDiagnostic();
    return;
  }
  for (std::size_t j = 0; j < 3; ++j) {
    eField[j].slots = gradPotential[j].slots;
    eField[j].fullValues = gradPotential[j].fullValues;
    heldIncident.e[j].clear();  // a recovered E holds no incident part
  }
  if (rec.SurfaceOrPlasma()) return CleanSurfaceFinal();
  CleanFinal();
  DuravaDiagnostic();
}

template void FemAll::VectorSolveImpl<false, false, false>(MatrixConfig&);
template void FemAll::VectorSolveImpl<true, false, false>(MatrixConfig&);
template void FemAll::VectorSolveImpl<false, true, false>(MatrixConfig&);
template void FemAll::VectorSolveImpl<true, false, true>(MatrixConfig&);
template void FemAll::VectorSolveImpl<false, true, true>(MatrixConfig&);
template void FemAll::VectorSolveImpl<false, false, true>(MatrixConfig&);

template <bool kLumped>
void FemAll::GradPhiSolveImpl() {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  if constexpr (kLumped) {
    LumpedRecovery(fm, potential, nodalVolume, gradPotential);
  } else {
    const SolveOutcome out =
        ConsistentRecovery(recoveryConfig, FieldPartOf(rn), fm, potential, nodalVolume, gradPotential);
    if (!out.converged()) status.Fail(Missed("field recovery solve", out, time, fm.part));
  }
}

template void FemAll::GradPhiSolveImpl<true>();
template void FemAll::GradPhiSolveImpl<false>();

void FemAll::GradPhiSolve(bool lumped) {
  if (lumped)
    GradPhiSolveImpl<true>();
  else
    GradPhiSolveImpl<false>();
}

}  // namespace tarrow
