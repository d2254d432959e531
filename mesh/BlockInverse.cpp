// Dense inversion by recursive two-by-two blocks through the Schur complement.
#include <cmath>

#include "linalg/DenseLU.h"
#include "mesh/GeometryRecord.h"

namespace {

bool AllFinite(const DenseMatrix& M) {
  for (const auto& row : M)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

DenseMatrix Block(const DenseMatrix& M, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
  DenseMatrix out(r1 - r0, std::vector<double>(c1 - c0));
  for (std::size_t r = r0; r < r1; ++r)
    for (std::size_t c = c0; c < c1; ++c) out[r - r0][c - c0] = M[r][c];
  return out;
}

DenseMatrix PivotedInverse(const DenseMatrix& M) {
  const int n = static_cast<int>(M.size());
  std::vector<double> flat;
  flat.reserve(M.size() * M.size());
  for (const auto& row : M) flat.insert(flat.end(), row.begin(), row.begin() + n);
  const DenseLU lu(std::move(flat), n);
  DenseMatrix inverse(M.size(), std::vector<double>(M.size()));
  std::vector<double> column(M.size());
  for (int c = 0; c < n; ++c) {
    lu.InverseColumn(c, column);
    for (std::size_t r = 0; r < M.size(); ++r) inverse[r][static_cast<std::size_t>(c)] = column[r];
  }
  return inverse;
}

// The recursion as it stands: no pivoting.
DenseMatrix BlockRecursion(const DenseMatrix& M) {
  const std::size_t n = M.size();
  if (n == 1) return {{1.0 / M[0][0]}};
  if (n == 2) {
    const double det = M[0][0] * M[1][1] - M[1][0] * M[0][1];
    return {{M[1][1] / det, -M[0][1] / det}, {-M[1][0] / det, M[0][0] / det}};
  }
  const std::size_t h = n / 2;
  const std::vector<DenseMatrix> blocks = GeometryRecord::block_inverse(
      Block(M, 0, h, 0, h), Block(M, 0, h, h, n), Block(M, h, n, 0, h), Block(M, h, n, h, n));
  DenseMatrix out(n, std::vector<double>(n));
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) {
      const DenseMatrix& b = blocks[(r < h ? 0 : 2) + (c < h ? 0 : 1)];
      out[r][c] = b[r < h ? r : r - h][c < h ? c : c - h];
    }
  return out;
}

}  // namespace

DenseMatrix GeometryRecord::matrix_mult_12(const DenseMatrix& A, const DenseMatrix& B, double s) {
  const std::size_t rows = A.size(), cols = B[0].size(), inner = B.size();
  DenseMatrix C(rows);
  for (auto& row : C) row.assign(cols, 0.0);
  for (std::size_t k = 0; k < cols; ++k)
    for (std::size_t l = 0; l < rows; ++l)
      for (std::size_t m = 0; m < inner; ++m) C[l][k] += (A[l][m] * s) * B[m][k];
  return C;
}

DenseMatrix GeometryRecord::matrix_add_12(const DenseMatrix& A, const DenseMatrix& B) {
  DenseMatrix C(A.size(), std::vector<double>(A[0].size()));
  for (std::size_t k = 0; k < A.size(); ++k)
    for (std::size_t l = 0; l < A[0].size(); ++l) C[k][l] = A[k][l] + B[k][l];
  return C;
}

DenseMatrix GeometryRecord::invert(const DenseMatrix& M) {
  DenseMatrix inverse = BlockRecursion(M);
  // Without pivoting a singular leading block breaks the recursion of an
  // invertible matrix.
  if (!AllFinite(inverse) && AllFinite(M)) return PivotedInverse(M);
  return inverse;
}

std::vector<DenseMatrix> GeometryRecord::block_inverse(const DenseMatrix& A, const DenseMatrix& B,
                                                       const DenseMatrix& C, const DenseMatrix& D) {
  const DenseMatrix Ai = invert(A);
  const DenseMatrix S = matrix_add_12(D, matrix_mult_12(C, matrix_mult_12(Ai, B, 1.0), -1.0));
  const DenseMatrix Si = invert(S);
  const DenseMatrix CAi = matrix_mult_12(C, Ai, 1.0);
  DenseMatrix topLeft = matrix_add_12(Ai, matrix_mult_12(Ai, matrix_mult_12(B, matrix_mult_12(Si, CAi, 1.0), 1.0), 1.0));
  DenseMatrix topRight = matrix_mult_12(Ai, matrix_mult_12(B, Si, 1.0), -1.0);
  DenseMatrix bottomLeft = matrix_mult_12(Si, CAi, -1.0);
  return {std::move(topLeft), std::move(topRight), std::move(bottomLeft), Si};
}
