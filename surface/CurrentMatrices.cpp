// The currents of one surface step and their linearisation: every rank
// evaluates the elements it owns, the control rank joins them and assembles
// the current vector, the diagonal derivatives D and the Jacobian A off the
// diagonal.
//
// With J = dI/dphi the signs follow from the currents themselves: an element's
// bulk current (Vc - V) sigma / t leaves the chassis, so the chassis row gains
// +sigma / t per volt on the element and loses it per volt on the chassis;
// surface conduction (U(n) - V) G / area gives +G / area off the diagonal and
// -G / area on it. Every element's term in the chassis row is weighted by its
// area over the mean area. The chassis sums run on the control rank in
// element order, so the step does not depend on the number of ranks.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// The rows of K that the step reads: dense rows, or the sparse coupling.
class Coupling {
 public:
  explicit Coupling(const SurfacePotentials& s)
      : s_(s), dense_(!s.run.sparseCoupling || SurfacePotentials::kFullEfield > 0.0) {}
  // Calls f(column, K(r, column)) for the row's entries below M, ascending.
  template <class F>
  void Row(int r, int M, F&& f) const {
    if (dense_) {
      const std::vector<double>& row = s_.fieldCoupling.at(static_cast<std::size_t>(r));
      for (int l = 0; l < M; ++l) f(l, row[static_cast<std::size_t>(l)]);
      return;
    }
    const CSRFormat& K = s_.fieldCouplingCSR;
    if (!K.hashMode) {
      for (int l = 0; l < M; ++l) f(l, K.EXT(r, l, 0));
      return;
    }
    scratch_.assign(K.hashRows.at(static_cast<std::size_t>(r)).begin(), K.hashRows.at(static_cast<std::size_t>(r)).end());
    std::sort(scratch_.begin(), scratch_.end());
    for (const auto& [l, unused] : scratch_)
      if (l < M) f(l, K.EXT(r, l, 0));
  }
  double At(int r, int l) const {
    return dense_ ? s_.fieldCoupling.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(l))
                  : s_.fieldCouplingCSR.EXT(r, l, 0);
  }

 private:
  const SurfacePotentials& s_;
  bool dense_;
  mutable std::vector<std::pair<int, double>> scratch_;
};

// The Jacobian in the form of the run.
class Jacobian {
 public:
  explicit Jacobian(SurfacePotentials& s) : s_(s), sparse_(s.run.sparseCoupling) {}
  void Add(int i, int j, double v) {
    if (sparse_)
      s_.jacobianCSR.INS(i, j, s_.jacobianCSR.EXT(i, j, 0) + v);
    else
      s_.jacobian[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += v;
  }
  // Adds v * K(i, l) to row i for the l < N of K's row (the diagonal skipped).
  template <class C>
  void AddCouplingRow(const C& K, int i, int N, double v, bool offDiagonal) {
    if (!offDiagonal) return;
    if (sparse_) {
      K.Row(i, N, [&](int l, double k) {
        if (l != i) Add(i, l, k * v);
      });
      return;
    }
    double* a = s_.jacobian[static_cast<std::size_t>(i)].data();
    const double diagonal = a[i];
    K.Row(i, N, [&](int l, double k) { a[l] += k * v; });
    a[i] = diagonal;
  }

 private:
  SurfacePotentials& s_;
  bool sparse_;
};

}  // namespace

void SurfacePotentials::UpdateMatrices() { AssembleStep(false); }
void SurfacePotentials::UpdateMatrices2() { AssembleStep(true); }

void SurfacePotentials::AssembleStep(bool shared) {
  if (!quadrature) throw std::logic_error("UpdateMatrices: the solver has no quadrature member");
  const bool control = IsControlRank();
  double& time = quadrature->surfaceTime;
  if (!shared && femSolver) {
    ZeroDoubleToRank(potentialLow);
    ZeroDoubleToRank(potentialHigh);
    ZeroDoubleToRank(time);
    return;
  }
  if (!shared && run.reversePotentials && control) ReversePotentials();
  WMPI_Barrier(comm);

  const int N = DielectricCount(), M = ElementCount();
  const auto n = static_cast<std::size_t>(N), m = static_cast<std::size_t>(M);
  currentsOld2 = currentsOld;
  currentsOld = currents;
  grossCurrent = netCurrent = chassisBulkCurrent = bulkDerivative = 0.0;
  diagonalDerivative.assign(n + 1, 0.0);
  currents.assign(n + 1, 0.0);
  for (std::vector<double>* v : {&envFlux, &plasmaFlux, &bulkFlux, &photoFlux, &seyFlux, &peyFlux, &backsFlux,
                                 &barrierFlux})
    v->assign(m, 0.0);
  if (control) {
    if (run.sparseCoupling) {
      jacobianCSR.CSRClear();
      jacobianCSR.Initialize(N + 1, hashStorage);
    } else if (jacobian.size() == n + 1) {
      for (std::vector<double>& row : jacobian) std::fill(row.begin(), row.end(), 0.0);
    } else {
      jacobian.assign(n + 1, std::vector<double>(n + 1, 0.0));
    }
  }

  // The state of the step, from the control rank to every rank of the group.
  ZeroDoubleToRank(potentialLow);
  ZeroDoubleToRank(potentialHigh);
  ZeroDoubleToRank(time);
  ZeroIntToRank(allFieldsNegative);
  std::vector<double>& now = normalFields.at(static_cast<std::size_t>(fieldLevel));
  std::vector<double>& before = normalFields.at(static_cast<std::size_t>(fieldLevelOld));
  CastVector(potentials, kMPIControl);
  CastVector(now, kMPIControl);
  CastVector(before, kMPIControl);
  CastVector(allPotentials, kMPIControl);
  if (shared) {
    CastVector(solverPotentials, kMPIControl);
    CastVector(chassisPotentials, kMPIControl);
  }
  ZeroDoubleToRank(chassisPotential);

  const auto chassisPotentialOf = [&](int r) {
    if (!shared) return chassisPotential;
    const int c = ChassisOfMesh(solverToMesh.at(r));
    if (c < 1 || static_cast<std::size_t>(c) > chassisPotentials.size())
      throw std::logic_error("element row " + std::to_string(r) + " is on chassis " + std::to_string(c) + " of " +
                             std::to_string(chassisPotentials.size()));
    return chassisPotentials[static_cast<std::size_t>(c - 1)];
  };
  // The chassis (0-based) of element row r when its currents charge a
  // chassis of its own rather than the solver's chassis row, else -1.
  const auto offRow = [&](int r) {
    if (!shared || chassisOnRow.empty()) return -1;
    const int c = ChassisOfMesh(solverToMesh.at(r)) - 1;
    return chassisOnRow.at(static_cast<std::size_t>(c)) ? -1 : c;
  };
  if (shared && control) {
    chassisCurrents.assign(chassisPotentials.size(), 0.0);
    chassisDerivatives.assign(chassisPotentials.size(), 0.0);
  }

  // ---- dielectric elements, each on its owner ----
  // Per element: current, field and potential derivatives, bulk derivative,
  // and the bulk current that leaves the chassis (weighted), by row.
  std::vector<double> I(n, 0.0), g(n, 0.0), d(n, 0.0), b(n, 0.0), leaving(n, 0.0);
  for (const int e : ownedItemsA) {
    const auto k = static_cast<std::size_t>(e);
    curLength = lengthScale.at(k);
    curRadius = curvatureRadius.at(k);
    curField = now.at(k);
    curFieldOld = before.at(k);
    const double Vc = chassisPotentialOf(e);
    I[k] = CurrentControl(e, *dielectricMaterials.at(k), dielectricRecords.at(k), d[k], g[k], Vc);
    b[k] = bulkDerivative;
    leaving[k] = -bulkFlux[k] * ChassisWeight(dielectricRecords[k]);
  }
  GatherToControl(*this, rankItemsA, 0, {&I, &g, &d, &b, &leaving});
  GatherToControl(*this, rankItemsA, 0,
                  {&envFlux, &plasmaFlux, &bulkFlux, &photoFlux, &seyFlux, &peyFlux, &backsFlux, &barrierFlux});
  if (!control)
    for (std::vector<double>* v : {&envFlux, &plasmaFlux, &bulkFlux, &photoFlux, &seyFlux, &peyFlux, &backsFlux,
                                   &barrierFlux})
      std::fill(v->begin(), v->end(), 0.0);

  const Coupling K(*this);
  Jacobian A(*this);
  if (control) {
    for (int i = 0; i < N; ++i) {
      const auto k = static_cast<std::size_t>(i);
      currents[k] = I[k];
      const double w = ChassisWeight(dielectricRecords[k]);
      diagonalDerivative[k] = d[k] + b[k] + conductionDiagonal.at(k);
      if (const int own = offRow(i); own >= 0) {
        chassisDerivatives[static_cast<std::size_t>(own)] += b[k] * w * meanArea;
      } else {
        A.Add(i, N, -b[k]);
        A.Add(N, i, -b[k] * w);
        diagonalDerivative[n] += b[k] * w;
      }
      // A NaN derivative counts as one.
      if (g[k] != 0.0) {
        diagonalDerivative[k] += K.At(i, i) * g[k];
        A.AddCouplingRow(K, i, N, g[k], run.sparseCoupling || !run.reversePotentials || shared);
        double conductors = 0.0;
        if (N < M) K.Row(i, M, [&](int l, double c) {
            if (l >= N) conductors += c;
          });
        A.Add(i, N, g[k] * conductors);
      }
    }
  }

  // ---- conductor elements, each on its owner ----
  const std::size_t conductors = m - n;
  std::vector<double> e(conductors, 0.0), wI(conductors, 0.0), wd(conductors, 0.0);
  {
    std::vector<double> V, E, Eold;
    std::vector<std::array<double, 2>> scales;
    std::vector<PROPERTY*> materials;
    std::vector<LPROPERTY*> records;
    for (const int c : ownedItemsB) {
      const auto row = n + static_cast<std::size_t>(c);
      V.push_back(chassisPotentialOf(N + c));
      scales.push_back({lengthScale.at(row), curvatureRadius.at(row)});
      E.push_back(now.at(row));
      Eold.push_back(before.at(row));
      materials.push_back(conductorMaterials.at(static_cast<std::size_t>(c)));
      records.push_back(&conductorRecords.at(static_cast<std::size_t>(c)));
    }
    double unused = 0.0;
    CurrentControl(V, scales, E, Eold, materials, records, unused, e, &wI, &wd);
  }
  GatherToControl(*this, rankItemsB, 0, {&e, &wI, &wd});
  GatherToControl(*this, rankItemsB, N,
                  {&envFlux, &plasmaFlux, &bulkFlux, &photoFlux, &seyFlux, &peyFlux, &backsFlux, &barrierFlux});

  if (control) {
    // The chassis row from the conductor elements: their field derivatives
    // through their rows of K, and their potential derivatives.
    std::vector<double> chassisRow(n, 0.0);
    double chassisDiagonal = 0.0, conductorCurrent = 0.0, conductorDerivative = 0.0;
    for (std::size_t c = 0; c < conductors; ++c) {
      const int l = N + static_cast<int>(c);
      const double we = ChassisWeight(conductorRecords[c]) * e[c];
      if (const int own = offRow(l); own >= 0) {
        // Its field derivative through the conductors of its own chassis.
        double toOwn = 0.0;
        if (we != 0.0) K.Row(l, M, [&](int j, double k) {
            if (j >= N && offRow(j) == own) toOwn += k;
          });
        chassisCurrents[static_cast<std::size_t>(own)] += wI[c] * meanArea;
        chassisDerivatives[static_cast<std::size_t>(own)] += (wd[c] + toOwn * we) * meanArea;
        continue;
      }
      conductorCurrent += wI[c];
      conductorDerivative += wd[c];
      if (we == 0.0) continue;
      double toConductors = 0.0;
      K.Row(l, M, [&](int j, double k) {
        if (j < N)
          chassisRow[static_cast<std::size_t>(j)] += k * we;
        else
          toConductors += k;
      });
      chassisDiagonal += toConductors * we;
    }
    for (int i = 0; i < N; ++i)
      if (chassisRow[static_cast<std::size_t>(i)] != 0.0) A.Add(N, i, chassisRow[static_cast<std::size_t>(i)]);
    diagonalDerivative[n] += chassisDiagonal + conductorDerivative;
    // The constant conduction terms off the diagonal.
    for (int r = 0; r < N && r < conductionCSR.rowCount; ++r)
      if (conductionCSR.hashMode)
        for (const auto& [c, v] : conductionCSR.hashRows.at(static_cast<std::size_t>(r))) A.Add(r, c, v);
    if (!analyticStep)
      for (int r = 0; r <= N; ++r) A.Add(r, r, diagonalDerivative[static_cast<std::size_t>(r)]);
    double bulk = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      if (const int own = offRow(static_cast<int>(k)); own >= 0)
        chassisCurrents[static_cast<std::size_t>(own)] += leaving[k] * meanArea;
      else
        bulk += leaving[k];
    }
    chassisBulkCurrent = bulk;
    currents[n] = bulk + conductorCurrent;
    curLength = defaultRadius;
  }
}

}  // namespace tarrow
