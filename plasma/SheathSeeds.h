// The sheath part of the particle set-up: whether the one-dimensional sheath
// models can run, the nodes of the sheath surfaces, and one model seed per
// sheath face whose parent element this rank owns. The models themselves
// (their species and first state) belong to the sheath model, reached
// through SheathModelMaker.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "plasma/PicDomain.h"

namespace tarrow {

// Per 0-based boundary: whether it is a sheath surface, its model mode
// (0 fluid, otherwise kinetic) and cell count.
struct SheathSurface {
  bool on = false;
  int mode = 0;
  int cells = 1;
};

struct SheathInputs {
  bool sheathOn = false;
  bool bulkSheath = false;
  int electronEnvironment = -1, ionEnvironment = -1, fluidIonSpecies = -1;
  std::span<const SheathSurface> surfaces;              // per 0-based boundary
  std::span<const double> boundaryAreas;                // per boundary element, m^2
  std::span<const std::array<double, 3>> boundaryNormals;  // per boundary element
  std::span<const int> nodeOwner;                       // per mesh node, its owning rank
  std::span<const double> nodeMinEdge;                  // per mesh node, shortest edge at it, m (ghosts included)
};

// What a sheath model is made from.
struct SheathSeed {
  int face = -1;        // boundary element
  int element = -1;     // its parent volume element
  double domainLength = 1e12;  // m: the shortest edge at the face's nodes
  double area = 0.0;
  std::array<double, 3> normal{};
  int mode = 0;
  int interiorPoints = 0;  // cells - 1
  double cellSize = 0.0;   // domainLength / cells
  bool kinetic = false;
};

class SheathModelMaker {
 public:
  virtual ~SheathModelMaker() = default;
  // Builds model k (its species: those of "environmentsS.dat" when
  // `ownSpecies`, else the particle species) and its first state.
  virtual void Make(int k, const SheathSeed& seed, bool ownSpecies) = 0;
  // The bulk sheath's domain length of model k, after its first state.
  virtual void SetDomainLength(int k, double length) = 0;
};

struct SheathSetUp {
  bool on = false;
  bool ownSpecies = false;         // "environmentsS.dat" opened
  int fluidIons = -1;              // the fluid species giving the ions, -1 none
  std::vector<std::string> log;    // lines for the log, in order
  std::vector<int> sheathNodes;    // ascending
  std::vector<SheathSeed> seeds;   // model k = seeds[k]
  std::vector<int> sheathElement;  // per volume element, its model, -1 none
};

// `speciesFileOpens`: whether "environmentsS.dat" opens (asked only when
// there is no ion species). `reduce` sums a vector over the field-solver
// ranks in place (bulk sheath only).
SheathSetUp SheathSeeds(const PicDomain& d, const SheathInputs& in, const std::function<bool()>& speciesFileOpens,
                        const std::function<void(std::vector<double>&)>& reduce, SheathModelMaker& maker);

}  // namespace tarrow
