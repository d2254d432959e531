/*
 * Builds lookup tables over a mesh of tetrahedra, wedges and hexahedra: the outward planes and
 * triangulated faces of an element with what lies beyond them, and the boundary elements grouped
 * by boundary index and by parent. A row of volumeElements holds the node numbers and then the
 * body number, hence the many size() - 1. BuildFaceTables first pairs up faces shared by two
 * elements and then writes flat arrays with start offsets. MakePicDomain adds the ownership data
 * and calls it; BuildBoundaryLists stands apart.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "plasma/PicDomain.h"

namespace tarrow {

namespace {

using Face = std::array<int, 4>;  // local node positions, -1 after a triangle's third

// Face f of a tetrahedron is the one opposite node f, so the order of the rows carries meaning.
constexpr Face kTetFaces[] = {{1, 2, 3, -1}, {0, 2, 3, -1}, {0, 1, 3, -1}, {0, 1, 2, -1}};
// Four-node faces are listed around their edge, so that the diagonal from the first to the third
// node cuts them into two triangles.
constexpr Face kWedgeFaces[] = {{0, 1, 2, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
constexpr Face kHexFaces[] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

std::span<const Face> FacesOfKind(std::size_t nodes) {
  switch (nodes) {
    case 4: return kTetFaces;
    case 6: return kWedgeFaces;
    case 8: return kHexFaces;
    // Other node counts get no faces and no planes. An empty row lands here too, because its
    // size() - 1 wraps to the largest size_t.
    default: return {};
  }
}

using P3 = std::array<double, 3>;

P3 Sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 Cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A face of some element, by its sorted node numbers; faces with equal keys
// are the two sides of one interior face.
struct FaceKey {
  Face sorted;
  int element, face;
  bool operator<(const FaceKey& o) const {
    // Ties go to the lower element and then the lower face, which makes the sorted order the same
    // on every run.
    return sorted != o.sorted ? sorted < o.sorted : (element != o.element ? element < o.element : face < o.face);
  }
};

}  // namespace

FaceTables BuildFaceTables(const PicMesh& mesh, const std::vector<char>& barrierBody) {
  const auto& elements = mesh.volumeElements;
  const auto& xyz = mesh.meshNodeCoords;
  const std::size_t ne = elements.size();
  // The range check comes before a node number is used as an index into the coordinates.
  const auto node = [&](std::size_t e, int local) {
    const int g = elements[e][static_cast<std::size_t>(local)];
    if (g < 0 || static_cast<std::size_t>(g) >= xyz.size())
      throw std::invalid_argument("volume element " + std::to_string(e) + " names node " + std::to_string(g) +
                                  ", which the mesh does not have");
    return g;
  };

  // Neighbours across every face, by sorting the faces of all elements.
  std::vector<FaceKey> keys;
  keys.reserve(ne * 4);
  for (std::size_t e = 0; e < ne; ++e) {
    const auto kinds = FacesOfKind(elements[e].size() - 1);
    for (std::size_t f = 0; f < kinds.size(); ++f) {
      // Unused slots stay -1 and sort to the front, so a triangle cannot match a four-node face.
      // Nodes 7, 2, 5 give the key -1, 2, 5, 7.
      Face s{-1, -1, -1, -1};
      for (int k = 0; k < 4; ++k)
        if (kinds[f][static_cast<std::size_t>(k)] >= 0)
          s[static_cast<std::size_t>(k)] = node(e, kinds[f][static_cast<std::size_t>(k)]);
      std::sort(s.begin(), s.end());
      keys.push_back({s, static_cast<int>(e), static_cast<int>(f)});
    }
  }
  std::sort(keys.begin(), keys.end());
  // Offsets of the elements' faces in the across array: a tetrahedron followed by a wedge gives 0,
  // 4, 9.
  std::vector<int> faceBase(ne + 1, 0);
  for (std::size_t e = 0; e < ne; ++e)
    faceBase[e + 1] = faceBase[e] + static_cast<int>(FacesOfKind(elements[e].size() - 1).size());
  std::vector<int> across(static_cast<std::size_t>(faceBase[ne]), -1);
  // Sorting has put the two sides of a shared face next to each other, so comparing neighbours is
  // enough. A match is written in both directions; a face with no partner keeps -1.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (keys[i].sorted != keys[i + 1].sorted) continue;
    across[static_cast<std::size_t>(faceBase[static_cast<std::size_t>(keys[i].element)] + keys[i].face)] =
        keys[i + 1].element;
    across[static_cast<std::size_t>(faceBase[static_cast<std::size_t>(keys[i + 1].element)] + keys[i + 1].face)] =
        keys[i].element;
  }

  // The boundary elements of each parent.
  std::vector<std::vector<int>> boundaryOf(ne);
  // Grouping by parent keeps the later search for a face's boundary element down to the few that
  // belong to that element. Parents outside the mesh are left out.
  for (std::size_t b = 0; b < mesh.boundaryParents.size() && b < mesh.boundaryElements.size(); ++b) {
    const int p = mesh.boundaryParents[b];
    if (p >= 0 && static_cast<std::size_t>(p) < ne) boundaryOf[static_cast<std::size_t>(p)].push_back(static_cast<int>(b));
  }
  // A body number that the barrier list does not cover counts as not barred.
  const auto bodyBars = [&](std::size_t e) {
    const int body = elements[e].back();
    return body >= 0 && static_cast<std::size_t>(body) < barrierBody.size() && barrierBody[static_cast<std::size_t>(body)];
  };

  FaceTables t;
  // The records of element e run from start[e] up to, but not including, start[e + 1].
  t.faceStart.assign(ne + 1, 0);
  t.planeStart.assign(ne + 1, 0);
  t.faces.reserve(ne * 4);
  t.planes.reserve(ne * 4);
  for (std::size_t e = 0; e < ne; ++e) {
    const auto kinds = FacesOfKind(elements[e].size() - 1);
    P3 centre{0, 0, 0};
    const double corners = static_cast<double>(elements[e].size() - 1);
    for (std::size_t k = 0; k + 1 < elements[e].size(); ++k)
      for (std::size_t d = 0; d < 3; ++d) centre[d] += xyz[static_cast<std::size_t>(node(e, static_cast<int>(k)))][d] / corners;
    for (std::size_t f = 0; f < kinds.size(); ++f) {
      const Face& lf = kinds[f];
      const int count = lf[3] < 0 ? 3 : 4;
      int g[4] = {-1, -1, -1, -1};
      for (int k = 0; k < count; ++k) g[k] = node(e, lf[static_cast<std::size_t>(k)]);
      // Outward by the element's centre, whatever the order of its nodes.
      const P3& a = xyz[static_cast<std::size_t>(g[0])];
      P3 n = Cross(Sub(xyz[static_cast<std::size_t>(g[1])], a), Sub(xyz[static_cast<std::size_t>(g[2])], a));
      // The vector from the face to the centre points inward, so a positive product means that the
      // normal does too. A face at z = 0 with normal +z and a centre at z = 0.25 is turned to -z.
      const bool flip = Dot(n, Sub(centre, a)) > 0.0;
      if (flip) n = {-n[0], -n[1], -n[2]};
      // The normal is not scaled to unit length. For a four-node face the plane is the one through
      // its first three nodes.
      t.planes.push_back({n, a});

      const int nb = across[static_cast<std::size_t>(faceBase[e]) + f];
      int boundary = -1;
      // Boundary elements are looked up just for faces with no element on the other side.
      if (nb < 0) {
        for (int b : boundaryOf[e]) {
          const auto& be = mesh.boundaryElements[static_cast<std::size_t>(b)];
          // The last entry of a boundary element is its boundary index, so the loop stops before
          // it, and an element without nodes must not match.
          bool all = be.size() > 1;
          for (std::size_t k = 0; k + 1 < be.size() && all; ++k) all = std::find(g, g + count, be[k]) != g + count;
          if (all) {
            boundary = b;
            break;
          }
        }
      }
      // Writes one triangle. A flipped face has two nodes swapped so that the winding agrees with
      // the outward normal. What lies beyond goes into one of three fields: an open neighbour, a
      // neighbour in a barred body, or the boundary element, which is -1 if none was found.
      const auto record = [&](int i0, int i1, int i2) {
        FaceRecord r;
        r.nodes = flip ? std::array<int, 3>{g[i0], g[i2], g[i1]} : std::array<int, 3>{g[i0], g[i1], g[i2]};
        if (nb >= 0 && !bodyBars(static_cast<std::size_t>(nb))) {
          r.neighbour = nb;
        } else if (nb >= 0) {
          r.farElement = nb;
        } else {
          r.boundaryElement = boundary;
        }
        t.faces.push_back(r);
      };
      record(0, 1, 2);
      // A four-node face adds a second triangle but no second plane, so a hexahedron has 12
      // records and 6 planes. That is why the two arrays need separate offsets.
      if (count == 4) record(0, 2, 3);
    }
    t.faceStart[e + 1] = static_cast<int>(t.faces.size());
    t.planeStart[e + 1] = static_cast<int>(t.planes.size());
  }
  t.fourEach = t.faces.size() == 4 * ne && t.planes.size() == 4 * ne;
  // When this holds, the records and planes of element e both begin at 4 * e, so they can be
  // indexed without the start arrays.
  for (std::size_t e = 0; e < ne && t.fourEach; ++e)
    t.fourEach = t.faceStart[e] == static_cast<int>(4 * e) && t.planeStart[e] == static_cast<int>(4 * e);
  return t;
}

BoundaryLists BuildBoundaryLists(const PicMesh& mesh, const std::vector<double>& boundaryAreas) {
  BoundaryLists l;
  // Starting at -1 gives zero lists for a mesh without boundary elements. The lists are sized by
  // the highest index: indices 0 and 3 give four lists, two of them empty.
  int last = -1;
  for (const auto& b : mesh.boundaryElements)
    if (!b.empty()) last = std::max(last, b.back());
  const auto count = static_cast<std::size_t>(last + 1);
  l.parents.resize(count);
  l.elements.resize(count);
  l.areas.resize(count);
  l.ofElement.resize(mesh.volumeElements.size());
  for (std::size_t i = 0; i < mesh.boundaryElements.size(); ++i) {
    const auto& b = mesh.boundaryElements[i];
    if (b.size() != 4 && b.size() != 5) continue;  // a triangle or a quadrilateral, boundary index last
    if (b.back() < 0) continue;
    const auto s = static_cast<std::size_t>(b.back());
    // A missing area counts as 0 and a missing parent as -1. The entry is still stored, so that
    // parents, elements and areas stay in step, position by position.
    const double area = i < boundaryAreas.size() ? boundaryAreas[i] : 0.0;
    const int parent = i < mesh.boundaryParents.size() ? mesh.boundaryParents[i] : -1;
    l.areaTotal += area;
    l.parents[s].push_back(parent);
    l.elements[s].push_back(static_cast<int>(i));
    l.areas[s].push_back(area);
    if (parent >= 0 && static_cast<std::size_t>(parent) < l.ofElement.size())
      l.ofElement[static_cast<std::size_t>(parent)].push_back(static_cast<int>(i));
  }
  return l;
}

PicDomain MakePicDomain(const PicMesh& mesh, std::vector<int> elementRank, int rank,
                        const std::vector<char>& barrierBody, const std::vector<int>* ownedOrder) {
  PicDomain d{mesh, rank, std::move(elementRank), {}, {}, {}, {}, nullptr, {}, {}};
  const std::size_t ne = mesh.volumeElements.size();
  // A rank list shorter than the mesh is filled up with -1, which marks elements without a rank.
  d.elementRank.resize(ne, -1);
  if (ownedOrder) {
    // A given order replaces the scan by rank and is taken as it stands, so its element numbers
    // must lie within the mesh.
    d.ownedElements = *ownedOrder;
  } else {
    for (std::size_t e = 0; e < ne; ++e)
      if (d.elementRank[e] == rank) d.ownedElements.push_back(static_cast<int>(e));
  }
  // The inverse of ownedElements, with -1 for elements not in it: with owned elements 4 and 7,
  // entry 7 holds 1.
  d.ownedPosition.assign(ne, -1);
  for (std::size_t k = 0; k < d.ownedElements.size(); ++k)
    d.ownedPosition[static_cast<std::size_t>(d.ownedElements[k])] = static_cast<int>(k);
  d.elementBody.resize(ne);
  for (std::size_t e = 0; e < ne; ++e) d.elementBody[e] = mesh.volumeElements[e].empty() ? -1 : mesh.volumeElements[e].back();
  d.faces = BuildFaceTables(mesh, barrierBody);
  return d;
}

}  // namespace tarrow
