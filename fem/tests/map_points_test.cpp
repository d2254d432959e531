// The point mapping of an imported field shared out over the ranks: each
// node mapped by one rank, every rank ending with the rows of the mapping in
// one process, and the rules of the mapping itself (box edges inside, ties to
// the lower row, the coordinate along the axis ignored).
#include <gtest/gtest.h>

#include <random>

#include "core/Globals.h"
#include "fem/FieldImport.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace {

FieldImport Points(int axis, const std::vector<std::array<double, 3>>& points) {
  FieldImport f;
  f.component = axis;
  for (const auto& p : points) {
    f.pointX.push_back(p[0]);
    f.pointY.push_back(p[1]);
    f.pointZ.push_back(p[2]);
  }
  return f;
}

TEST(MapPointsOverRanks, RowsFollowTheRulesWhicheverRankMapsTheNode) {
  int size = 1, rank = 0;
  WMPI_Comm_size(WMPI_COMM_WORLD, &size);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  struct Row {
    const char* what;
    int axis;
    std::array<double, 3> node;
    int row;
  };
  // Corners of the square [0, 2]^2 in the plane across the axis, at
  // different heights along it.
  const Row rows[] = {
      {"on the box edge", 2, {2.0, 1.0, 7.0}, 1},    // as near to rows 1 and 3
      {"centre: four ties", 2, {1.0, 1.0, 0.0}, 0},
      {"along the axis", 2, {0.1, 1.9, -40.0}, 2},
      {"past the edge", 2, {2.0 + 1e-12, 1.0, 0.0}, -1},
      {"axis x: plane y, z", 0, {55.0, 1.9, 0.2}, 1},
      {"axis x: outside in z", 0, {0.0, 1.0, -0.5}, -1},
      {"axis y: plane x, z", 1, {0.2, -9.0, 1.8}, 2},
  };
  const std::vector<std::array<double, 3>> corners[3] = {
      {{5, 0, 0}, {-3, 2, 0}, {1, 0, 2}, {0, 2, 2}},   // axis x: (y, z)
      {{0, 5, 0}, {2, -3, 0}, {0, 1, 2}, {2, 0, 2}},   // axis y: (x, z)
      {{0, 0, 5}, {2, 0, -3}, {0, 2, 1}, {2, 2, 0}}};  // axis z: (x, y)
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<std::array<double, 3>> nodes;
    std::vector<int> expected;
    // Repeated so that the nodes of each case land on every rank.
    for (int k = 0; k < 3; ++k)
      for (const Row& r : rows)
        if (r.axis == axis) {
          nodes.push_back(r.node);
          expected.push_back(r.row);
        }
    FieldImport f = Points(axis, corners[axis]);
    f.MapPoints(nodes, 1, WMPI_COMM_WORLD);
    EXPECT_EQ(f.nodePoint, expected) << "axis " << axis;
    for (std::size_t n = 0; n < nodes.size(); ++n) EXPECT_EQ(f.nodeOwner[n], static_cast<int>(n) % size);
  }
}

TEST(MapPointsOverRanks, EveryRankHoldsTheRowsOfTheMappingInOneProcess) {
  std::mt19937 draw(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::array<double, 3>> points(200), nodes(3001);
  for (auto& p : points) p = {unit(draw), unit(draw), unit(draw)};
  for (auto& n : nodes) n = {1.2 * unit(draw), 1.2 * unit(draw), unit(draw)};
  for (int axis = 0; axis < 3; ++axis) {
    FieldImport one = Points(axis, points), shared = Points(axis, points);
    one.MapPoints(nodes, 4);
    shared.MapPoints(nodes, 4, WMPI_COMM_WORLD);
    EXPECT_EQ(shared.nodePoint, one.nodePoint) << "axis " << axis;
    EXPECT_EQ(shared.mappedMesh, 4u);
    // Without arguments: the same nodes again.
    shared.nodePoint.assign(2, 9);
    shared.MapPoints();
    EXPECT_EQ(shared.nodePoint, one.nodePoint) << "axis " << axis;
  }
  FieldImport none = Points(2, points);
  none.MapPoints();
  EXPECT_TRUE(none.nodePoint.empty());
}

}  // namespace
