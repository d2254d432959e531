// Box meshes of tetrahedra, wedges or hexahedra on a regular grid, and the
// mapping of one onto an Extract of its own, for the transport tests and the
// search-tree benchmark.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "transport/Extract.h"
#include "transport/ExtractFiles.h"
#include "transport/OctTree.h"

namespace transporttest {

enum class Kind { Tet, Wedge, Hex };

inline int PerCell(Kind k) { return k == Kind::Tet ? 6 : k == Kind::Wedge ? 2 : 1; }

// n x n x n cells of sizes h from origin o; every element in body 0.
struct BoxMesh {
  Kind kind = Kind::Tet;
  int n = 1;
  std::array<double, 3> o{0.0, 0.0, 0.0};
  std::array<double, 3> h{1.0, 1.0, 1.0};
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::vector<int>> elements;

  int Node(int i, int j, int k) const { return (k * (n + 1) + j) * (n + 1) + i; }
};

// The six tetrahedra of a cube around its diagonal from corner 0 to 6, and
// its two wedges over the bottom diagonal from corner 0 to 2 (corners 0-3 at
// the bottom counter-clockwise seen from above, 4-7 above them).
inline constexpr int kCubeTets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                        {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
inline constexpr int kCubeWedges[2][6] = {{0, 1, 2, 4, 5, 6}, {0, 2, 3, 4, 6, 7}};

inline double Orientation(const std::array<double, 3>& a, const std::array<double, 3>& b,
                          const std::array<double, 3>& c, const std::array<double, 3>& d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

inline BoxMesh MakeBox(Kind kind, int n, std::array<double, 3> o = {0.0, 0.0, 0.0},
                       std::array<double, 3> h = {1.0, 1.0, 1.0}) {
  BoxMesh m;
  m.kind = kind;
  m.n = n;
  m.o = o;
  m.h = h;
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) m.nodes.push_back({o[0] + i * h[0], o[1] + j * h[1], o[2] + k * h[2]});
  m.elements.reserve(static_cast<std::size_t>(n) * n * n * PerCell(kind));
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int c[8] = {m.Node(i, j, k),         m.Node(i + 1, j, k),         m.Node(i + 1, j + 1, k),
                          m.Node(i, j + 1, k),     m.Node(i, j, k + 1),         m.Node(i + 1, j, k + 1),
                          m.Node(i + 1, j + 1, k + 1), m.Node(i, j + 1, k + 1)};
        if (kind == Kind::Hex) {
          m.elements.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0});
        } else if (kind == Kind::Wedge) {
          for (const auto& w : kCubeWedges)
            m.elements.push_back({c[w[0]], c[w[1]], c[w[2]], c[w[3]], c[w[4]], c[w[5]], 0});
        } else {
          for (const auto& t : kCubeTets) {
            std::vector<int> row{c[t[0]], c[t[1]], c[t[2]], c[t[3]], 0};
            const auto p = [&](int q) { return m.nodes[static_cast<std::size_t>(row[static_cast<std::size_t>(q)])]; };
            if (Orientation(p(0), p(1), p(2), p(3)) < 0) std::swap(row[1], row[2]);
            m.elements.push_back(std::move(row));
          }
        }
      }
  return m;
}

// The element of the mesh that holds p, from the grid arithmetic and a sign
// test of its own: -1 outside the box.
inline int ExpectedElement(const BoxMesh& m, const std::array<double, 3>& p) {
  int cell[3];
  double local[3];
  for (int a = 0; a < 3; ++a) {
    const double u = (p[a] - m.o[a]) / m.h[a];
    if (u < 0.0 || u >= m.n) return -1;
    cell[a] = static_cast<int>(std::floor(u));
    local[a] = u - cell[a];
  }
  const int base = ((cell[2] * m.n + cell[1]) * m.n + cell[0]) * PerCell(m.kind);
  if (m.kind == Kind::Hex) return base;
  if (m.kind == Kind::Wedge) return base + (local[1] > local[0] ? 1 : 0);
  for (int s = 0; s < 6; ++s) {
    const std::vector<int>& row = m.elements[static_cast<std::size_t>(base + s)];
    const auto q = [&](int i) { return m.nodes[static_cast<std::size_t>(row[static_cast<std::size_t>(i)])]; };
    const double whole = Orientation(q(0), q(1), q(2), q(3));
    const double parts[4] = {Orientation(p, q(1), q(2), q(3)), Orientation(q(0), p, q(2), q(3)),
                             Orientation(q(0), q(1), p, q(3)), Orientation(q(0), q(1), q(2), p)};
    bool inside = true;
    for (const double v : parts) inside = inside && v * whole > 0.0;
    if (inside) return base + s;
  }
  return -1;
}

// "G4_model.gdml" of one Kapton box `volume` (a body name such as "B1_Slab")
// of sides `size` at `at` in a vacuum cube "World" of side `world`, all in mm.
inline std::string BoxGdml(const std::string& volume, double world, const std::array<double, 3>& size,
                           const std::array<double, 3>& at) {
  const auto n = [](double v) {
    std::ostringstream o;
    o << v;
    return '"' + o.str() + '"';
  };
  return "<?xml version=\"1.0\"?>\n<gdml>\n  <solids>\n    <box name=\"WorldBox\" x=" + n(world) + " y=" + n(world) +
         " z=" + n(world) + " lunit=\"mm\"/>\n    <box name=\"BodyBox\" x=" + n(size[0]) + " y=" + n(size[1]) +
         " z=" + n(size[2]) + " lunit=\"mm\"/>\n  </solids>\n  <structure>\n    <volume name=\"" + volume +
         "\"><materialref ref=\"G4_KAPTON\"/><solidref ref=\"BodyBox\"/></volume>\n"
         "    <volume name=\"World\"><materialref ref=\"G4_Galactic\"/><solidref ref=\"WorldBox\"/>\n"
         "      <physvol><volumeref ref=\"" + volume + "\"/><position name=\"p\" x=" + n(at[0]) + " y=" + n(at[1]) +
         " z=" + n(at[2]) + " unit=\"mm\"/></physvol>\n    </volume>\n  </structure>\n"
         "  <setup name=\"Default\" version=\"1.0\"><world ref=\"World\"/></setup>\n</gdml>\n";
}

// A mesh with its case tables: one body of material 1.
struct MeshCase {
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::vector<int>> elements;
  std::vector<std::vector<int>> bodies{{0, 1}};
  std::vector<std::array<double, 8>> materials{{2.0, 1e-12, 3.0, 0, 0, 0, 1.0, 0}};
  std::vector<double> fluxBins;
  std::vector<double> areas[3];
  bool evaluateFlux = false, trackInfo = false;

  ExtractInputs Inputs() const {
    ExtractInputs in;
    in.mesh.evaluateFlux = evaluateFlux;
    in.mesh.trackInfo = trackInfo;
    in.mesh.nodes = &nodes;
    in.mesh.elements = &elements;
    in.mesh.bodies = &bodies;
    in.mesh.materials = &materials;
    in.mesh.fluxBins = &fluxBins;
    in.mesh.areas = {&areas[0], &areas[1], &areas[2]};
    return in;
  }
};

// Moves every coordinate strictly inside [0, n] of a unit-cell box by up to
// 0.2, so that elements straddle the tree's box planes at every level.
inline void Jitter(BoxMesh& m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (auto& p : m.nodes)
    for (double& v : p)
      if (v > 0.0 && v < m.n) v += jitter(rng);
}

inline MeshCase CaseOf(const BoxMesh& m) {
  MeshCase c;
  c.nodes = m.nodes;
  c.elements = m.elements;
  return c;
}

// A slab of hexahedra over the square |x|, |y| <= halfWidth (m), one layer
// between each pair of the ascending planes z (m); layer k is element k.
inline MeshCase LayerMesh(const std::vector<double>& z, double halfWidth) {
  MeshCase c;
  for (const double zk : z)
    for (const auto& [x, y] : {std::pair{-halfWidth, -halfWidth}, {halfWidth, -halfWidth},
                               {halfWidth, halfWidth}, {-halfWidth, halfWidth}})
      c.nodes.push_back({x, y, zk});
  for (std::size_t k = 0; k + 1 < z.size(); ++k) {
    std::vector<int> row;
    for (int n = 0; n < 8; ++n) row.push_back(static_cast<int>(4 * k) + n);
    row.push_back(0);
    c.elements.push_back(row);
  }
  return c;
}

// The bookkeeping of the source macros for one source of one section, unit
// scale and flux: `perProcess` particles per run on each process, `runs` runs.
inline void OneSourceRuns(Extract& x, std::uint64_t perProcess, int runs) {
  x.spectrumFlux = {std::vector<double>(static_cast<std::size_t>(runs), 1.0)};
  x.sourceScale = 1.0;
  x.particlesPerRunValue = static_cast<double>(perProcess);
  x.particlesPerRun = perProcess;
  x.sourceSection = {{0, 0}};
  x.runCount = runs;
  x.eventsPerReport = 0;
}

// Runs the mesh mapping on `c` in the working directory (writing a
// "durava.call" of `caseText` and "xyar9138.dat" of `geometry` lines when
// given); `picTree` skips the volumes as the particle-in-cell tree does.
struct Mapped {
  std::unique_ptr<Extract> extract = std::make_unique<Extract>();
  std::unique_ptr<OctTree> tree = std::make_unique<OctTree>();
  bool ok = false;
};

inline Mapped MapCase(const MeshCase& c, const std::vector<std::string>& geometry = {},
                      const std::string& caseText = "Body 1 1\n", bool picTree = false) {
  std::ofstream("durava.call") << caseText;
  Mapped m;
  kCurrentfile = geometry;
  m.extract->domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
  ExtractInputs in = c.Inputs();
  in.picTreeOnly = picTree;
  m.ok = m.extract->ExtractFunc(in, *m.tree);
  kCurrentfile.clear();
  return m;
}

}  // namespace transporttest
