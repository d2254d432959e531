// The charge that absorbing walls take from the particles ("ParticlePIC"):
// each rank collects it per element behind the faces its particles hit; the
// field's element layout holds the run's sum for the solve's right-hand side.
#pragma once

#include <span>
#include <vector>

#include "linalg/ParVector.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow {

// Per element, the slot of the element layout that holds it here (own or
// ghost; rank -1 when this rank keeps no copy). Built once per mesh set-up.
struct WallChargeSlots {
  std::vector<int> slotRank, slotPos;
  std::vector<double> sent;  // reused between sub-steps
};
WallChargeSlots BuildWallChargeSlots(const init_parvector& elementLayout, std::size_t elements);

// Every rank's collected charge densities (C/m^3, indexed by element) are
// summed in rank order and added to `total` at every copy of their element
// (`before` takes total's values first); `collected` is zeroed. Collective
// over `comm`; a rank with nothing collected still takes part.
void CollectWallCharge(WallChargeSlots& slots, std::span<double> collected, parvector<double>& total,
                       parvector<double>& before, WMPI_Handle comm);

}  // namespace tarrow
