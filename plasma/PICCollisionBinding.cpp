#include "plasma/PICCollisionBinding.h"

#include <cstdint>

#include "core/Globals.h"
#include "plasma/CollisionPass.h"
#include "plasma/Creation.h"
#include "plasma/PIC.h"
#include "plasma/PICDrawsBinding.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

// Products as pairs of Maxwellian macro-particles in the incident's element,
// keyed by their incident and their place among its products.
class StoreProducts final : public IncidentProducts {
 public:
  StoreProducts(CreationContext& c, const std::vector<int>& rateElements) : c_(c), rateElements_(rateElements) {}

  void ForIncident(std::uint64_t incidentKey) override {
    serial_ = kSerialBase + static_cast<std::int64_t>(incidentKey & kIncidentMask) * kPerIncident;
  }

  void Create(const ProductRequest& r) override {
    const int g = rateElements_[static_cast<std::size_t>(r.position)];
    MacroRequest m;
    m.localElement = c_.domain.ownedPosition[static_cast<std::size_t>(g)];
    m.durava = r.charge;
    m.mass = r.mass;
    m.weight = r.weight;
    m.energy = r.thermalEnergy;
    m.env = r.species;
    m.count = r.count;
    // Creation keys apart from the refresh's (small serials).
    m.keySerial = serial_;
    serial_ += r.count / 2;
    MacroAdd(c_, m);
  }

 private:
  // 2^40 incidents' worth of serials above 2^50, 64 pairs each.
  static constexpr std::int64_t kSerialBase = std::int64_t{1} << 50, kPerIncident = 64;
  static constexpr std::uint64_t kIncidentMask = (std::uint64_t{1} << 40) - 1;
  CreationContext& c_;
  const std::vector<int>& rateElements_;
  std::int64_t serial_ = kSerialBase;
};

}  // namespace

RunStatus PicCollisionStage(ReadNew& rn, const ContinuumView& cv, const std::vector<int>& elementPosition,
                            std::uint64_t stage) {
  PIC& pic = rn.pic;
  Rates& r = rn.rates;
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::size_t P = pic.picSpecies.size();
  if (rn.picParticleScatter) {
    if (!pic.domain) return {};  // no population yet: no particle to collide
    PicDraws draws(rn);
    CreationContext c{*pic.domain, pic.store, *draws.source, pic.refresh.injectionNumber};
    c.step = pic.picStep;
    // Each stage keys its own draws and products (the driver's first-step
    // stage and the first pass's come before the same pass), by particle.
    StoreProducts products(c, rn.rankElements[me]);
    // A product's element is the incident's: it must be a particle element here too.
    for (std::size_t k = 0; k < rn.rankElements[me].size(); ++k) {
      const int g = rn.rankElements[me][k];
      if (pic.domain->ownedPosition[static_cast<std::size_t>(g)] < 0)
        return RunStatus::Failed("collision pass: element " + std::to_string(g) + " of rank " +
                                 std::to_string(kMyRank) + " is a field element but not a particle element here");
    }
    return ParticleCollisionPass(cv.base, pic.store, elementPosition, stage, *draws.source, products, r);
  }
  if (rn.nodalRates) {
    const std::size_t nodes = rn.rankNodes[me].size();
    for (std::size_t k = 0; k < nodes; ++k) ContinuumParticles(cv, Placement::kNode, static_cast<int>(k), P, r);
  } else {
    const std::size_t elements = rn.rankElements[me].size();
    for (std::size_t k = 0; k < elements; ++k) ContinuumParticles(cv, Placement::kElement, static_cast<int>(k), P, r);
  }
  return {};
}

}  // namespace tarrow
