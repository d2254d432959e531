// The structured test mesh: its counts, that its boundaries cover exactly
// the faces of one element each, and that its element volumes and boundary
// areas are those of the 16-sided prisms it approximates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "plasma/TestMesh.h"

namespace tarrow {
namespace {

constexpr double kDr = 0.1016 / 30.0, kDz = 0.00127, kPi = 3.14159265;
// The angles step by kPi / 8 from 0 to 15 kPi / 8; the sixteenth sector
// closes the full turn, so it is a little wider than the others.
const double kLast = 2.0 * M_PI - 15.0 * kPi / 8.0;

// Built on the first call and kept for the whole run, so the tests share one mesh and must leave
// it unchanged.
const TestMesh& Mesh() {
  static const TestMesh m = BuildTestMesh();
  return m;
}

// Takes a 1-based node number, as the element and triangle lists hold them; 0 would wrap to a huge
// index.
std::array<double, 3> X(int n) { return Mesh().nodes[static_cast<std::size_t>(n - 1)]; }

// Planar polygon area (shoelace on the xy plane) times the height: the
// elements are vertical prisms.
double PrismVolume(const int* bottom, int count, int top0) {
  double a = 0.0;
  for (int i = 0; i < count; ++i) {
    // The modulo closes the polygon: the last corner pairs with the first.
    const auto p = X(bottom[i]), q = X(bottom[(i + 1) % count]);
    a += p[0] * q[1] - q[0] * p[1];
  }
  // The absolute values make either winding and either vertical order acceptable. One node per end
  // gives the height, so both end faces must be horizontal.
  return std::abs(a) / 2.0 * std::abs(X(top0)[2] - X(bottom[0])[2]);
}

double TriangleArea(const std::array<int, 3>& t) {
  const auto a = X(t[0]), b = X(t[1]), c = X(t[2]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // The cross product's length is twice the area, so this serves horizontal and vertical triangles
  // alike.
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

TEST(TestMesh, CountsAndOrder) {
  const TestMesh& m = Mesh();
  // 21 levels of 31 rings of 16 nodes plus 21 axis nodes give 10437; 60 further levels of 15 rings
  // of 16 add 14400.
  EXPECT_EQ(m.nodes.size(), 24837u);
  // 16 sectors times (30 rings x 20 layers + 14 rings x 60 layers).
  EXPECT_EQ(m.hexahedra.size(), 23040u);
  EXPECT_EQ(m.wedges.size(), 320u);
  // Two triangles per quadrilateral: 16 x 80 x 2 = 2560 on the outer side. A disc has 16 triangles
  // at the axis plus 16 x 16 x 2, hence 528.
  const std::size_t counts[6] = {2560, 528, 528, 448, 448, 1920};
  std::size_t all = 0;
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(m.boundaries[static_cast<std::size_t>(b)].size(), counts[b]) << b + 1;
    all += m.boundaries[static_cast<std::size_t>(b)].size();
  }
  EXPECT_EQ(all, 6432u);
  // Numbers run round the ring first, then up a level (+16), then out a ring (+336 = 16 x 21).
  EXPECT_EQ(m.hexahedra[0], (std::array<int, 8>{1, 2, 338, 337, 17, 18, 354, 353}));
  EXPECT_EQ(m.wedges[0], (std::array<int, 6>{10417, 2, 1, 10418, 18, 17}));
  EXPECT_EQ(m.boundaries[0][0], (std::array<int, 3>{10098, 10082, 10081}));
  EXPECT_NEAR(m.nodes[0][0], 0.00312887, 5e-9);
  EXPECT_NEAR(m.nodes[0][1], -0.00129602, 5e-9);
  EXPECT_EQ(m.ringNodes.size(), 31u);
  EXPECT_EQ(m.ringNodes[3].size(), 64u);
  // These lists are 0-based: 10416 here is node 10417 in the first wedge.
  EXPECT_EQ(m.axisNodes.front(), 10416);
  EXPECT_EQ(m.axisNodes.back(), 10436);
  double zmin = 0, zmax = 0;
  for (const auto& x : m.nodes) zmin = std::min(zmin, x[2]), zmax = std::max(zmax, x[2]);
  EXPECT_NEAR(zmax, 50 * kDz, 1e-12);
  EXPECT_NEAR(zmin, -30 * kDz, 1e-12);
}

// Every triangle on exactly one element face, every face of one element
// covered (a quadrilateral by two triangles).
TEST(TestMesh, BoundariesCoverTheOneElementFaces) {
  const TestMesh& m = Mesh();
  std::map<std::vector<int>, int> faces;  // sorted nodes -> elements holding it
  auto add = [&](std::vector<int> f) {
    // Sorting gives a face shared by two elements the same key, whatever corner each starts from.
    std::sort(f.begin(), f.end());
    ++faces[f];
  };
  for (const auto& h : m.hexahedra) {
    const int q[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : q) add({h[f[0]], h[f[1]], h[f[2]], h[f[3]]});
  }
  for (const auto& w : m.wedges) {
    add({w[0], w[1], w[2]});
    add({w[3], w[4], w[5]});
    const int q[3][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
    for (const auto& f : q) add({w[f[0]], w[f[1]], w[f[2]], w[f[3]]});
  }
  std::map<std::vector<int>, std::vector<std::vector<int>>> ofTriple;  // triple -> faces holding it
  for (const auto& [f, n] : faces) {
    if (f.size() == 3) {
      ofTriple[f].push_back(f);
      continue;
    }
    // A quadrilateral may be split along either diagonal, so all four of its corner triples are
    // registered.
    for (int skip = 0; skip < 4; ++skip) {
      std::vector<int> t;
      for (int i = 0; i < 4; ++i)
        if (i != skip) t.push_back(f[static_cast<std::size_t>(i)]);
      ofTriple[t].push_back(f);
    }
  }
  std::map<std::vector<int>, int> covered;
  for (const auto& b : m.boundaries)
    for (const auto& t : b) {
      std::vector<int> k(t.begin(), t.end());
      std::sort(k.begin(), k.end());
      const auto it = ofTriple.find(k);
      // A triple found on no face, or on more than one, could not be assigned to a face.
      ASSERT_TRUE(it != ofTriple.end() && it->second.size() == 1) << t[0] << ' ' << t[1] << ' ' << t[2];
      ASSERT_EQ(faces[it->second[0]], 1) << "a triangle on an inner face";
      ++covered[it->second[0]];
    }
  std::size_t outer = 0;
  for (const auto& [f, n] : faces) {
    if (n != 1) continue;
    ++outer;
    // Indexing enters a count of 0 for a face no triangle touched, which then fails here.
    EXPECT_EQ(covered[f], f.size() == 4 ? 2 : 1);
  }
  EXPECT_EQ(outer, covered.size());
}

TEST(TestMesh, VolumesAndAreasAreThoseOfTheSixteenSidedPrisms) {
  const TestMesh& m = Mesh();
  // The innermost ring lies at kDr, so ring index 16 has radius 17 kDr and index 30 has 31 kDr.
  const double r16 = 17 * kDr, r30 = 31 * kDr;
  const double sector = 0.5 * (15.0 * std::sin(kPi / 8.0) + std::sin(kLast));  // the 16-gon's area over r^2
  double volume = 0.0;
  for (const auto& h : m.hexahedra) volume += PrismVolume(h.data(), 4, h[4]);
  for (const auto& w : m.wedges) volume += PrismVolume(w.data(), 3, w[3]);
  // A full prism 20 layers high plus a ring-shaped one 60 layers high, together the 80 layers of
  // the z range.
  const double expected = sector * r30 * r30 * 20 * kDz + sector * (r30 * r30 - r16 * r16) * 60 * kDz;
  EXPECT_NEAR(volume, expected, 1e-9 * expected);
  // Each side is a chord, 2 r sin(angle / 2).
  const double perimeter = 15.0 * 2.0 * std::sin(kPi / 16.0) + 2.0 * std::sin(kLast / 2.0);  // over r
  // In boundary order: outer side, two discs, two rings, inner side.
  const double areas[6] = {perimeter * r30 * 80 * kDz, sector * r16 * r16, sector * r16 * r16,
                           sector * (r30 * r30 - r16 * r16), sector * (r30 * r30 - r16 * r16),
                           perimeter * r16 * 60 * kDz};
  for (std::size_t b = 0; b < 6; ++b) {
    double a = 0.0;
    for (const auto& t : m.boundaries[b]) a += TriangleArea(t);
    EXPECT_NEAR(a, areas[b], 1e-9 * areas[b]) << b + 1;
  }
}

TEST(TestMesh, FilesInTheMeshLayout) {
  const std::string dir = "test_mesh_files";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(WriteTestMesh(Mesh(), dir));
  // A file that cannot be opened yields an empty string, so the comparison fails.
  auto first = [&](const char* ext) {
    std::ifstream f(dir + "/durava.test" + ext);
    std::string l;
    std::getline(f, l);
    return l;
  };
  EXPECT_EQ(first(".pts"), "         1 -1    0.00312887    -0.00129602    0");
  EXPECT_EQ(first(".elmt"), "  1 1 808 1 2 338 337 17 18 354 353");
  EXPECT_EQ(first(".bnd"), "       1       1       0       0     303   10098   10082   10081");
  std::ifstream e(dir + "/durava.test.elmt");
  std::string l, wedge;
  int lines = 0;
  while (std::getline(e, l)) {
    if (++lines == 23041) wedge = l;
  }
  EXPECT_EQ(lines, 23360);
  EXPECT_EQ(wedge, "  23041 1 706 10417 2 1 10418 18 17");
}

}  // namespace
}  // namespace tarrow
