// What the result writers read, as views of their owners' members. A null or
// empty view is a quantity whose owner does not fill it yet: the writers then
// write zeros of the right length and still create every dataset and column.
#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include "linalg/ParVector.h"

namespace tarrow::driver {

using Rows = std::vector<std::vector<int>>;
using NodeVector = parvector<double>;
using NodeVectors = std::vector<parvector<double>>;

struct ResultSource {
  // Mesh (every rank holds the whole tables).
  const std::vector<std::array<double, 3>>* coords = nullptr;
  const Rows* volumeElements = nullptr;    // node numbers, body index last
  const Rows* boundaryElements = nullptr;  // node numbers, boundary index last
  const std::vector<double>* elementVolumes = nullptr;
  const Rows* bodyTable = nullptr;  // per body: entry 1 is its material
  const std::unordered_map<int, int>* nodeLastElement = nullptr;

  // Field solver: serial writers read the full-length copies (fullValues) on
  // the control rank, per-rank writers the rank's own slots.
  double time = 0.0, dt = 0.0, steadyTime = 0.0;
  const NodeVector* potential = nullptr;
  std::array<const NodeVector*, 3> eField{}, bField{};
  const NodeVector* sigma = nullptr;
  const NodeVector* arcMarker = nullptr;
  const NodeVector* laplacian = nullptr;  // fourth vector of the gradient recovery
  const NodeVector* barometric = nullptr;
  const NodeVector* nonlinear = nullptr;

  // Transport: charge density per volume element, doses and LET per node.
  const std::vector<double>* duravaDens = nullptr;
  const std::vector<double>* ionDose = nullptr;
  const std::vector<double>* nIonDose = nullptr;
  const std::vector<double>* let = nullptr;
  const std::array<std::vector<std::vector<double>>, 3>* fluxTables = nullptr;

  // Particle-in-cell node moments: sets 0 .. S, set s + 1 belongs to species s.
  int speciesCount = 0;
  const NodeVectors* picDensity = nullptr;
  const NodeVectors* picMomentumX = nullptr;
  const NodeVectors* picMomentumY = nullptr;
  const NodeVectors* picMomentumZ = nullptr;
  const NodeVectors* picTemperature = nullptr;  // joules
  const NodeVector* picDurava = nullptr;
  const NodeVectors* wakeDensities = nullptr;

  // Field-solver partition.
  const Rows* rankElements = nullptr;  // per world rank
  const std::vector<int>* ownerRank = nullptr;  // by node, -1 unowned
  const init_parvector* nodeLayout = nullptr;  // layout 0
  int myRank = 0;

  // Case switches.
  bool transportOn = false;
  bool particleFluxOn = false;
  bool mappedBFields = false;
  bool minimalFileWriting = false;
  bool fluidRfModelling = false;
  bool picBarometric = false;
  bool picNonlinear = false;
  int deflate = 0;

  std::size_t NodeCount() const { return coords ? coords->size() : 0; }
  double OutputTime() const { return fluidRfModelling ? steadyTime : time; }
};

}  // namespace tarrow::driver
