// The field step of the driver's time loop: the clock with its histories,
// the conductive sub-steps and the choice of the solve.
#include <ostream>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldBinding.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

void CopyValues(const parvector<double>& from, parvector<double>& to) {
  to.slots = from.slots;
  to.fullValues = from.fullValues;
}

}  // namespace

void FemAll::GeneralPotentialSolve(double step) {
  ReadNew& rn = Root();
  if (rn.picEnabled) return;
  if (FieldSwitchesOf(rn).conductiveScaling) {
    // The conduction term of the sub-steps stands for this step: its factor
    // follows the step solved (discharge re-solves included), and a new
    // factor is a new matrix.
    const double ratio = subStepCount > 0 ? step / (subStepCount * subStepDt) : 1.0;
    if (ratio != subStepRatio) {
      subStepRatio = ratio;
      rebuild = true;
    }
    for (int k = 1; k <= subStepCount && status.ok(); ++k) {
      UpdateBasics(subStepDt);
      if (!rn.fieldsOff) VectorSolve();
    }
    dt = step;
    time = time - subStepCount * subStepDt + step;
  } else {
    UpdateBasics(step);
    if (!rn.fieldsOff) VectorSolve();
  }
  rebuild = false;
}

void FemAll::UpdateBasics(double step) {
  ReadNew& rn = Root();
  if (!(step == dtPrevious)) rebuild = true;
  if (refreshMaterial) {
    rebuild = true;
    refreshMaterial = false;
  }
  if (rn.femSolver || rn.picBarometric || rn.picNonlinear) rebuild = true;
  time += step;
  stepCount += 1;
  dt = dtPrevious = step;
  if (rn.fieldsOff) return;
  CopyValues(potential, potentialOld);
  for (std::size_t i = 0; i < gradPotential.size() && i < gradPotentialOld.size(); ++i)
    CopyValues(gradPotential[i], gradPotentialOld[i]);
  for (std::size_t i = 0; i < 3 && i < eField.size() && i < eFieldOld.size(); ++i) {
    CopyValues(eField[i], eFieldOld[i]);
    if (moverFieldSet) CopyValues(eFieldMover[i], eFieldMoverOld[i]);
  }
  // The solve writes A also under the particle model, so its history moves on.
  if (rn.fullWave)
    for (std::size_t i = 0; i < 3 && i < aField.size(); ++i) {
      CopyValues(aFieldOld[i], aFieldOlder[i]);
      CopyValues(aField[i], aFieldOld[i]);
    }
}

void FemAll::VectorSolve() {
  ReadNew& rn = Root();
  if (rn.fieldsOff || !status.ok()) return;
  MatrixConfig& rec = potentialConfig;
  if (rec.needsBuild) {
    // The first solve fixes the formulation for the run.
    using F = Formulation;
    rec.Select(rn.picNonlinear    ? F::kNonlinear
               : rn.picBarometric ? F::kBarometric
               : rn.femSolver     ? F::kAdaptive
               : rn.ecsimModel    ? F::kEcsim
               : rn.cclfModel     ? F::kCclf
               : rn.fullWave      ? F::kPotentialAvPhi
                                  : F::kPotential);
    rec.solution = &potential;
    rec.boundaryNodes = &rn.dirichletNodes;
    rec.boundaryIndex = &rn.dirichletPositions;
  }
  if (rec.form == Formulation::kEcsim) BindEFieldRecord();

  // circuit exchange: before every solve of the step
  CircuitExchange();
  if (!status.ok()) return;

  if (rec.form == Formulation::kEcsim || rec.form == Formulation::kCclf) {
    // The implicit particle models' potential: timed boundaries are the only
    // boundary flag they take.
    const auto potentialSolve = [&] {
      if (rn.hasTimedBoundaries)
        VectorSolveImpl<false, true, false>(rec);
      else
        VectorSolveImpl<false, false, false>(rec);
    };
    const bool scalarFirst = rn.ecsimFullInit, diagnostic = rn.plasmaDiagnostic;
    if (rec.form == Formulation::kCclf) {
      potentialSolve();
    } else {
      if (scalarFirst && !diagnostic) potentialSolve();
      if (status.ok()) VectorSolveImpl<false, false, false>(efieldConfig);
      if (status.ok() && !scalarFirst && !diagnostic) potentialSolve();
    }
    forceFirstPass = false;
    return;
  }
  // Surface boundaries hide timed ones; sheath surfaces override either.
  const bool surface = rn.surfDuravaBoundaries || rn.independentSurfDuravaBoundaries;
  const bool sheath = rn.picSheathModel;
  if (surface)
    sheath ? VectorSolveImpl<true, false, true>(rec) : VectorSolveImpl<true, false, false>(rec);
  else if (rn.hasTimedBoundaries)
    sheath ? VectorSolveImpl<false, true, true>(rec) : VectorSolveImpl<false, true, false>(rec);
  else
    sheath ? VectorSolveImpl<false, false, true>(rec) : VectorSolveImpl<false, false, false>(rec);
  // The surface currents enter from the second assembly on, whichever model
  // drives the steps and whether or not incident fields are built.
  forceFirstPass = false;
  if (rn.fullWave && status.ok()) FullWaveSolve();
}

}  // namespace tarrow
