// Distributed test systems for the Krylov solvers: a mesh pattern over the
// whole world, a pattern-mode matrix filled from an entry function, and
// vectors taken from functions of the global index.
#pragma once

#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace krylovtest {

inline int WorldSize() {
  int n = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &n);
  return n;
}

// Process globals as the driver sets them for a field-solver group of the
// whole world.
inline void SetupWorld() {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  kWorldSize = WorldSize();
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
}

// Captures the log for one test.
struct LogCapture {
  std::ostringstream text;
  std::ostream* saved = kGCout;
  LogCapture() { kGCout = &text; }
  ~LogCapture() { kGCout = saved; }
  std::string str() const { return text.str(); }
};

using Entry = std::function<double(int row, int col)>;
using Field = std::function<double(int g)>;

struct System {
  testlayout::Mesh mesh;
  std::vector<std::vector<int>> adj;
  FemMatrix m;
  CSRFormat A;

  const init_parvector& L() const { return m.layouts[0]; }
  std::size_t Owned() const { return L().ownedPos.size(); }

  void Build(testlayout::Mesh mesh_, void (*own)(testlayout::Mesh&, int)) {
    SetupWorld();
    mesh = std::move(mesh_);
    own(mesh, kWorldSize);
    testlayout::SetupGroup(m, mesh, kWorldSize);
    testlayout::BuildLayout(m, mesh, 1, 0);
    m.solverComm = m.comm;
    m.ownershipReady = true;
    adj = testlayout::Adjacency(mesh);
    SetPatternOwner(&m);
    Fill(A, [](int, int) { return 0.0; });
  }

  // Every pattern entry of the owned rows of M from `entry`; unit scales.
  void Fill(CSRFormat& M, const Entry& entry) {
    M.layoutIndex = 0;
    M.Initialize(0, false);
    M.RST();
    std::fill(M.rowScale.begin(), M.rowScale.end(), 1.0);
    std::fill(M.colScale.begin(), M.colScale.end(), 1.0);
    for (const auto& [g, p] : L().ownedPos)
      for (int c : adj[g]) M.INS(static_cast<int>(g), c, entry(static_cast<int>(g), c));
    m.GetParallelStructure(M);
  }

  // This rank's owned entries of a global field, in owned-position order.
  std::vector<double> OwnedValues(const Field& f) const {
    std::vector<double> v(Owned());
    for (const auto& [g, p] : L().ownedPos) v[p] = f(static_cast<int>(g));
    return v;
  }

  parvector<double> Vector(const Field& f) const {
    parvector<double> v(L());
    v.slots[static_cast<std::size_t>(kMyRank)] = OwnedValues(f);
    return v;
  }

  // Largest |x - f| over all ranks' owned entries.
  double MaxError(const parvector<double>& x, const Field& f) const {
    const std::vector<double>& own = x.slots[static_cast<std::size_t>(kMyRank)];
    double local = 0.0;
    for (const auto& [g, p] : L().ownedPos) local = std::max(local, std::fabs(own[p] - f(static_cast<int>(g))));
    double global = local;
    WMPI_Allreduce(&local, &global, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
    return global;
  }

  // Symmetric diagonal scaling: rowScale = colScale = 1 / sqrt(|diagonal|).
  void ScaleSymmetric(const Entry& entry) {
    for (const auto& [g, p] : L().ownedPos) A.rowScale[p] = 1.0 / std::sqrt(std::fabs(entry(g, g)));
    for (int c = 0; c < mesh.nodeCount; ++c) A.colScale[c] = 1.0 / std::sqrt(std::fabs(entry(c, c)));
    m.GetParallelStructure(A);
  }
};

// Poisson problems with the quadratic u = sum of squared grid coordinates, which
// the 5- and 7-point stencils reproduce exactly: -lap_h u = -2 d per interior
// node (d dimensions, unit spacing), u itself on the boundary rows.
struct Grid {
  int nx, ny, nz;  // nz = 1 in two dimensions
  int Dim() const { return nz > 1 ? 3 : 2; }
  int I(int g) const { return g % nx; }
  int J(int g) const { return (g / nx) % ny; }
  int K(int g) const { return g / (nx * ny); }
  bool Boundary(int g) const {
    const bool bx = I(g) == 0 || I(g) == nx - 1, by = J(g) == 0 || J(g) == ny - 1;
    const bool bz = nz > 1 && (K(g) == 0 || K(g) == nz - 1);
    return bx || by || bz;
  }
  bool Neighbour(int g, int c) const {
    const int d = std::abs(I(g) - I(c)) + std::abs(J(g) - J(c)) + std::abs(K(g) - K(c));
    return d == 1;
  }
  double Exact(int g) const {
    const double i = I(g), j = J(g), k = K(g);
    return i * i + j * j + k * k;
  }
  double Matrix(int row, int col) const {
    if (Boundary(row)) return row == col ? 1.0 : 0.0;
    if (row == col) return 2.0 * Dim();
    return Neighbour(row, col) ? -1.0 : 0.0;
  }
  double Rhs(int g) const { return Boundary(g) ? Exact(g) : -2.0 * Dim(); }
  testlayout::Mesh Mesh() const {
    return nz > 1 ? testlayout::EdgeGrid3D(nx) : testlayout::QuadGrid(nx, ny);
  }
};

}  // namespace krylovtest
