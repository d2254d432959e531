#include "plasma/SheathSeeds.h"

#include <algorithm>

namespace tarrow {

namespace {

const std::string kStars(37, '*');

void Framed(std::vector<std::string>& log, const std::string& text) {
  log.insert(log.end(), {"", kStars, text, kStars, ""});
}

// The 0-based boundary of boundary element record b (its last entry), -1 for
// a record that is no face.
int BoundaryOf(const std::vector<int>& b) { return b.size() == 4 || b.size() == 5 ? b.back() : -1; }

}  // namespace

SheathSetUp SheathSeeds(const PicDomain& d, const SheathInputs& in, const std::function<bool()>& speciesFileOpens,
                        const std::function<void(std::vector<double>&)>& reduce, SheathModelMaker& maker) {
  SheathSetUp out;
  const auto& bes = d.mesh.boundaryElements;
  out.sheathElement.assign(d.mesh.volumeElements.size(), -1);
  out.on = in.sheathOn;
  out.fluidIons = in.fluidIonSpecies;
  if (out.on && in.electronEnvironment < 0) {
    out.on = false;
    Framed(out.log, "Error: Sheath Model has no electrons");
  }
  if (in.sheathOn && in.ionEnvironment < 0 && in.fluidIonSpecies < 0) {
    out.on = false;
    Framed(out.log, "Error: Sheath Model has no ions");
  }
  int last = -1;
  for (const auto& b : bes)
    if (!b.empty()) last = std::max(last, b.back());
  if (last < 0) return out;
  const auto isSheath = [&](int s) {
    return s >= 0 && static_cast<std::size_t>(s) < in.surfaces.size() && in.surfaces[static_cast<std::size_t>(s)].on;
  };

  if (out.on) {
    if (in.ionEnvironment < 0) {
      out.ownSpecies = speciesFileOpens();
      out.log.insert(out.log.end(), {kStars, out.ownSpecies ? "Sheath Model Using environmentsS.dat"
                                                            : "Sheath Model Using PIC Environments", kStars});
    }
    for (const auto& b : bes)
      if (isSheath(BoundaryOf(b))) out.sheathNodes.insert(out.sheathNodes.end(), b.begin(), b.end() - 1);
    std::sort(out.sheathNodes.begin(), out.sheathNodes.end());
    out.sheathNodes.erase(std::unique(out.sheathNodes.begin(), out.sheathNodes.end()), out.sheathNodes.end());

    for (std::size_t i = 0; i < bes.size(); ++i) {
      const int s = BoundaryOf(bes[i]);
      const int p = i < d.mesh.boundaryParents.size() ? d.mesh.boundaryParents[i] : -1;
      if (!isSheath(s) || p < 0 || d.elementRank[static_cast<std::size_t>(p)] != d.rank) continue;
      const SheathSurface& surface = in.surfaces[static_cast<std::size_t>(s)];
      SheathSeed seed;
      seed.face = static_cast<int>(i);
      seed.element = p;
      // Every node of the face, ghosts included: a face none of whose nodes
      // this rank owns would otherwise keep 1e12 m.
      for (auto it = bes[i].begin(); it != bes[i].end() - 1; ++it)
        seed.domainLength = std::min(seed.domainLength, in.nodeMinEdge[static_cast<std::size_t>(*it)]);
      seed.area = in.boundaryAreas[i];
      seed.normal = in.boundaryNormals[i];
      seed.mode = surface.mode;
      seed.interiorPoints = surface.cells - 1;
      seed.cellSize = seed.domainLength / surface.cells;
      seed.kinetic = surface.mode != 0;
      const int k = static_cast<int>(out.seeds.size());
      out.sheathElement[static_cast<std::size_t>(p)] = k;
      out.seeds.push_back(seed);
      maker.Make(k, seed, out.ownSpecies);
    }
  }

  if (in.bulkSheath) {
    // The mean shortest edge over the nodes of each boundary's faces (a node
    // counted once per face), over all ranks; the cell size stays.
    const auto B = static_cast<std::size_t>(last + 1);
    std::vector<double> count(B, 0.0), sum(B, 0.0);
    for (const auto& b : bes) {
      const int s = BoundaryOf(b);
      if (s < 0) continue;
      for (auto it = b.begin(); it != b.end() - 1; ++it)
        if (in.nodeOwner[static_cast<std::size_t>(*it)] == d.rank) {
          count[static_cast<std::size_t>(s)] += 1.0;
          sum[static_cast<std::size_t>(s)] += in.nodeMinEdge[static_cast<std::size_t>(*it)];
        }
    }
    reduce(sum);
    reduce(count);
    for (std::size_t k = 0; k < out.seeds.size(); ++k) {
      const auto s = static_cast<std::size_t>(BoundaryOf(bes[static_cast<std::size_t>(out.seeds[k].face)]));
      if (count[s] > 0.0) {
        out.seeds[k].domainLength = sum[s] / count[s];
        maker.SetDomainLength(static_cast<int>(k), out.seeds[k].domainLength);
      }
    }
  }
  return out;
}

}  // namespace tarrow
