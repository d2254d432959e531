// The root object's side of the circuit and surface coupling.
#include <string>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/ImportBinding.h"
#include "fem/ParticleHandoff.h"
#include "root/ReadNew.h"

namespace tarrow {

// Binds the root object's mesh data and circuit definitions, with this object's potential, field
// and sigma, to the circuit sums. The results land in two vectors of the root object, where
// CircuitExchange leaves them for the circuit model.
void FemAll::UpdateBoundaryCurrents() {
  ReadNew& rn = Root();
  // Indexed by boundary number over every boundary of the mesh.
  const CircuitCurrentInputs in{rn,
                                kMyRank,
                                rn.rankBoundaries[static_cast<std::size_t>(kMyRank)],
                                rn.boundaryElements,
                                rn.boundaryNormals,
                                rn.boundaryAreas,
                                rn.boundaryKinds,
                                rn.circuitBoundaryIndex,
                                rn.circuitDefinitions,
                                rn.maxBoundaryIndex + 1,
                                potential,
                                eField,
                                sigma,
                                MeshBuild(rn)};
  tarrow::UpdateBoundaryCurrents(circuitTable, in, rn.circuitBoundaryCurrents, rn.circuitBoundaryPotentials);
}

void FemAll::CircuitExchange() {
  ReadNew& rn = Root();
  if (!rn.circuitModel || !status.ok()) return;
  if (!rn.circuitBoundary) {
    status.Fail("The circuit coupling is not bound (durava.call line " + std::to_string(rn.circuitLine.number) +
                ": \"" + rn.circuitLine.text + "\"): its boundaries have no values to solve with");
    return;
  }
  // The sums come first because the circuit call receives the root object that holds them.
  UpdateBoundaryCurrents();
  status.Take(rn.circuitBoundary(rn, time, dt));
}

void FemAll::CleanLapentaFirst() {
  const ReadNew& rn = Root();
  for (auto& c : eField) rn.SendRecv(c);
}

// Solves first, then applies the recovered field. Unlike CleanLeapFrog, which passes false twice,
// it hands on ecsimFullInit and moverFieldSet.
void FemAll::CleanLapentaSecond() {
  ReadNew& rn = Root();
  GradPhiSolveImpl<true>();
  ApplyRecoveredField(*this, rn, kMyRank, rn.ecsimFullInit, moverFieldSet);
}

void FemAll::CleanLeapFrog() {
  ReadNew& rn = Root();
  GradPhiSolveImpl<true>();
  ApplyRecoveredField(*this, rn, kMyRank, false, false);
}

void FemAll::CleanPICFields() {
  ReadNew& rn = Root();
  // An imported field or a wave source counts as incident; only then is the force built, and it
  // must be built before the hand-off that gets the same flag.
  const bool incident = rn.fieldImportOn || rn.emWaveSource;
  if (incident) BuildForce();
  HandOffParticleFields(*this, rn, kMyRank, incident, rn.mappedBFields);
}

}  // namespace tarrow
