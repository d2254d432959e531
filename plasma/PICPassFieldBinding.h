// The field hooks of the implicit-response (ECSim with a background field)
// and the electromagnetic (CCLF, "PIC_Source") mover passes, bound to the
// root: what the pass's `fieldStep` and `faraday` hooks call, and the arrays
// the passes' FieldPassView points into. Every array named "local" has one
// slot per node of this rank's particle elements (pic.nodeLinks.localSlot);
// "owned" ones follow the owned positions of the field's node layout.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/RunStatus.h"
#include "plasma/Couplings.h"
#include "plasma/FieldPush.h"
#include "plasma/NodeMoments.h"

class ReadNew;

namespace tarrow {

struct PicFieldHookState {
  FieldPassView view;
  std::array<std::vector<double>, 3> B, Bold;  // local: the nodal magnetic field, two levels

  // Implicit: the deposit's couplings (stride per particle-owned position),
  // moved to the field's element owners and delivered along the rows.
  CouplingExchange exchange;
  RehomePlan rehome;
  std::vector<double> couplings;                       // sourceStride per particle-owned position
  std::size_t sourceStride = 0;
  std::vector<std::vector<double>> entryFrom, entryTo;  // per coupling entry, by position
  std::vector<double> fieldOwned;                      // stride per field-owned element

  // Electromagnetic: charges at the new and the start-of-move positions and
  // the flux divergence (local), the curl's divisor (owned: the lumped
  // volume of the sub-tetrahedra around the node over every rank), the last
  // curl (owned: nodeCurl); the charge the walls injected (local, owned).
  std::vector<double> charge, chargeOld, flux, injected;
  std::vector<double> curlVolume, fluxOwned, injectedOwned;
  std::array<std::vector<double>, 3> curlLocal, curl;
};

// Set-up of the implicit passes, after every initial population (partitions
// and node arrays fixed): the store carries the response matrix, the
// coupling exchange is shaped, the view's magnetic field holds the field
// solver's B. The returned view lives in rn.pic.fieldHooks; the pass takes
// it as PassView::field. Collective.
FieldPassView& PicImplicitSetUp(ReadNew& rn);

// The implicit pass's `fieldStep` hook: the deposit's density and current
// summed into nodeDuravaDensity and nodeCurrent at the field's owners (the
// previous density kept in nodeDuravaDensityOld), the couplings delivered
// into femAll.speciesMomentSets, the field step, and E, E old and B copied
// back to the local slots. Collective.
RunStatus PicImplicitFieldStep(ReadNew& rn, double dt);

// Set-up of ECSim without a background field, whose explicit pass deposits
// the scalar element matrix: the coupling exchange with one value per node
// pair, E and E old in the local slots. Returns the deposit's element-matrix
// buffer (kElementMatrixBlock per owned position), which lives in
// rn.pic.fieldHooks. Collective.
std::span<double> PicScalarImplicitSetUp(ReadNew& rn);

// Its `fieldStep` hook: density and current summed at the field's owners
// (the previous density kept in nodeDuravaDensityOld), the element matrix
// delivered into femAll.speciesMoments, the field step, E and E old back to
// the local slots. Collective.
RunStatus PicScalarImplicitFieldStep(ReadNew& rn, double dt);

// Set-up of the electromagnetic passes, after every initial population:
// the leapfrog deposit's arrays, the curl's divisor, B. Collective.
FieldPassView& PicLeapfrogSetUp(ReadNew& rn);

// The electromagnetic pass's `fieldStep` hook: with CCLF the old-position
// charge goes to nodeDuravaDensityOld and divEOld keeps divE; otherwise
// ("PIC_Source") nodeDuravaDensityOld keeps the previous node charges. The
// charges (no volume factor), current and flux divergence are summed at the
// field's owners; the field step runs FrogLoop before its solve; E, E old,
// B and B old come back to the local slots. Collective.
RunStatus PicLeapfrogFieldStep(ReadNew& rn, double dt);

// The Ampere half: B old := B, the weak nodal curl of B, E += dt (c^2 curl B -
// J / (eps0 V)) and divE -= dt flux / (eps0 V) on owned nodes, then the
// ghosts of E x, y, z and divE. Collective.
void FrogLoop(ReadNew& rn, double dt);

// The electromagnetic pass's `faraday` hook: the strong nodal curl of E, B -= dt
// curl on owned nodes, the ghosts of B x, y, z, B back to the local slots.
// Collective.
void PicFaraday(ReadNew& rn, double dt);

}  // namespace tarrow
