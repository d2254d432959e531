#include "plasma/SurfaceTables.h"

#include <algorithm>
#include <cmath>

namespace tarrow {

std::vector<double> NodeMinEdges(const PicMesh& mesh) {
  const auto& xyz = mesh.meshNodeCoords;
  std::vector<double> shortest(xyz.size(), kNoEdge * kNoEdge);
  for (const auto& el : mesh.volumeElements) {
    if (el.size() < 2) continue;
    const std::size_t corners = el.size() - 1;  // body index last
    for (std::size_t a = 0; a < corners; ++a)
      for (std::size_t b = a + 1; b < corners; ++b) {
        const auto na = static_cast<std::size_t>(el[a]), nb = static_cast<std::size_t>(el[b]);
        if (na == nb || na >= xyz.size() || nb >= xyz.size()) continue;
        const double dx = xyz[na][0] - xyz[nb][0], dy = xyz[na][1] - xyz[nb][1], dz = xyz[na][2] - xyz[nb][2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        shortest[na] = std::min(shortest[na], d2);
        shortest[nb] = std::min(shortest[nb], d2);
      }
  }
  for (double& d : shortest) d = std::sqrt(d);
  return shortest;
}

double MinEdgeLength(std::span<const double> nodeMinEdges) {
  double s = kNoEdge;
  for (double d : nodeMinEdges) s = std::min(s, d);
  return s;
}

std::vector<std::vector<char>> OpenSurfaceElements(const BoundaryLists& lists, const PicMesh& mesh,
                                                   const std::vector<std::unordered_map<int, double>>& open,
                                                   std::size_t species, bool on) {
  const std::size_t ne = mesh.volumeElements.size();
  std::vector<std::vector<char>> out(species, std::vector<char>(ne, 0));
  if (!on) return out;
  for (std::size_t s = 0; s < species && s < open.size(); ++s)
    for (std::size_t v = 0; v < ne && v < lists.ofElement.size(); ++v)
      for (int b : lists.ofElement[v])
        if (open[s].count(mesh.boundaryElements[static_cast<std::size_t>(b)].back())) {
          out[s][v] = 1;
          break;
        }
  return out;
}

std::vector<OpenFaces> OpenSurfaceFaces(const BoundaryLists& lists, const PicDomain& d,
                                        const std::vector<std::unordered_map<int, double>>& open,
                                        std::size_t species) {
  std::vector<OpenFaces> out(species);
  for (std::size_t s = 0; s < species && s < open.size(); ++s) {
    if (open[s].empty()) continue;
    OpenFaces& o = out[s];
    o.on = true;
    o.first.assign(1, 0);
    for (int e : d.ownedElements) {
      const auto g = static_cast<std::size_t>(e);
      if (g < lists.ofElement.size())
        for (int f : lists.ofElement[g])
          if (const auto it = open[s].find(d.mesh.boundaryElements[static_cast<std::size_t>(f)].back());
              it != open[s].end()) {
            o.face.push_back(f);
            o.fraction.push_back(it->second);
          }
      o.first.push_back(static_cast<int>(o.face.size()));
    }
  }
  return out;
}

void OpenFaces::Areas(std::span<const double> boundaryAreas, std::vector<double>& area) const {
  const std::size_t owned = first.empty() ? 0 : first.size() - 1;
  area.assign(owned, 0.0);
  for (std::size_t k = 0; k < owned; ++k)
    for (auto i = static_cast<std::size_t>(first[k]); i < static_cast<std::size_t>(first[k + 1]); ++i)
      area[k] += boundaryAreas[static_cast<std::size_t>(face[i])] * fraction[i];
}

std::vector<char> SeyElements(const BoundaryLists& lists, std::size_t boundaryElements,
                              const std::unordered_map<int, int>& seyBoundaries) {
  std::vector<char> out(boundaryElements, 0);
  for (const auto& [n, model] : seyBoundaries) {
    if (n < 1 || static_cast<std::size_t>(n) > lists.elements.size()) continue;
    for (int b : lists.elements[static_cast<std::size_t>(n - 1)]) out[static_cast<std::size_t>(b)] = 1;
  }
  return out;
}

DragFaces BuildDragFaces(const PicDomain& dom, const std::vector<std::vector<int>>& rankElements,
                         const std::vector<char>& barrierBody, std::size_t species) {
  const FaceTables& t = dom.faces;
  const auto bars = [&](int e) {
    const int b = dom.BodyOf(e);
    return b >= 0 && static_cast<std::size_t>(b) < barrierBody.size() && barrierBody[static_cast<std::size_t>(b)];
  };
  DragFaces d;
  d.index.assign(t.faces.size(), -1);
  for (const std::vector<int>& elements : rankElements) {
    const std::size_t before = d.faces.size();
    for (int e : elements) {
      if (e < 0 || static_cast<std::size_t>(e) >= dom.elementBody.size() || bars(e)) continue;
      const auto records = t.FacesOf(e);
      for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].farElement < 0) continue;
        d.index[static_cast<std::size_t>(t.faceStart[static_cast<std::size_t>(e)]) + r] = static_cast<int>(d.faces.size());
        d.faces.push_back(records[r].nodes);
      }
    }
    d.counts.push_back(static_cast<int>(d.faces.size() - before));
  }
  d.tally.assign(species + 1, {});
  for (auto& xyz : d.tally)
    for (auto& c : xyz) c.assign(d.faces.size(), 0.0);
  return d;
}

std::vector<int> DenseSurfaceSlots(const std::unordered_map<int, int>& surfaceSlot, std::size_t boundaryElements) {
  std::vector<int> out(boundaryElements, -1);
  for (const auto& [b, e] : surfaceSlot)
    if (b >= 0 && static_cast<std::size_t>(b) < boundaryElements) out[static_cast<std::size_t>(b)] = e;
  return out;
}

}  // namespace tarrow
