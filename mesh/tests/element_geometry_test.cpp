// Volumes, triangle areas and element centres against elementary geometry.
#include <gtest/gtest.h>

#include <sstream>

#include "core/Globals.h"
#include "mesh/ElementShapes.h"
#include "mesh/MeshRecord.h"

namespace {

using V = std::vector<double>;

// Unit cube (nodes 0-3 the bottom face in order, 4-7 above them), then the
// right wedge and the unit tetrahedron on nodes of their own.
MeshRecord UnitShapes() {
  MeshRecord m;
  m.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  m.volumeElements = {{0, 1, 2, 3, 4, 5, 6, 7, 0},  // hexahedron
                      {0, 1, 3, 4, 5, 7, 1},        // wedge: unit legs, unit height
                      {0, 1, 3, 4, 0},              // tetrahedron
                      {0, 1, 3, 4, 0, 0, 0, 0, 0, 0, 1},  // ten-node: corners first
                      {0, 1, 2, 3, 4, 0},           // five nodes: no kind
                      {0}};                         // body number only
  return m;
}

struct LogCapture {
  std::ostringstream text;
  std::ostream* saved = kGCout;
  LogCapture() { kGCout = &text; }
  ~LogCapture() { kGCout = saved; }
};

TEST(ElementVolumes, SupportedKindsAndTheFloor) {
  MeshRecord m = UnitShapes();
  EXPECT_NEAR(m.VolBElement(0), 1.0, 1e-15);
  EXPECT_NEAR(m.VolBElement(1), 0.5, 1e-15);
  EXPECT_NEAR(m.VolBElement(2), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(m.VolBElement(3), 1.0 / 6.0, 1e-15);
  EXPECT_EQ(m.VolBElement(4), 0.0);
  EXPECT_EQ(m.VolBElement(5), 0.0);
  // Swapping two nodes does not change a volume.
  EXPECT_EQ(m.VolTet(1, 0, 3, 4), m.VolTet(0, 1, 3, 4));
  // A hexahedron flat in one plane keeps the floor, not 0.
  EXPECT_EQ(m.VolHe8(0, 1, 2, 3, 0, 1, 2, 3), 1e-20);
  EXPECT_EQ(m.VolTet(0, 1, 2, 3), 0.0);
  // A sheared, stretched cube: volume = det of its edge vectors.
  MeshRecord s;
  for (const auto& p : m.meshNodeCoords) s.meshNodeCoords.push_back({2 * p[0] + 0.5 * p[2], 3 * p[1], p[2] + 0.25 * p[0]});
  EXPECT_NEAR(s.VolHe8(0, 1, 2, 3, 4, 5, 6, 7), 2 * 3 * 1 - 0.5 * 3 * 0.25, 1e-14);
}

TEST(ElementVolumes, OutOfRangeIndices) {
  MeshRecord m = UnitShapes();
  LogCapture log;
  EXPECT_EQ(m.VolBElement(6), 0.0);
  EXPECT_EQ(m.VolBElement(-1), 0.0);
  EXPECT_EQ(log.text.str(), "index error in volume call\nindex error in volume call\n");
  m.elementVolumes = {1.0, 0.5};
  EXPECT_EQ(m.VolElement(1), 0.5);
  EXPECT_THROW(m.VolElement(2), std::out_of_range);
  EXPECT_THROW(m.VolElement(-1), std::out_of_range);
}

TEST(TriangleArea, HeronWithADegenerateFloor) {
  struct Case {
    V p0, p1, p2;
    double area;
  } cases[] = {
      {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, 6.0},
      {{0, 0, 0, 7}, {3, 0, 0, -2}, {0, 4, 0, 1}, 6.0},  // a fourth component is ignored
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.0},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.0},
      {{0, 0, 0}, {0, 1, 1}, {0, 0, 2}, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(MeshRecord::TriangularArea(c.p0, c.p1, c.p2), c.area, 1e-14);
    EXPECT_NEAR(MeshRecord::TriangularArea(c.p2, c.p0, c.p1), c.area, 1e-14);
  }
  // Nearly collinear points whose radicand rounds below zero get 0, not NaN.
  int negative = 0;
  for (int i = 1; i < 200; ++i) {
    const double x = 0.1 * i;
    const double a = MeshRecord::TriangularArea({0, 0, 0}, {x, x / 3, 0}, {3 * x, x, 0});
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1e-6 * x * x);  // Heron loses half the digits here
    if (a == 0.0) ++negative;
  }
  EXPECT_GT(negative, 0);
}

TEST(ElementCentre, MeanOfTheNodes) {
  MeshRecord m = UnitShapes();
  EXPECT_EQ(m.ElementCenter(0), (V{0.5, 0.5, 0.5}));
  EXPECT_EQ(m.ElementCenter(2), (V{0.25, 0.25, 0.25}));
  EXPECT_EQ(m.ElementCenter(5), (V{0, 0, 0}));
}

}  // namespace
