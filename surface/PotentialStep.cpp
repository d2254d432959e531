// One surface step: the currents and their linearisation on every rank, the
// implicit step of C dphi/dt = I(phi) on the control rank (a direct
// multistep solve, or the approximate steps that keep the diagonal and the
// chassis row and column), the new potentials on every rank, and the
// illumination period that the step reached.
#include <ostream>

#include "core/Globals.h"
#include "linalg/DenseKernels.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

const char* const kRule = "*************************************";

// The sum of -(T[c] - J[c] dt) d[c] over c in [from, to), in four
// interleaved partial sums added in a fixed order.
double StepRowSum(const double* T, const double* J, const double* d, double dt, std::size_t from, std::size_t to) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t c = from;
  for (; c + 4 <= to; c += 4) {
    s0 += -(T[c] - J[c] * dt) * d[c];
    s1 += -(T[c + 1] - J[c + 1] * dt) * d[c + 1];
    s2 += -(T[c + 2] - J[c + 2] * dt) * d[c + 2];
    s3 += -(T[c + 3] - J[c + 3] * dt) * d[c + 3];
  }
  for (; c < to; ++c) s0 += -(T[c] - J[c] * dt) * d[c];
  return (s0 + s1) + (s2 + s3);
}

void MoveHistory(SurfaceUtilities& s) {
  s.potentialsOld3 = s.potentialsOld2;
  s.potentialsOld2 = s.potentialsOld;
  s.potentialsOld = s.potentials;
}

}  // namespace

void SurfacePotentials::BalanceCurrent(int& step) {
  stepSize = stepTable.at(static_cast<std::size_t>(step));
  WMPI_Barrier(comm);
  if (run.sharedMatrix)
    UpdateMatrices2();
  else
    UpdateMatrices();
  WMPI_Barrier(comm);
  if (IsControlRank()) {
    if (femSolver) {
      MoveHistory(*this);
    } else {
      if (!analyticStep) {
        SolveVector(stepTable[static_cast<std::size_t>(step)]);
      } else {
        double dt = stepTable[static_cast<std::size_t>(step)];
        if (run.sparseCoupling)
          SolveVectorII(dt, step);
        else
          SolveVectorIII(dt, step);
      }
      UpdatePotentials();
    }
  }
  CastVector(allPotentials, kMPIControl);
  ZeroIntToRank(step);
  ZeroDoubleToRank(quadrature->surfaceTime);
  NumericalIntegrator& q = *quadrature;
  const auto next = static_cast<std::size_t>(q.illumIndex) + 1;
  if (next < q.illumIntensity.size() && next < q.illumStart.size() && q.surfaceTime >= q.illumStart[next]) {
    ++q.illumIndex;
    *kGCout << '\n' << kRule << '\n' << "Updating Illumination: " << q.illumIndex + 1 << '\n'
            << "ReadNew::SurfacePotentials::DetermineIllum()" << '\n' << kRule << '\n';
    DetermineIllum();
    WMPI_Barrier(comm);
    UpdateIllum();
  }
  WMPI_Barrier(comm);
}

void SurfacePotentials::SolveVector(double& dt) {
  ++solveCount;
  MoveHistory(*this);
  const int N = DielectricCount();
  const auto n1 = static_cast<std::size_t>(N) + 1;
  if (run.sparseCoupling) {
    CSRFormat J = jacobianCSR;
    CSRFormat A = MatrixAdd(capacitanceCSR, MatrixScalar(J, -dt));
    const int order = !kHigherOrder || solveCount == 1 ? 1 : (solveCount == 2 ? 2 : 3);
    const std::vector<double>& p0 = potentials;
    const std::vector<double>& p1 = potentialsOld2;
    const std::vector<double>& p2 = potentialsOld3;
    std::vector<double> w(n1);
    double beta = 1.0;
    for (std::size_t j = 0; j < n1; ++j) {
      if (order == 1)
        w[j] = p0[j];
      else if (order == 2)
        w[j] = (4.0 / 3.0) * p0[j] - (1.0 / 3.0) * p1[j];
      else
        w[j] = (18.0 / 11.0) * p0[j] - (9.0 / 11.0) * p1[j] + (2.0 / 11.0) * p2[j];
    }
    if (order == 2) beta = 2.0 / 3.0;
    if (order == 3) beta = 6.0 / 11.0;
    std::vector<double> b = MatrixMult(A, w);
    for (std::size_t j = 0; j < n1; ++j) b[j] += beta * dt * currents[j];
    potentials = VectorSolve(std::move(A), b);
  } else {
    // The dense matrices give the first order; no later step goes higher.
    kHigherOrder = false;
    DenseMatrix A(n1, std::vector<double>(n1));
    std::vector<double> b(n1, 0.0);
    for (std::size_t r = 0; r < n1; ++r) {
      const std::vector<double>& T = capacitance[r];
      const std::vector<double>& J = jacobian[r];
      std::vector<double>& a = A[r];
      double s = 0.0;
      for (std::size_t c = 0; c < n1; ++c) {
        a[c] = T[c] + (-dt) * J[c];
        s += a[c] * potentials[c];
      }
      b[r] = s + dt * currents[r];
    }
    std::vector<double*> rows(n1);
    for (std::size_t r = 0; r < n1; ++r) rows[r] = A[r].data();
    const dense::RowLU lu(std::move(rows), n1);
    lu.Solve(b);
    potentials = std::move(b);
  }
  Regulate(dt, 20);
  quadrature->surfaceTime += dt;
}

namespace {

// The early approximate steps of an adaptive run may be retried once with
// half the step; the attempt number k (0 or 3 at the start) tells which.
int FirstAttempt(int solveCount) {
  return solveCount <= 2 * SurfacePotentials::kNumS && SurfacePotentials::kTimeAdapt ? 0 : 3;
}

}  // namespace

bool SurfacePotentials::RetryHalved(int k, double& dt, int& step) {
  if (Regulate(dt, k) || k != 1) return false;
  if (dt > 2.0 * kMinS) {
    potentials = potentialsOld;
    dt /= 2.0;
    --step;
    return true;
  }
  // No retry follows: the first limit met stopped the regulation, so it
  // clamps now as in any later step.
  Regulate(dt, 2);
  return false;
}

void SurfacePotentials::SolveVectorII(double& dt, int& step) {
  MoveHistory(*this);
  ++solveCount;
  int k = FirstAttempt(solveCount);
  const int N = DielectricCount();
  const auto c = static_cast<std::size_t>(N);
  for (;;) {
    const double g = RegulateG(DeltaPhiC(dt), dt);
    ++k;
    for (std::size_t i = 0; i < c; ++i) {
      const double a = jacobianCSR.EXT(static_cast<int>(i), N, 0);
      potentials[i] += (currents[i] * dt - (capToChassis[i] - a * dt) * g) / (capDiagonal[i] - dt * diagonalDerivative[i]);
    }
    potentials[c] += g;
    if (!RetryHalved(k, dt, step)) break;
  }
  quadrature->surfaceTime += dt;
}

void SurfacePotentials::SolveVectorIII(double& dt, int& step) {
  MoveHistory(*this);
  ++solveCount;
  int k = FirstAttempt(solveCount);
  const int N = DielectricCount();
  const auto n = static_cast<std::size_t>(N);
  std::vector<double> b(n + 1), d1(n + 1), b2(n + 1, 0.0), d2(n + 1);
  for (;;) {
    ++k;
    for (std::size_t j = 0; j <= n; ++j) b[j] = dt * currents[j];
    const double g1 = RegulateG(DeltaPhiC2(dt, b), dt);
    for (std::size_t i = 0; i < n; ++i) d1[i] = DeltaPhiI2(g1, dt, static_cast<int>(i), b);
    d1[n] = g1;
    // The off-diagonal step matrix -(T - J dt) among the dielectric
    // elements, applied to the first pass as it is formed.
    for (std::size_t r = 0; r < n; ++r) {
      const double* T = capacitance[r].data();
      const double* J = jacobian[r].data();
      b2[r] = StepRowSum(T, J, d1.data(), dt, 0, r) + StepRowSum(T, J, d1.data(), dt, r + 1, n);
    }
    b2[n] = 0.0;
    const double g2 = RegulateG(DeltaPhiC2(dt, b2), dt);
    for (std::size_t i = 0; i < n; ++i) d2[i] = DeltaPhiI2(g2, dt, static_cast<int>(i), b2);
    d2[n] = g2;
    for (std::size_t j = 0; j <= n; ++j) potentials[j] += d1[j] + d2[j];
    if (!RetryHalved(k, dt, step)) break;
  }
  quadrature->surfaceTime += dt;
}

void SurfacePotentials::UpdatePotentials() {
  const int N = DielectricCount(), M = ElementCount();
  const auto c = static_cast<std::size_t>(N);
  if (femSolver) {
    potentials.at(c) = run.femSurfacePotential;
    quadrature->surfaceTime = run.femSurfaceTime;
  }
  chassisPotential = potentials.at(c);
  std::vector<LPROPERTY>& records = *recordsRef;
  for (std::size_t k = 0; k < c; ++k) {
    allPotentials[k] = potentials[k];
    records[k].potential = potentials[k];
    if (run.sharedMatrix) solverPotentials[k] = potentials[k];
  }
  if (run.sharedMatrix && !chassisPotentials.empty()) chassisPotentials[0] = chassisPotential;
  for (int o = N; o < M; ++o) {
    const auto r = static_cast<std::size_t>(o);
    double own = chassisPotential;
    if (run.sharedMatrix) {
      solverPotentials[r] = chassisPotential;
      own = chassisPotentials.at(static_cast<std::size_t>(ChassisOfMesh(solverToMesh.at(o)) - 1));
    }
    allPotentials[r] = own;
    records[r].potential = own;
  }
}

void SurfacePotentials::ReversePotentials() {
  std::vector<LPROPERTY>& records = *recordsRef;
  for (std::size_t k = 0; k < static_cast<std::size_t>(DielectricCount()); ++k) {
    potentials[k] = allPotentials[k];
    records[k].potential = allPotentials[k];
  }
}

}  // namespace tarrow
