#include "linalg/VectorOps.h"

#include <cmath>

std::vector<double> VecAdd(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] + b[i];
  return r;
}

std::vector<double> VecSub(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] - b[i];
  return r;
}

std::vector<double> VecMult(const std::vector<double>& a, double s) {
  std::vector<double> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = s * a[i];
  return r;
}

void VecAddMult(std::vector<double>& a, const std::vector<double>& b, double s) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += s * b[i];
}

double VecDot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

double Dot2(const std::vector<double>& a) { return VecDot(a, a); }

double VecDist(const std::vector<double>& a, const std::vector<double>& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double PointSep(const std::vector<double>& a, const std::vector<double>& b) { return VecDist(a, b); }

std::vector<double> MidPoint(const std::vector<double>& a, const std::vector<double>& b) {
  return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

std::vector<double> Paramtr(const std::vector<double>& a, const std::vector<double>& b, double t) {
  return {t * b[0] - (t - 1.0) * a[0], t * b[1] - (t - 1.0) * a[1], t * b[2] - (t - 1.0) * a[2]};
}

std::vector<double> CrossVec(const std::vector<double>& a, const std::vector<double>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double AbV(double x) { return x < 0.0 ? -x : x; }

std::vector<double> Norm(const DenseMatrix& P) {
  std::vector<double> n = CrossVec(VecSub(P[1], P[0]), VecSub(P[2], P[0]));
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return {n[0] / len, n[1] / len, n[2] / len};
}

std::vector<double> MidT(const DenseMatrix& T) {
  const std::vector<double> sum = VecAdd(VecAdd(VecMult(T[0], 1.0), VecMult(T[1], 1.0)), VecMult(T[2], 1.0));
  return VecMult(sum, 0.3333333333333333);
}

std::vector<double> Rodrigues(const std::vector<double>& v, const std::vector<double>& k, double theta) {
  const std::array<double, 3> r = RotateAbout(v, k, std::cos(theta), std::sin(theta));
  return {r[0], r[1], r[2]};
}

bool TestApproach(const std::vector<double>& P, const std::vector<double>& Q, const DenseMatrix& T,
                  std::vector<double>& X) {
  double hit[3];
  if (!TestApproach(P, Q, T[0], T[1], T[2], hit)) return false;
  X = {hit[0], hit[1], hit[2]};
  return true;
}

std::vector<double> MatrixMult(const DenseMatrix& M, const std::vector<double>& x) {
  const std::size_t n = M.size();
  std::vector<double> y(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) sum += M[i][k] * x[k];
    y[i] = sum;
  }
  return y;
}

DenseMatrix MatrixAdd(const DenseMatrix& A, const DenseMatrix& B) {
  const std::size_t n = A.size();
  DenseMatrix C(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k) C[i][k] = A[i][k] + B[i][k];
  return C;
}

DenseMatrix MatrixScalar(const DenseMatrix& A, double s) {
  const std::size_t n = A.size();
  DenseMatrix C(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k) C[i][k] = s * A[i][k];
  return C;
}
