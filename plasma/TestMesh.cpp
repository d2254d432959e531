#include "plasma/TestMesh.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <cmath>

namespace tarrow {

namespace {

constexpr double kDr = 0.1016 / 30.0;
constexpr double kDz = 0.00127;
constexpr double kPi = 3.14159265;  // the value the mesh was laid out with
constexpr int kRings = 31, kLevels = 21, kAngles = 16, kDisc = 16, kLayers = 30;

int N(int i, int k, int a) { return 336 * i + 16 * k + (a % kAngles) + 1; }
int A(int k) { return 10417 + k; }

struct EndFace {
  std::vector<std::array<int, 3>> annulus;
  std::vector<std::array<int, 4>> quads;
  std::vector<std::array<int, 2>> innerRim, outerRim;
};

// One end of the core at level k: the disc's triangles into `disc`, the
// annulus' into the end lists.
void Face(int k, std::vector<std::array<int, 3>>& disc, EndFace& end) {
  for (int a = 0; a < kAngles; ++a) disc.push_back({A(k), N(0, k, a + 1), N(0, k, a)});
  for (int i = 0; i + 1 < kRings; ++i)
    for (int a = 0; a < kAngles; ++a) {
      const int p = N(i, k, a), q = N(i, k, a + 1), q1 = N(i + 1, k, a + 1), p1 = N(i + 1, k, a);
      auto& into = i < kDisc ? disc : end.annulus;
      into.push_back({p, q, q1});
      into.push_back({q1, p1, p});
      if (i < kDisc) continue;
      end.quads.push_back({p, q, q1, p1});
      if (i == kDisc) end.innerRim.push_back({p, q});
      if (i == kRings - 2) end.outerRim.push_back({p1, q1});
    }
}

}  // namespace

TestMesh BuildTestMesh() {
  TestMesh m;
  m.ringNodes.resize(kRings);
  double r = kDr;
  for (int i = 0; i < kRings; ++i, r += kDr) {
    m.radii.push_back(r);
    for (int k = 0; k < kLevels; ++k)
      for (int a = 0; a < kAngles; ++a) {
        const double t = (30 - 2 * a) * kPi * 0.0625;
        m.nodes.push_back({r * std::cos(t), r * std::sin(t), k * kDz});
        if (k >= 2 && k <= 5) m.ringNodes[static_cast<std::size_t>(i)].push_back(static_cast<int>(m.nodes.size()) - 1);
      }
  }
  for (int k = 0; k < kLevels; ++k) {
    m.nodes.push_back({0.0, 0.0, k * kDz});
    m.axisNodes.push_back(static_cast<int>(m.nodes.size()) - 1);
    m.heights.push_back(k * kDz);
  }
  for (int i = 0; i + 1 < kRings; ++i)
    for (int a = 0; a < kAngles; ++a) {
      for (int k = 0; k + 1 < kLevels; ++k)
        m.hexahedra.push_back({N(i, k, a), N(i, k, a + 1), N(i + 1, k, a + 1), N(i + 1, k, a), N(i, k + 1, a),
                               N(i, k + 1, a + 1), N(i + 1, k + 1, a + 1), N(i + 1, k + 1, a)});
      if (i == 0)
        for (int k = 0; k + 1 < kLevels; ++k)
          m.wedges.push_back({A(k), N(0, k, a + 1), N(0, k, a), A(k + 1), N(0, k + 1, a + 1), N(0, k + 1, a)});
    }
  EndFace lower, upper;
  Face(0, m.boundaries[1], lower);
  Face(kLevels - 1, m.boundaries[2], upper);
  auto& wall = m.boundaries[0];
  for (int a = 0; a < kAngles; ++a)
    for (int k = 0; k + 1 < kLevels; ++k) {
      wall.push_back({N(30, k + 1, a + 1), N(30, k, a + 1), N(30, k, a)});
      wall.push_back({N(30, k, a), N(30, k + 1, a), N(30, k + 1, a + 1)});
    }
  // Columns of 30 new nodes over each base node, in ascending base order;
  // upper columns first.
  auto columns = [&](const EndFace& end, double dz) {
    std::map<int, std::array<int, kLayers + 1>> c;
    for (const auto& q : end.quads)
      for (int n : q) c[n][0] = n;
    for (auto& [base, col] : c) {
      std::array<double, 3> x = m.nodes[static_cast<std::size_t>(base - 1)];
      for (int L = 1; L <= kLayers; ++L) {
        x[2] += dz;
        m.nodes.push_back(x);
        col[static_cast<std::size_t>(L)] = static_cast<int>(m.nodes.size());
      }
    }
    return c;
  };
  auto C = columns(upper, kDz);
  auto D = columns(lower, -kDz);
  auto at = [](auto& cols, int n, int L) { return cols.at(n)[static_cast<std::size_t>(L)]; };
  for (const auto& q : upper.quads)
    for (int L = 1; L <= kLayers; ++L)
      m.hexahedra.push_back({at(C, q[0], L - 1), at(C, q[1], L - 1), at(C, q[2], L - 1), at(C, q[3], L - 1),
                             at(C, q[0], L), at(C, q[1], L), at(C, q[2], L), at(C, q[3], L)});
  for (const auto& q : lower.quads)
    for (int L = 0; L < kLayers; ++L)
      m.hexahedra.push_back({at(D, q[0], L + 1), at(D, q[1], L + 1), at(D, q[2], L + 1), at(D, q[3], L + 1),
                             at(D, q[0], L), at(D, q[1], L), at(D, q[2], L), at(D, q[3], L)});
  for (const auto& t : lower.annulus) m.boundaries[3].push_back({at(D, t[0], kLayers), at(D, t[1], kLayers), at(D, t[2], kLayers)});
  for (const auto& t : upper.annulus) m.boundaries[4].push_back({at(C, t[0], kLayers), at(C, t[1], kLayers), at(C, t[2], kLayers)});
  auto walls = [&](auto& cols, const std::vector<std::array<int, 2>>& rim, bool up, std::vector<std::array<int, 3>>& into) {
    for (const auto& e : rim)
      for (int s = 0; s < kLayers; ++s) {
        const int lo = up ? s : s + 1, hi = up ? s + 1 : s;
        into.push_back({at(cols, e[0], lo), at(cols, e[1], lo), at(cols, e[1], hi)});
        into.push_back({at(cols, e[0], lo), at(cols, e[1], hi), at(cols, e[0], hi)});
      }
  };
  walls(C, upper.innerRim, true, m.boundaries[5]);
  walls(C, upper.outerRim, true, m.boundaries[0]);
  walls(D, lower.innerRim, false, m.boundaries[5]);
  walls(D, lower.outerRim, false, m.boundaries[0]);
  return m;
}

bool WriteTestMesh(const TestMesh& m, const std::string& dir) {
  const std::string base = dir.empty() ? "durava.test" : dir + "/durava.test";
  {
    std::ofstream f(base + ".pts", std::ios::out | std::ios::trunc);
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
      char id[24];
      std::snprintf(id, sizeof id, "%10zu", n + 1);
      f << id << " -1    " << m.nodes[n][0] << "    " << m.nodes[n][1] << "    " << m.nodes[n][2] << '\n';
    }
    f.close();
    if (f.fail()) return false;
  }
  {
    std::ofstream f(base + ".elmt", std::ios::out | std::ios::trunc);
    std::size_t e = 0;
    for (const auto& h : m.hexahedra) {
      f << "  " << ++e << " 1 808";
      for (int n : h) f << ' ' << n;
      f << '\n';
    }
    for (const auto& w : m.wedges) {
      f << "  " << ++e << " 1 706";
      for (int n : w) f << ' ' << n;
      f << '\n';
    }
    f.close();
    if (f.fail()) return false;
  }
  std::ofstream f(base + ".bnd", std::ios::out | std::ios::trunc);
  char line[96];
  for (std::size_t b = 0; b < m.boundaries.size(); ++b)
    for (const auto& t : m.boundaries[b]) {
      std::snprintf(line, sizeof line, "%8d%8zu%8d%8d%8s%8d%8d%8d\n", 1, b + 1, 0, 0, "303", t[0], t[1], t[2]);
      f << line;
    }
  f.close();
  return !f.fail();
}

}  // namespace tarrow
