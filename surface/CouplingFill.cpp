// The coefficient matrices of the boundary-element model: which pairs are
// computed, what a degenerate triangle or a non-finite value gives, and how
// the dense rows are shared over the ranks by columns.
#include <chrono>
#include <cmath>
#include <iomanip>
#include <ios>
#include <ostream>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "surface/CouplingKernel.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

using Point3 = FemMatrix::Point3;

Point3 AsPoint(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }

// The vertices, centroid, unit normal and area of every element row.
struct ElementGeometry {
  std::vector<std::array<Point3, 3>> vertices;
  std::vector<Point3> centroid, normal;
  std::vector<double> area;

  ElementGeometry(const SurfacePotentials& s, int M) {
    vertices.resize(static_cast<std::size_t>(M));
    centroid.resize(vertices.size());
    normal.resize(vertices.size());
    area.resize(vertices.size());
    for (std::size_t e = 0; e < vertices.size(); ++e) {
      const std::vector<int>& t = s.elementsRef->at(e);
      const DenseMatrix v = {s.nodesRef->at(static_cast<std::size_t>(t.at(0) - 1)),
                             s.nodesRef->at(static_cast<std::size_t>(t.at(1) - 1)),
                             s.nodesRef->at(static_cast<std::size_t>(t.at(2) - 1))};
      for (int k = 0; k < 3; ++k) vertices[e][static_cast<std::size_t>(k)] = AsPoint(v[static_cast<std::size_t>(k)]);
      centroid[e] = AsPoint(::MidT(v));
      normal[e] = AsPoint(::Norm(v));
      area[e] = SurfaceUtilities::TriangularArea(v[0], v[1], v[2]);
    }
  }
  FemMatrix::TriangleArg Argument(std::size_t i, std::size_t j) const {
    return {centroid[i], vertices[j][0], vertices[j][1], vertices[j][2], normal[i]};
  }
};

bool Finite(double x) { return std::isfinite(x); }

// One uniform draw in [0, 1) from one engine output.
double Draw(std::mt19937_64& engine) {
  const double u = static_cast<double>(engine()) * 0x1p-64;
  return u >= 1.0 ? 0.9999999999999999 : u;
}

void Point(std::ostream& log, const Point3& p) {
  log << std::scientific << std::setprecision(6) << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
}

void Vertices(std::ostream& log, const ElementGeometry& g, std::size_t j, const char* heading) {
  log << heading << '\n';
  for (const Point3& p : g.vertices[j]) Point(log, p);
}

void TestPoint(std::ostream& log, const ElementGeometry& g, std::size_t i) {
  log << "Test Point:" << '\n';
  Point(log, g.centroid[i]);
}

// A sliver source triangle (or a non-finite receiving normal): the pair has no
// usable coefficients.
bool Degenerate(const ElementGeometry& g, std::size_t i, std::size_t j) {
  const double nx = g.normal[i][0];
  return !(g.area[j] >= 1e-12) || std::isnan(nx) || std::isinf(nx);
}

void Progress(const char* label, int i, int M) {
  if (M > 50 && i % (M / 50) == 0)
    *kGCout << label << std::fixed << std::setprecision(0) << i * 100.0 / M << "%" << '\n';
}

struct Pair {
  double C = 0.0, F = 0.0;
};

// Steps 2 and 3 of a selected pair: the coefficients, the repairs and the flags.
Pair Compute(SurfacePotentials& s, const ElementGeometry& g, std::size_t i, std::size_t j, bool dense) {
  std::ostream& log = *kGCout;
  const FemMatrix::TriangleArg a = g.Argument(i, j);
  Pair out;
  if (i == j) {
    out.C = FemMatrix::ElemCii(a);
    out.F = 2.0 * std::numbers::pi;
    if (!Finite(out.C) || out.C == 0.0) {
      s.degenerateFound = true;
      log << "NaN Element: Cij " << i << ' ' << i << '\n';
      Vertices(log, g, j, "Integral Element Vertex Locations:");
      TestPoint(log, g, i);
    }
    return out;
  }
  PairCoefficients(a, out.C, out.F);
  if (!Finite(out.F)) {
    const double approx = FemMatrix::ApproxFij(a);
    if (Finite(approx)) {
      out.F = approx;
      log << "Warning: NaN Element: Fij " << i << ' ' << j << '\n';
    } else {
      s.degenerateFound = true;
      log << "Error: NaN Element: Fij " << i << ' ' << j << '\n';
    }
    Vertices(log, g, j, "Element Vertex Locations:");
    TestPoint(log, g, i);
  }
  if (!Finite(out.C)) {
    s.degenerateFound = true;
    log << "NaN Element: Cij " << i << ' ' << j << '\n';
    Vertices(log, g, j, dense ? "Integral Element Vertex Locations:" : "Element Vertex Locations:");
    TestPoint(log, g, i);
  }
  return out;
}

// The worker's row parts in flight, double-buffered. A throw that leaves a
// send posted (or the stop's RunStopped out of its wait) ends it on the way
// out; a send MPI cannot end at once keeps its buffer until the process ends,
// so it never reads freed memory.
struct RowSends {
  std::vector<double> parts[2];
  WMPI_Request pending[2] = {};
  bool inFlight[2] = {false, false};

  RowSends() = default;
  RowSends(const RowSends&) = delete;
  RowSends& operator=(const RowSends&) = delete;
  ~RowSends() {
    for (int slot = 0; slot < 2; ++slot)
      if (inFlight[slot] && WMPI_Abandon(&pending[slot])) Keep(parts[slot]);
  }
  void Wait(int slot) {
    if (!inFlight[slot]) return;
    WMPI_Waitall(1, &pending[slot]);
    inFlight[slot] = false;
  }

 private:
  static void Keep(std::vector<double>& buffer) noexcept {
    static auto* kept = new std::vector<std::vector<double>>;
    try {
      kept->push_back(std::move(buffer));
    } catch (...) {
      WMPI_Fatal("FillMatrices", "no memory to keep the buffer of an abandoned send");
    }
  }
};

}  // namespace

bool SurfacePotentials::NeighBs(int a, int b) const {
  const auto mapOf = [&](int r) -> const std::unordered_map<int, double>& {
    const int N = DielectricCount();
    return r < N ? dielectricRecords.at(static_cast<std::size_t>(r)).neighbourConductance
                 : conductorRecords.at(static_cast<std::size_t>(r - N)).neighbourConductance;
  };
  switch (neighbourOrder) {
    case 1: return a == b;
    case 2: return a == b || mapOf(a).count(b) != 0;
    case 3: {
      if (a == b) return true;
      const auto& first = mapOf(a);
      if (first.count(b)) return true;
      for (const auto& [c, unused] : first)
        if (mapOf(c).count(b)) return true;
      return false;
    }
    default: return false;
  }
}

void SurfacePotentials::FillMatrices(int M) {
  std::ostream& log = *kGCout;
  const auto start = std::chrono::steady_clock::now();
  const std::streamsize precision = log.precision();
  const ElementGeometry g(*this, M);
  const bool control = IsControlRank();
  const std::vector<int>& mine = ownedItems;
  const bool shared = rankCount > 1;
  // A worker's row parts, F then C per column, double-buffered so that the
  // next row is computed while the last one travels.
  RowSends sends;
  std::vector<double> incoming;
  for (int i = 0; i < M; ++i) {
    const auto ri = static_cast<std::size_t>(i);
    if (control) Progress("Initial matrix build approximate: ", i, M);
    std::vector<double>* part = nullptr;
    if (!control) {
      const int slot = i % 2;
      sends.Wait(slot);
      part = &sends.parts[slot];
      part->assign(2 * mine.size(), 0.0);
    }
    for (std::size_t q = 0; q < mine.size(); ++q) {
      const auto rj = static_cast<std::size_t>(mine[q]);
      Pair p;
      const bool degenerate = Degenerate(g, ri, rj);
      const double u = Draw(Engine());
      if (degenerate) {
        degenerateFound = true;
        log << "Sliver Element: " << i << '\n';
        Vertices(log, g, rj, "Element Vertex Locations:");
      } else if (!run.sparseCoupling || kFullEfield >= u || NeighBs(i, mine[q])) {
        p = Compute(*this, g, ri, rj, true);
      }
      if (control) {
        fMatrix[ri][rj] = p.F;
        cMatrix[ri][rj] = p.C;
      } else {
        (*part)[2 * q] = p.F;
        (*part)[2 * q + 1] = p.C;
      }
    }
    if (!shared) continue;
    if (!control && !mine.empty()) {
      const int slot = i % 2;
      std::vector<double>& sent = sends.parts[slot];
      WMPI_Isend(sent.data(), WMPI_Count(sent.size(), "FillMatrices"), WMPI_DOUBLE, kMPIControl, 0, comm,
                 &sends.pending[slot]);
      sends.inFlight[slot] = true;
      FaultPoint("surface row send");
    }
    if (control)
      for (int r = 0; r < rankCount && static_cast<std::size_t>(r) < rankItems.size(); ++r) {
        const std::vector<int>& list = rankItems[static_cast<std::size_t>(r)];
        if (r == kMPIControl || list.empty()) continue;
        incoming.resize(2 * list.size());
        WMPI_Recv(incoming.data(), WMPI_Count(incoming.size(), "FillMatrices"), WMPI_DOUBLE, r, 0, comm, nullptr);
        for (std::size_t q = 0; q < list.size(); ++q) {
          fMatrix[ri][static_cast<std::size_t>(list[q])] = incoming[2 * q];
          cMatrix[ri][static_cast<std::size_t>(list[q])] = incoming[2 * q + 1];
        }
      }
  }
  for (int slot = 0; slot < 2; ++slot) sends.Wait(slot);
  // A rank that met a degenerate column tells the others: the verdict stops
  // the run on every rank or on none.
  if (shared) degenerateFound = AnyRank(degenerateFound, comm);
  log.precision(precision);
  if (control)
    log << "Time to build matrix: " << std::defaultfloat << std::setprecision(3)
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << '\n';
}

void SurfacePotentials::FillMatricesUM(int M) {
  std::ostream& log = *kGCout;
  log << "Starting additional matrix operations" << '\n';
  const auto start = std::chrono::steady_clock::now();
  const ElementGeometry g(*this, M);
  for (int i = 0; i < M; ++i) {
    const auto ri = static_cast<std::size_t>(i);
    Progress("Additional matrix operations approximate: ", i, M);
    for (int j = 0; j < M; ++j) {
      const auto rj = static_cast<std::size_t>(j);
      const double u = Draw(Engine());
      if (!(kFullEfield >= u || NeighBs(i, j))) continue;
      Pair p;
      if (Degenerate(g, ri, rj)) {
        degenerateFound = true;
        p = {1.0, 1.0};
        if (std::isinf(g.normal[ri][0]) && g.area[rj] >= 1e-12) {
          log << "Sliver Element: " << i << '\n';
        } else {
          const int e = solverToMesh.count(j) ? solverToMesh.at(j) : j;
          log << "and j and " << j << ' ' << e << '\n' << "Sliver Element: " << e << '\n';
          Vertices(log, g, rj, "Element Vertex Locations:");
          log << "Sliver Element: " << i << '\n';
        }
      } else {
        p = Compute(*this, g, ri, rj, false);
      }
      cMatrixCSR.INS(i, j, p.C);
      fMatrixCSR.INS(i, j, p.F);
    }
  }
  log << "Time to build matrix: " << std::defaultfloat
      << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << '\n';
}

}  // namespace tarrow
