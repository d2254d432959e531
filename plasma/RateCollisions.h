// The collision record of one incident and one process, its two builders,
// and the Monte-Carlo collision of one macro-particle. The kernels read a
// small view filled by the binding (or a test), never the root object.
#pragma once

#include <array>
#include <vector>

#include "plasma/Directions.h"
#include "plasma/ParticleStore.h"
#include "plasma/Rates.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

// One incident/process pairing. Product slots: particle slots 1..6 from the
// pairs 0, 2, ..., 10, fluid slots 1..5 from the pairs 1, 3, ..., 9.
struct ScatterBasics {
  std::array<int, 5> fluidProducts{}, fluidCounts{};
  std::array<int, 6> picProducts{}, picCounts{};
  double threshold = 0.0;  // eV
  bool elastic = false;
  int partner = 0;
  int fluidPartnerIndex = -1;
  double partnerMass = 0.0, partnerDensity = 0.0, partnerEnergy = 0.0;  // kg, m^-3, eV
  std::array<double, 3> partnerVelocity{}, velocity{};
  int speciesCode = 1;  // 1 an electron species, else 2
  double mass = 0.0, density = 0.0, particleStep = 0.0, meanEnergy = 0.0, probability = 0.0;
  double transferFactor = 0.0, massRatio = 0.0, rate = 0.0, speed = 0.0, rateLimit = 0.0;
  bool collides = false;
};

// Per-species moments at index species + 1, on this rank's slot of a layout.
struct SpeciesMoments {
  const std::vector<parvector<double>>* density = nullptr;      // m^-3
  const std::vector<parvector<double>>* temperature = nullptr;  // J
  std::array<const std::vector<parvector<double>>*, 3> momentum{};
  double Density(int s, int at, int rank) const { return Value(density, s, at, rank); }
  double Temperature(int s, int at, int rank) const { return Value(temperature, s, at, rank); }
  double Momentum(int axis, int s, int at, int rank) const {
    return Value(momentum[static_cast<std::size_t>(axis)], s, at, rank);
  }
  static double Value(const std::vector<parvector<double>>* a, int s, int at, int rank) {
    return a ? (*a)[static_cast<std::size_t>(s + 1)].slots[static_cast<std::size_t>(rank)][static_cast<std::size_t>(at)]
             : 0.0;
  }
};

// A node of an element: its owner, its slot in the owner's part of the node
// layout, and the number of volume elements around it.
struct ElementNode {
  int owner = 0, slot = 0;
  double elementCount = 1.0;
};

struct CollisionView {
  const Rates& rates;
  const std::vector<SMAX>& species;
  const std::vector<double>& fluidMass;  // kg, per fluid species
  SpeciesMoments element;
  const std::vector<double>& elementVolumes;  // per global element
  const std::vector<int>& ownedElements;      // element position -> global element
  // Per element position, its nodes (fluid products are spread over them).
  const std::vector<std::vector<ElementNode>>* elementNodes = nullptr;
  int rank = 0;
  double particleStep = 0.0;
  double maxwellMean = 1.0;
  double isotropy = -1.0;  // "PIC_Isotropy"; -1 unset
  double fieldTime = 0.0;
  bool ratePreprocess = false;
  bool ecsimModel = false;
};

// A request for product macro-particles (MacroAdd makes count / 2 pairs).
struct ProductRequest {
  int position = 0, species = 0, count = 0;
  double charge = 0.0, mass = 0.0, weight = 0.0, thermalEnergy = 0.0;  // C, kg, -, J
};

class ProductSink {
 public:
  virtual ~ProductSink() = default;
  virtual void Create(const ProductRequest& r) = 0;
};

// Mass and species code of a particle species' physical particle.
double SpeciesMass(const SMAX& s);

// The record for one macro-particle and one process; one draw decides
// whether the process fires.
ScatterBasics ProcInit(const CollisionView& v, const ParticleStore& store, std::size_t particle, int species,
                       int position, double energy, double speed, int process, DrawSource& draws);
// The record for a species in an element, with its Maxwellian rate coefficient
// taken at the species' temperature.
ScatterBasics ProcInitElem(const CollisionView& v, int species, int position, int process, int partnerCode);

// One Monte-Carlo collision step of a macro-particle: at most one process
// fires; the velocity, the alive flag, the products and `out`'s containers
// change. The particle store may grow through `products`.
void ParticleBased(const CollisionView& v, ParticleStore& store, std::size_t particle, int species, int position,
                   double energy, double speed, DrawSource& draws, ProductSink& products, Rates& out);

}  // namespace tarrow
