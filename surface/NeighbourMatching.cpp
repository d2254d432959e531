// Neighbour matching: the elements that share an edge, the surface
// conductance across each shared edge, and the constant conduction terms of
// the step's linearisation.
#include <cmath>
#include <ostream>

#include "core/Globals.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// The Cantor pairing of (lo, hi): both orientations of an edge, one key.
std::uint64_t EdgeKey(int a, int b) {
  const auto lo = static_cast<std::uint64_t>(std::min(a, b)), hi = static_cast<std::uint64_t>(std::max(a, b));
  const std::uint64_t s = lo + hi;
  return s * (s + 1) / 2 + hi;
}

// The three edges of an element in matching order: first-second,
// second-third, first-third node.
constexpr int kEdges[3][2] = {{0, 1}, {1, 2}, {0, 2}};

const std::vector<double>& NodeOf(const std::vector<std::vector<double>>& nodes, int number) {
  return nodes.at(static_cast<std::size_t>(number - 1));
}

}  // namespace

bool SurfacePotentials::Matched(int a, int b) {
  elementNeighbours.at(static_cast<std::size_t>(a)).insert(b);
  const std::vector<int>& A = elementsRef->at(static_cast<std::size_t>(a));
  const std::vector<int>& B = elementsRef->at(static_cast<std::size_t>(b));
  int common[3], shared = 0;
  for (const int n : A)
    if (n == B[0] || n == B[1] || n == B[2]) common[shared++] = n;
  if (shared < 2) return false;
  if (shared == 3 && a < b) {
    // Two coincident triangles: their rows of C would be equal.
    degenerateFound = true;
    *kGCout << "Degenerate Elements: " << a << " and " << b << " share all three nodes" << '\n';
  }
  const std::vector<double>& P = NodeOf(*nodesRef, common[0]);
  const std::vector<double>& Q = NodeOf(*nodesRef, common[1]);
  const std::vector<double> m = MidPoint(P, Q);
  const auto centroid = [&](const std::vector<int>& t) {
    return MidT({NodeOf(*nodesRef, t[0]), NodeOf(*nodesRef, t[1]), NodeOf(*nodesRef, t[2])});
  };
  const double L = VecDist(P, Q);
  const double ra = std::max(MaterialOfRow(a).surfaceResistivity, 0.0);
  const double rb = std::max(MaterialOfRow(b).surfaceResistivity, 0.0);
  const double R = (ra * VecDist(centroid(A), m) + rb * VecDist(centroid(B), m)) / L;
  const int N = DielectricCount();
  const double g = a < N && b < N ? (R != 0.0 ? 1.0 / R : 0.0) : 0.0;
  RecordOfRow(a).neighbourConductance[b] = g;
  return true;
}

namespace {

void Match(SurfacePotentials& s, bool dense) {
  std::ostream& log = *kGCout;
  log << "Matching element neighbors..." << '\n';
  if (dense) log << '\n';
  const int M = s.ElementCount(), N = s.DielectricCount();
  const std::vector<std::vector<int>>& elements = *s.elementsRef;
  s.nodeElements.clear();
  for (int j = 0; j < M; ++j)
    for (const auto& e : kEdges) {
      const std::vector<int>& t = elements[static_cast<std::size_t>(j)];
      s.nodeElements[EdgeKey(t[e[0]], t[e[1]])].push_back(j);
    }
  const bool report = s.run.staticTables || !s.run.allChassisNetwork;
  for (int k = 0; k < M; ++k) {
    const std::vector<int>& t = elements[static_cast<std::size_t>(k)];
    for (const auto& e : kEdges) {
      const std::vector<int>& list = s.nodeElements[EdgeKey(t[e[0]], t[e[1]])];
      if (list.size() != 2 && report) {
        const std::vector<double>& p = NodeOf(*s.nodesRef, t[e[0]]);
        const std::vector<double>& q = NodeOf(*s.nodesRef, t[e[1]]);
        log << "Poorly Connected Element: " << k << '\n'
            << "Number of connections: " << list.size() << '\n'
            << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << q[0] << ' ' << q[1] << ' ' << q[2] << '\n';
      }
      for (const int l : list)
        if (l != k && !s.Matched(k, l) && report) log << "issue in matching: code 309" << '\n';
    }
    if (dense && s.femSolver) return;  // only element 0, and no conduction terms
  }
  if (!IsControlRank() || s.femSolver) {
    if (!dense) log << "Finished matching element neighbors..." << '\n' << '\n';
    return;
  }
  // Element s gains (U(b) - U(s)) g / area_s from neighbour b: +g / area_s off
  // the diagonal, -g / area_s on it. Pairs with a conductor element carry no
  // conductance, so the chassis row and column stay empty.
  s.conductionCSR.Initialize(N + 1, s.hashStorage);
  s.conductionDiagonal.assign(static_cast<std::size_t>(N) + 1, 0.0);
  for (int r = 0; r < N; ++r) {
    const LPROPERTY& rec = s.RecordOfRow(r);
    for (const auto& [b, g] : rec.neighbourConductance) {
      if (b >= N) continue;
      const double w = g / rec.area;
      s.conductionCSR.INS(r, b, s.conductionCSR.EXT(r, b, 0) + w);
      s.conductionDiagonal[static_cast<std::size_t>(r)] -= w;
    }
  }
  if (!dense) log << "Finished matching element neighbors..." << '\n' << '\n';
}

}  // namespace

void SurfacePotentials::MatchNeighbors() { Match(*this, true); }
void SurfacePotentials::MatchNeighborsUM() { Match(*this, false); }

}  // namespace tarrow
