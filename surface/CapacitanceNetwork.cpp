// The capacitance network of a solver, built once at set-up: the element
// order (dielectric rows first), the normal-field coupling K = F C^-1, and the
// system capacitance T = V + L per unit area, with the chassis as one node.
//
// The chassis row sums charges, not densities: each element's term in it is
// weighted by its area over the mean element area, so that a floating
// potential does not depend on how the surface is triangulated (equal areas
// give weight 1). Element rows keep their per-area terms.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iomanip>
#include <ios>
#include <map>
#include <ostream>
#include <utility>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

const char* const kRule26 = "**************************";

void ReleaseRows(DenseMatrix& m) {
  for (std::vector<double>& row : m) SurfacePotentials::VectorMemoryFree(row);
}

// Non-finite entries of a matrix, logged (the first few) under `label`.
template <class At>
bool ScanFinite(int rows, int cols, const char* label, At&& at) {
  std::ostream& log = *kGCout;
  long bad = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      if (!std::isfinite(at(i, j)) && ++bad <= 10) log << label << " is nan " << i << ' ' << j << '\n';
  if (bad > 10) log << label << ": " << bad << " entries are not finite" << '\n';
  return bad == 0;
}

// Whether a row holds finite entries only: x * 0 is 0 for every finite x and
// NaN otherwise, and the sum vectorises where a test per entry does not.
bool RowFinite(const double* row, int count) {
  double sum = 0.0;
#pragma omp simd reduction(+ : sum)
  for (int j = 0; j < count; ++j) sum += row[j] * 0.0;
  return sum == 0.0;
}

// The same over the rows of a dense matrix, entry by entry only in a row
// that holds a non-finite entry.
bool ScanFinite(const DenseMatrix& A, int rows, int cols, const char* label) {
  std::ostream& log = *kGCout;
  long bad = 0;
  for (int i = 0; i < rows; ++i) {
    const std::vector<double>& row = A[static_cast<std::size_t>(i)];
    if (RowFinite(row.data(), cols)) continue;
    for (int j = 0; j < cols; ++j)
      if (!std::isfinite(row[static_cast<std::size_t>(j)]) && ++bad <= 10)
        log << label << " is nan " << i << ' ' << j << '\n';
  }
  if (bad > 10) log << label << ": " << bad << " entries are not finite" << '\n';
  return bad == 0;
}

// The same over the stored entries of a sparse matrix (absent ones are 0).
bool ScanFinite(const CSRFormat& A, const char* label) {
  if (!A.hashMode) return ScanFinite(A.rowCount, A.rowCount, label, [&](int i, int j) { return A.EXT(i, j, 0); });
  std::ostream& log = *kGCout;
  long bad = 0;
  for (std::size_t i = 0; i < A.hashRows.size(); ++i)
    for (const auto& [j, v] : A.hashRows[i])
      if (!std::isfinite(A.EXT(static_cast<int>(i), j, 0)) && ++bad <= 10)
        log << label << " is nan " << i << ' ' << j << '\n';
  if (bad > 10) log << label << ": " << bad << " entries are not finite" << '\n';
  return bad == 0;
}

// Whether C^-1, F and K of the dense form hold finite entries only (C is
// scanned before the inverse takes it).
bool DenseFinite(const SurfacePotentials& s) {
  const int M = s.ElementCount();
  bool finite = ScanFinite(s.cInverse, M, M, "cimatrix");
  finite &= ScanFinite(s.fMatrix, M, M, "fmatrix");
  finite &= ScanFinite(s.fieldCoupling, M, M, "ematrix");
  return finite;
}

// The stored entries of row i of a hash-row matrix, by ascending column.
std::vector<std::pair<int, double>> SortedRow(const CSRFormat& A, int i) {
  std::vector<std::pair<int, double>> row;
  if (A.hashMode) {
    const auto& map = A.hashRows.at(static_cast<std::size_t>(i));
    row.assign(map.begin(), map.end());
    std::sort(row.begin(), row.end());
  } else {
    for (int j = 0; j < A.rowCount; ++j)
      if (const double v = A.EXT(i, j, 0); v != 0.0) row.emplace_back(j, v);
  }
  return row;
}

// C^-1 and K = F C^-1 over the inversion group, each rank multiplying the
// columns of C^-1 it solved. C goes into the inverse, which releases its rows
// as it copies them, so that the control rank never holds C beside C^-1 and
// K; it is scanned first (true: finite), and keeps its M rows, empty.
bool InvertAndCouple(SurfacePotentials& s, bool control, const std::function<void()>& inverted) {
  const int M = s.ElementCount();
  const bool finite = !control || ScanFinite(s.cMatrix, M, M, "cmatrix");
  s.cInverse = s.MatrixInvertAndMult(control ? std::move(s.cMatrix) : DenseMatrix{}, s.fMatrix, s.fieldCoupling,
                                     inverted);
  if (control) s.cMatrix.resize(static_cast<std::size_t>(M));
  return finite;
}

void PhaseProgress(const char* label, int r, int rows) {
  if (rows >= 50 && r % (rows / 50) == 0)
    *kGCout << label << std::fixed << std::setprecision(0) << r * 100.0 / rows << "%" << '\n';
}

}  // namespace

void SurfacePotentials::AllotMatrices() {
  const int M = ElementCount(), N = DielectricCount();
  const auto n1 = static_cast<std::size_t>(N) + 1, m = static_cast<std::size_t>(M);
  normalFields.assign(2, std::vector<double>(m, 0.0));
  for (std::vector<double>* v : {&potentials, &potentialsOld, &potentialsOld2, &potentialsOld3, &currents,
                                 &currentsOld, &currentsOld2, &capDiagonal, &capToChassis, &capFromChassis,
                                 &diagonalDerivative})
    v->resize(n1, 0.0);
  conductionDiagonal.assign(n1, 0.0);
  elementNeighbours.resize(m);
  if (femSolver || !IsControlRank()) return;
  if (run.sparseCoupling) {
    for (CSRFormat* A : {&enmxCSR, &cmxCSR, &jacobianCSR, &conductionCSR, &stepMatrixCSR})
      A->Initialize(N + 1, hashStorage);
    for (CSRFormat* A : {&fieldCouplingCSR, &cMatrixCSR, &fMatrixCSR, &cInverseCSR}) A->Initialize(M, hashStorage);
  } else {
    // Only the two matrices the fill writes: every other dense matrix is made
    // where it is first filled, so that at most four M x M matrices exist at
    // once on this rank.
    cMatrix.assign(m, std::vector<double>(m, 0.0));
    fMatrix.assign(m, std::vector<double>(m, 0.0));
    conductionCSR.Initialize(N + 1, hashStorage);
  }
}

void SurfacePotentials::ENVector() {
  const int M = ElementCount();
  enVector.clear();
  for (int e = 0; e < M; ++e) {
    const std::vector<int>& t = elementsRef->at(static_cast<std::size_t>(e));
    const DenseMatrix v = {nodesRef->at(static_cast<std::size_t>(t[0] - 1)),
                           nodesRef->at(static_cast<std::size_t>(t[1] - 1)),
                           nodesRef->at(static_cast<std::size_t>(t[2] - 1))};
    const std::vector<double> c = MidT(v), n = Norm(v);
    const auto p = [](const std::vector<double>& x) { return FemMatrix::Point3{x[0], x[1], x[2]}; };
    const double cii = FemMatrix::ElemCii({p(c), p(v[0]), p(v[1]), p(v[2]), p(n)});
    enVector.push_back(2.0 * std::numbers::pi / cii);
  }
}

void SurfacePotentials::CMXFill(double s) {
  const int N = DielectricCount();
  const auto n1 = static_cast<std::size_t>(N) + 1;
  const auto layer = [&](int j) { return dielectricMaterials.at(static_cast<std::size_t>(j))->layerCapacitance; };
  const auto weight = [&](int j) { return ChassisWeight(dielectricRecords.at(static_cast<std::size_t>(j))); };
  if (run.sparseCoupling) {
    cmxCSR.CSRClear();
    cmxCSR.Initialize(N + 1, hashStorage);
    for (int r = 0; r <= N; ++r) {
      PhaseProgress("Phase 1 matrix build approximate: ", r, N + 1);
      if (r < N) {
        cmxCSR.INS(r, r, layer(r));
        cmxCSR.INS(r, N, -layer(r));
      } else {
        for (int j = 0; j < N; ++j) cmxCSR.INS(N, j, -layer(j) * weight(j));
        cmxCSR.INS(N, N, s);
      }
    }
    return;
  }
  cmx.assign(n1, std::vector<double>(n1, 0.0));
  for (int j = 0; j < N; ++j) {
    const auto k = static_cast<std::size_t>(j);
    cmx[k][k] = layer(j);
    cmx[k][n1 - 1] = -layer(j);
    cmx[n1 - 1][k] = -layer(j) * weight(j);
  }
  cmx[n1 - 1][n1 - 1] = s;
}

void SurfacePotentials::ENMXFill() {
  const int N = DielectricCount(), M = ElementCount();
  const auto n = static_cast<std::size_t>(N);
  std::vector<double> w(static_cast<std::size_t>(M));
  for (int m = N; m < M; ++m) w[static_cast<std::size_t>(m)] = ChassisWeight(conductorRecords.at(static_cast<std::size_t>(m - N)));
  if (run.sparseCoupling) {
    // The rows of K by ascending column, so that each sum runs in index order.
    enmxCSR.CSRClear();
    enmxCSR.Initialize(N + 1, hashStorage);
    std::vector<double> chassisRow(n + 1, 0.0);
    for (int i = 0; i < M; ++i) {
      if (i <= N) PhaseProgress("Phase 2 matrix build approximate: ", i, N + 1);
      double toChassis = 0.0;
      const double wi = i < N ? 1.0 : w[static_cast<std::size_t>(i)];
      for (const auto& [j, k] : SortedRow(fieldCouplingCSR, i)) {
        if (j >= M) continue;
        if (i < N) {
          if (j < N)
            enmxCSR.INS(i, j, kVacPerm * k);
          else
            toChassis += k;
        } else {
          chassisRow[static_cast<std::size_t>(std::min(j, N))] += wi * k;
        }
      }
      if (i < N) enmxCSR.INS(i, N, kVacPerm * toChassis);
    }
    for (int l = 0; l <= N; ++l) enmxCSR.INS(N, l, kVacPerm * chassisRow[static_cast<std::size_t>(l)]);
    return;
  }
  enmx.assign(n + 1, std::vector<double>(n + 1, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<double>& K = fieldCoupling[i];
    for (std::size_t l = 0; l < n; ++l) enmx[i][l] = kVacPerm * K[l];
    double sum = 0.0;
    for (std::size_t m = n; m < static_cast<std::size_t>(M); ++m) sum += K[m];
    enmx[i][n] = kVacPerm * sum;
  }
  std::vector<double> chassisRow(n + 1, 0.0);
  for (std::size_t m = n; m < static_cast<std::size_t>(M); ++m) {
    const std::vector<double>& K = fieldCoupling[m];
    double sum = 0.0;
    for (std::size_t l = 0; l < n; ++l) chassisRow[l] += w[m] * K[l];
    for (std::size_t c = n; c < static_cast<std::size_t>(M); ++c) sum += K[c];
    chassisRow[n] += w[m] * sum;
  }
  for (std::size_t l = 0; l <= n; ++l) enmx[n][l] = kVacPerm * chassisRow[l];
}

void SurfacePotentials::CapacitanceMatrixII() {
  std::ostream& log = *kGCout;
  const bool control = IsControlRank();
  if (control) log << kRule26 << '\n' << "Geometry Processing: " << auxCount << '\n' << kRule26 << '\n';
  // The first fill samples no far pairs; the configured fraction is back on
  // every way out.
  const double fullEfield = kFullEfield;
  kFullEfield = 0.0;
  struct Restore {
    double value;
    ~Restore() { SurfacePotentials::kFullEfield = value; }
  } restore{fullEfield};

  // ---- the element split and the tables in row order ----
  std::vector<std::vector<int>>& elements = *elementsRef;
  std::vector<PROPERTY*>& materials = *materialsRef;
  std::vector<LPROPERTY>& records = *recordsRef;
  const std::size_t count = materials.size();
  if (records.size() < count) records.resize(count);
  dielectricNodes.clear();
  conductorNodes.clear();
  dielectricMaterials.clear();
  conductorMaterials.clear();
  dielectricRecords.clear();
  conductorRecords.clear();
  meshToSolver.clear();
  solverToMesh.clear();
  sunlitElementSeen = false;
  const NumericalIntegrator* q = quadrature;
  std::array<double, 3> sun{0.0, 0.0, 0.0};
  double intensity = 0.0;
  if (q) {
    const auto k = static_cast<std::size_t>(q->illumIndex);
    if (k < q->sunX.size() && k < q->sunY.size() && k < q->sunZ.size()) sun = {q->sunX[k], q->sunY[k], q->sunZ[k]};
    intensity = q->PresentIntensity();
  }
  std::vector<int> conductorMesh;
  // Per surface node (1-based), the mesh elements that use it: a
  // "Surf_I_Durava" node of the field mesh takes their potentials.
  surfaceNodeElements.clear();
  for (std::size_t e = 0; e < count; ++e)
    for (const int k : elements.at(e)) surfaceNodeElements[k].push_back(static_cast<int>(e));
  for (std::size_t e = 0; e < count; ++e) {
    PROPERTY* m = materials[e];
    if (!m) throw std::logic_error("CapacitanceMatrixII: element " + std::to_string(e) + " has no material");
    LPROPERTY& r = records[e];
    r.maxEnergy = run.energyThreshold;
    if (m->conductor) {
      conductorNodes.push_back(elements.at(e));
      conductorMaterials.push_back(m);
      conductorRecords.push_back(r);
      conductorMesh.push_back(static_cast<int>(e));
      continue;
    }
    const int d = static_cast<int>(dielectricNodes.size());
    dielectricNodes.push_back(elements.at(e));
    dielectricMaterials.push_back(m);
    dielectricRecords.push_back(r);
    meshToSolver[static_cast<int>(e)] = d;
    solverToMesh[d] = static_cast<int>(e);
    const std::vector<double>& n = r.extraValues1;
    if (n.size() == 3 && sun[0] * n[0] + sun[1] * n[1] + sun[2] * n[2] < 0.0 && intensity != 0.0)
      sunlitElementSeen = true;
  }
  const int N = DielectricCount(), M = ElementCount();
  for (int k = 0; k < static_cast<int>(conductorMesh.size()); ++k) {
    meshToSolver[conductorMesh[static_cast<std::size_t>(k)]] = N + k;
    solverToMesh[N + k] = conductorMesh[static_cast<std::size_t>(k)];
  }
  elements = dielectricNodes;
  elements.insert(elements.end(), conductorNodes.begin(), conductorNodes.end());
  materials = dielectricMaterials;
  materials.insert(materials.end(), conductorMaterials.begin(), conductorMaterials.end());
  records = dielectricRecords;
  records.insert(records.end(), conductorRecords.begin(), conductorRecords.end());
  itemCountA = N;
  itemCountB = M - N;
  double area = 0.0;
  for (const LPROPERTY& r : records) area += r.area;
  meanArea = M > 0 ? area / M : 0.0;
  AllotMatrices();

  if (run.staticTables && !run.allChassisNetwork) return;
  WMPI_Barrier(comm);
  if (run.sparseCoupling)
    MatchNeighborsUM();
  else
    MatchNeighbors();
  if (femSolver) {
    ENVector();
    return;
  }

  // ---- coefficients ----
  ReattachLog();
  if (!run.sparseCoupling)
    FillMatrices(M);
  else if (control)
    FillMatricesUM(M);
  DetachLog();
  WMPI_Barrier(comm);

  // ---- inverse and coupling ----
  const auto start = std::chrono::steady_clock::now();
  if (control) log << "starting matrix inversion" << '\n';
  const auto timing = [&] {
    log << "Time to invert matrix: " << std::defaultfloat << std::setprecision(3)
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << '\n'
        << "finished matrix inversion" << '\n';
  };
  if (run.sparseCoupling) {
    if (neighbourOrder > 1) {
      WMPI_Barrier(comm);
      cInverseCSR = MatrixInvert(cMatrixCSR);
      WMPI_Barrier(comm);
    } else if (control) {
      for (int j = 0; j < M; ++j) cInverseCSR.INS(j, j, 1.0 / cMatrixCSR.EXT(j, j, 0));
    }
    timing();
    if (control) {
      bool finite = ScanFinite(cMatrixCSR, "cmatrix_um");
      finite &= ScanFinite(cInverseCSR, "cimatrix_um");
      finite &= ScanFinite(fMatrixCSR, "fmatrix_um");
      fieldCouplingCSR = MatrixMult(fMatrixCSR, cInverseCSR);
      finite &= ScanFinite(fieldCouplingCSR, "ematrix_um");
      if (!finite) degenerateFound = true;
      for (CSRFormat* A : {&cMatrixCSR, &fMatrixCSR, &cInverseCSR}) {
        A->CSRClear();
        A->FreeMemory();
      }
    }
  } else {
    WMPI_Barrier(comm);
    const bool finiteC = InvertAndCouple(*this, control, timing);
    WMPI_Barrier(comm);
    if (control && !(DenseFinite(*this) && finiteC)) degenerateFound = true;
    // Nothing reads C, F or C^-1 once K exists.
    for (DenseMatrix* A : {&cMatrix, &fMatrix, &cInverse}) ReleaseRows(*A);
  }
  // The control rank's scans, and in the sparse form its fill, decide for all.
  degenerateFound = AnyRank(degenerateFound, comm);
  allPotentials.resize(static_cast<std::size_t>(M), 0.0);
  WMPI_Barrier(comm);

  // ---- the system capacitance ----
  if (control) {
    double s = 0.0;
    for (int j = 0; j < N; ++j)
      s += dielectricMaterials[static_cast<std::size_t>(j)]->layerCapacitance *
           ChassisWeight(dielectricRecords[static_cast<std::size_t>(j)]);
    CMXFill(s);
    ENMXFill();
  }
  WMPI_Barrier(comm);
  if (control) {
    const auto T = [&](int i, int j) {
      return run.sparseCoupling ? capacitanceCSR.EXT(i, j, 0)
                                : capacitance[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    };
    const auto setT = [&](int i, int j, double v) {
      if (run.sparseCoupling)
        capacitanceCSR.INS(i, j, v);
      else
        capacitance[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
    };
    if (run.sparseCoupling) {
      capacitanceCSR = MatrixAdd(enmxCSR, cmxCSR);
    } else {
      capacitance = MatrixAdd(enmx, cmx);
      // Their sum is all the step reads.
      VectorMemoryFree(enmx);
      VectorMemoryFree(cmx);
    }
    for (int j = 0; j <= N; ++j) {
      const auto k = static_cast<std::size_t>(j);
      capDiagonal[k] = T(j, j);
      capToChassis[k] = T(j, N);
      capFromChassis[k] = T(N, j);
    }
    // An element's coupling to the chassis must be negative: a wrong sign is
    // replaced by the mean negative value of the same material.
    const auto repair = [&](std::vector<double>& v, const char* label, bool column) {
      std::map<std::string, std::pair<double, int>> negatives;
      for (int k = 0; k < N; ++k)
        if (v[static_cast<std::size_t>(k)] < 0.0) {
          auto& [sum, n] = negatives[dielectricMaterials[static_cast<std::size_t>(k)]->name];
          sum += v[static_cast<std::size_t>(k)];
          ++n;
        }
      for (int k = 0; k < N; ++k) {
        double& x = v[static_cast<std::size_t>(k)];
        if (!(x >= 0.0)) continue;
        const auto it = negatives.find(dielectricMaterials[static_cast<std::size_t>(k)]->name);
        const double w = it == negatives.end() ? 0.0 : it->second.first / it->second.second;
        log << label << k << " interpreted" << '\n'
            << std::scientific << std::setprecision(6) << x << ' ' << w << '\n';
        x = w;
        if (column)
          setT(k, N, w);
        else
          setT(N, k, w);
      }
    };
    if (N > 0) {
      repair(capToChassis, "Case 2 Bad Mesh Element ", true);
      repair(capFromChassis, "Case 3 Bad Mesh Element ", false);
      if (run.sparseCoupling)
        for (int k = 0; k < N; ++k) {
          const double floor = -1.01 * T(k, N);
          if (floor >= capDiagonal[static_cast<std::size_t>(k)]) {
            capDiagonal[static_cast<std::size_t>(k)] = floor;
            setT(k, k, floor);
          }
        }
    }
  }
  WMPI_Barrier(comm);
  WMPI_Barrier(comm);
  kFullEfield = fullEfield;
  if (!(kFullEfield > 0.0 && run.sparseCoupling)) return;

  // ---- sparse form: the coupling refilled dense, far pairs sampled ----
  if (control) {
    fieldCouplingCSR.CSRClear();
    fieldCouplingCSR.FreeMemory();
  }
  const auto m = static_cast<std::size_t>(M);
  for (DenseMatrix* A : {&fieldCoupling, &cMatrix, &fMatrix, &cInverse})
    A->assign(m, control ? std::vector<double>(m, 0.0) : std::vector<double>{});
  log << "Refilling the matrices " << kMyRank << '\n';
  WMPI_Barrier(comm);
  FillMatrices(M);
  log << "Recalculating the inverse matrix" << '\n';
  WMPI_Barrier(comm);
  const bool finiteC = InvertAndCouple(*this, control, {});
  WMPI_Barrier(comm);
  if (control && !(DenseFinite(*this) && finiteC)) degenerateFound = true;
  degenerateFound = AnyRank(degenerateFound, comm);
  for (DenseMatrix* A : {&cMatrix, &cInverse, &fMatrix}) ReleaseRows(*A);
}

}  // namespace tarrow
