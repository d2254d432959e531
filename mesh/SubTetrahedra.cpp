// Division of volume elements into tetrahedra for the particle-in-cell charge
// scatter, and the barycentric weights of one such tetrahedron.
#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "mesh/LargeTables.h"
#include "mesh/MeshRecord.h"
#include "mesh/PointOps.h"
#include "mesh/ShapeTerms.h"

namespace {

using namespace point_ops;
using Split = std::array<int, 4>;  // local positions of vertices a, b, c, d

// Right-handed and tiling for standard-numbered elements; the hexahedron's
// faces are cut along 1-3, 5-7, 1-4, 2-5, 2-7 and 0-7, the wedge's along 0-5,
// 1-5 and 1-3.
constexpr Split kTetSplit[] = {{0, 1, 2, 3}};
constexpr Split kWedgeSplit[] = {{0, 5, 1, 2}, {3, 1, 5, 4}, {3, 5, 1, 0}};
constexpr Split kHexSplit[] = {{0, 7, 1, 3}, {4, 1, 7, 5}, {4, 7, 1, 0},
                               {1, 7, 2, 3}, {5, 2, 7, 6}, {5, 7, 2, 1}};

// Face k is opposite vertex k; the point order of its normal turns it away
// from that vertex in a right-handed record.
constexpr std::array<std::array<int, 3>, 4> kFaceNormalOrder{{{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}};
constexpr std::array<std::array<int, 3>, 4> kFaceAreaOrder{{{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}}};

bool Finite(const TE4SubStruct& r) {
  double sum = r.volumeTimes3;
  for (int k = 0; k < 4; ++k) sum += r.faceAreas[k] + r.faceNormals[k][0] + r.faceNormals[k][1] + r.faceNormals[k][2];
  return std::isfinite(sum);
}

// The record of one row, or false where it has no volume (a repeated or
// coplanar vertex): such a record can hold no particle, and its weights
// would divide by zero.
bool MakeRecord(const std::vector<Point>& coords, const std::vector<int>& element, const Split& row, TE4SubStruct& r) {
  std::array<Point, 4> p;
  for (int v = 0; v < 4; ++v) {
    r.vertexLocalIndices[v] = row[v];
    r.vertexNodes[v] = element[static_cast<std::size_t>(row[v])];
    p[v] = coords[static_cast<std::size_t>(r.vertexNodes[v])];
  }
  const Point ad = Sub(p[0], p[3]), bd = Sub(p[1], p[3]), cd = Sub(p[2], p[3]);
  const double triple = Dot(ad, Cross(bd, cd));
  r.volumeTimes3 = (std::fabs(triple) * 3.0) / 6.0;
  // A flat record keeps a rounding-sized volume, whose weights would be huge.
  const double longest = std::max({Dot(ad, ad), Dot(bd, bd), Dot(cd, cd)});
  if (shape_detail::SoundDet(triple, longest) == 0.0) return false;
  // A left-handed vertex order turns every normal inwards; the weights and
  // the curl want them outwards.
  const double sign = triple > 0.0 ? -1.0 : 1.0;  // (a-d).((b-d)x(c-d)) = -(b-a)x(c-a).(d-a)
  for (int k = 0; k < 4; ++k) {
    const auto& a = kFaceAreaOrder[k];
    r.faceAreas[k] = shape_detail::HeronArea(p[a[0]].data(), p[a[1]].data(), p[a[2]].data());
    const auto& o = kFaceNormalOrder[k];
    const Point n = UnitOrZero(AreaVector(p[o[0]], p[o[1]], p[o[2]]));
    for (int c = 0; c < 3; ++c) r.faceNormals[k][c] = sign * n[c];
  }
  for (int c = 0; c < 3; ++c) r.centroid[c] = (((0.0 + 0.25 * p[0][c]) + 0.25 * p[1][c]) + 0.25 * p[2][c]) + 0.25 * p[3][c];
  return Finite(r);
}

// The split rows of an element by its node count; none for other kinds.
std::span<const Split> RowsOf(const std::array<int, 3>& kinds, const std::vector<int>& element) {
  const int m = static_cast<int>(element.size()) - 1;
  if (m == kinds[0]) return kTetSplit;
  if (m == kinds[1]) return kWedgeSplit;
  if (m == kinds[2]) return kHexSplit;
  return {};
}

// Room for n entries. The old block goes first, so a table that grows after
// a mesh motion never holds both.
template <class T>
void ReserveAfresh(std::vector<T>& table, std::size_t n) {
  if (table.capacity() >= n) return;
  std::vector<T>().swap(table);
  table.reserve(n);
  large_tables::PreferHugePages(table.data(), n * sizeof(T));
}

}  // namespace

void SubTetTable::Start(std::size_t lists, std::size_t records) {
  clear();
  ReserveAfresh(begin_, lists + 1);
  ReserveAfresh(entries_, records);
  open();
}

std::size_t FillSubTetTable(const std::vector<std::array<double, 3>>& coords,
                            const std::vector<std::vector<int>>& volumeElements, const std::vector<int>& elements,
                            SubTetTable& table, std::array<int, 3> nodeCounts) {
  const std::size_t n = elements.size();
  std::size_t most = 0;
  for (int e : elements) most += RowsOf(nodeCounts, volumeElements[static_cast<std::size_t>(e)]).size();
  table.Start(n, most);
  std::size_t without = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<int>& E = volumeElements[static_cast<std::size_t>(elements[i])];
    const std::size_t before = table.entryCount();
    for (const Split& row : RowsOf(nodeCounts, E)) {
      TE4SubStruct r;
      if (MakeRecord(coords, E, row, r)) table.Append(r);
    }
    if (table.entryCount() == before) ++without;
    table.EndList();
  }
  return without;
}

std::size_t FillSubTetLists(const std::vector<int>& elements, MeshRecord& mesh) {
  const std::size_t n = elements.size();
  const std::size_t without = FillSubTetTable(mesh.meshNodeCoords, mesh.volumeElements, elements, mesh.subTetLists,
                                              {mesh.tetNodes, mesh.wedgeNodes, mesh.hexNodes});
  if (without > 0)
    *kGCout << "TE4Divisions: " << without << " of " << n
            << " particle-in-cell elements have no sub-tetrahedra (unsupported kind or no volume);"
               " charge in them is not deposited"
            << std::endl;
  return without;
}

std::vector<double> TE4SubStruct::Values(std::vector<double> P) const {
  std::vector<double> w(4);
  Weights(P.data(), w.data());
  return w;
}

std::vector<double> TE4SubStruct::GradValues(std::vector<double>, int k) const {
  std::vector<double> g(4);
  for (int i = 0; i < 3; ++i) g[i] = (-(faceNormals[i][k]) * faceAreas[i]) / volumeTimes3;
  g[3] = ((-g[0]) - g[1]) - g[2];
  return g;
}
