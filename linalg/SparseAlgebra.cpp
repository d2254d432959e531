// Whole-matrix algebra on hash-mode (or compressed) CSRFormat matrices on one
// rank, and their inverse over the matrix-inversion group. Reads are scaled,
// results carry unit scales; a zero result is not stored.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Globals.h"
#include "linalg/DenseLU.h"
#include "linalg/FemMatrix.h"
#include "linalg/InversionGroup.h"

namespace {

void RequireRowStorage(const CSRFormat& A, const char* op) {
  if (A.patternMode)
    throw std::logic_error(std::string(op) + " needs a hash-mode or compressed matrix, not a pattern-mode one");
}

// f(column, scaled value) for every stored entry of a row.
template <class F>
void ForEachEntry(const CSRFormat& A, int row, F&& f) {
  const double rs = A.rowScale.at(static_cast<std::size_t>(row));
  if (A.hashMode) {
    for (const auto& [c, v] : A.hashRows.at(static_cast<std::size_t>(row)))
      f(c, v * rs * A.colScale.at(static_cast<std::size_t>(c)));
    return;
  }
  const std::vector<int>& cols = A.rowColumns.at(static_cast<std::size_t>(row));
  const std::vector<double>& vals = A.rowValues.at(static_cast<std::size_t>(row));
  for (std::size_t k = 0; k < cols.size(); ++k)
    f(cols[k], vals[k] * rs * A.colScale.at(static_cast<std::size_t>(cols[k])));
}

std::size_t StoredRows(const CSRFormat& A) { return A.hashMode ? A.hashRows.size() : A.rowColumns.size(); }

}  // namespace

std::vector<double> FemMatrix::MatrixMult(CSRFormat& A, const std::vector<double>& x) const {
  std::vector<double> y(static_cast<std::size_t>(std::max(A.rowCount, 0)), 0.0);
  if (A.patternMode) {
    if (!ownershipReady)
      throw std::logic_error("MatrixMult of a pattern-mode matrix before the node ownership is built");
    const init_parvector& layout = layouts.at(static_cast<std::size_t>(A.layoutIndex));
    const auto& slots = slotColumns.at(static_cast<std::size_t>(A.layoutIndex));
    for (std::size_t d = 0; d < A.rowValues.size(); ++d) {
      const std::uint64_t g = layout.ownedGlobal.at(d);
      const std::vector<double>& vals = A.rowValues[d];
      double sum = 0.0;
      for (std::size_t s = 0; s < vals.size(); ++s) {
        const int c = slots[d].at(static_cast<int>(s));
        sum += ((vals[s] * A.rowScale[d]) * std::as_const(A.colScale)[static_cast<std::size_t>(c)]) * x[c];
      }
      y[g] = sum;
    }
    return y;
  }
  const std::size_t rows = std::min(y.size(), StoredRows(A));
  for (std::size_t j = 0; j < rows; ++j) {
    double sum = 0.0;
    if (A.hashMode) {
      ForEachEntry(A, static_cast<int>(j), [&](int c, double v) { sum += v * x[c]; });
    } else {
      const std::vector<int>& cols = A.rowColumns[j];
      for (std::size_t k = 0; k < cols.size(); ++k) sum += x[cols[k]] * A.rowValues[j][k];
    }
    y[j] = sum;
  }
  return y;
}

double FemMatrix::MatrixMult(CSRFormat& A, const std::vector<double>& x, int row) const {
  RequireRowStorage(A, "MatrixMult");
  double sum = 0.0;
  if (A.hashMode) {
    ForEachEntry(A, row, [&](int c, double v) { sum += v * x[c]; });
  } else {
    const std::vector<int>& cols = A.rowColumns.at(static_cast<std::size_t>(row));
    for (std::size_t k = 0; k < cols.size(); ++k) sum += x[cols[k]] * A.rowValues[row][k];
  }
  return sum;
}

CSRFormat FemMatrix::MatrixMult(const CSRFormat& A, const CSRFormat& B) {
  RequireRowStorage(A, "MatrixMult");
  RequireRowStorage(B, "MatrixMult");
  const int n = A.rowCount;
  CSRFormat C(n, A.hashMode);
  // Row i of C = sum over A(i, h) of A(i, h) * row h of B, with h ascending.
  std::vector<double> acc(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  std::vector<char> touched(acc.size(), 0);
  std::vector<int> cols;
  std::vector<std::pair<int, double>> rowA;
  const int every = n / 20;
  const std::size_t rowsA = std::min(static_cast<std::size_t>(std::max(n, 0)), StoredRows(A));
  for (std::size_t i = 0; i < rowsA; ++i) {
    if (matrixProgress && every != 0 && static_cast<int>(i) % every == 0)
      *kGCout << "Build matrices final phase " << matrixPhase << " approximate: " << std::fixed
              << std::setprecision(0) << (100.0 * static_cast<double>(i) / n) << "%" << std::endl;
    rowA.clear();
    ForEachEntry(A, static_cast<int>(i), [&](int h, double a) { rowA.emplace_back(h, a); });
    std::sort(rowA.begin(), rowA.end());
    for (const auto& [h, a] : rowA) {
      if (h < 0 || static_cast<std::size_t>(h) >= StoredRows(B)) continue;
      ForEachEntry(B, h, [&](int u, double bv) {
        if (u < 0 || u >= n) return;
        if (!touched[u]) {
          touched[u] = 1;
          cols.push_back(u);
        }
        acc[u] += bv * a;
      });
    }
    for (int u : cols) {
      C.INS(static_cast<int>(i), u, acc[u]);
      acc[u] = 0.0;
      touched[u] = 0;
    }
    cols.clear();
  }
  if (matrixProgress) ++matrixPhase;
  return C;
}

CSRFormat FemMatrix::MatrixAdd(const CSRFormat& A, const CSRFormat& B) const {
  RequireRowStorage(A, "MatrixAdd");
  RequireRowStorage(B, "MatrixAdd");
  const int n = A.rowCount;
  if (static_cast<int>(StoredRows(B)) < n)
    throw std::out_of_range("MatrixAdd: the second matrix has fewer than " + std::to_string(n) + " rows");
  CSRFormat C(n, A.hashMode);
  const std::size_t rowsA = std::min(static_cast<std::size_t>(std::max(n, 0)), StoredRows(A));
  for (std::size_t j = 0; j < rowsA; ++j)
    ForEachEntry(A, static_cast<int>(j), [&](int c, double v) { C.INS(j, c, C.EXT(j, c, 0) + v); });
  for (int j = 0; j < n; ++j)
    ForEachEntry(B, j, [&](int c, double v) { C.INS(j, c, C.EXT(j, c, 0) + v); });
  return C;
}

CSRFormat FemMatrix::MatrixScalar(CSRFormat& A, double s) const {
  RequireRowStorage(A, "MatrixScalar");
  CSRFormat C(A.rowCount, A.hashMode);
  const std::size_t rows = std::min(static_cast<std::size_t>(std::max(A.rowCount, 0)), StoredRows(A));
  for (std::size_t k = 0; k < rows; ++k)
    ForEachEntry(A, static_cast<int>(k), [&](int c, double v) { C.INS(k, c, v * s); });
  return C;
}

CSRFormat FemMatrix::MatrixInvert(CSRFormat A) {
  const InversionGroup group(invertOwner);
  if (!group.Member()) return A;
  RequireRowStorage(A, "MatrixInvert");

  int n = A.rowCount;
  int hash = A.hashMode ? 1 : 0;
  group.Bcast(n);
  group.Bcast(hash);
  // Dense working copy: the inverse of a sparse matrix is dense anyway, and the
  // elimination fills in.
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  if (group.IsRoot()) {
    const std::size_t rows = std::min(static_cast<std::size_t>(n), StoredRows(A));
    for (std::size_t j = 0; j < rows; ++j)
      ForEachEntry(A, static_cast<int>(j), [&](int c, double v) {
        if (c >= 0 && c < n) a[j * n + c] = v;
      });
  }
  for (int j = 0; j < n; ++j) group.Bcast(&a[static_cast<std::size_t>(j) * n], n);

  const DenseLU lu(std::move(a), n, EliminationProgress(n));
  std::vector<std::vector<double>> columns;
  InverseColumns(group, lu, columns, "Matrix inversion part c approximate: ");

  CSRFormat inv(n, hash == 1);
  const std::size_t flag = static_cast<std::size_t>(neighbourOrder);
  auto raiseFlag = [&] {
    if (flag < solverFlags.size()) solverFlags[flag] = true;
  };
  for (int c = 0; c < n; ++c)
    if (group.Mine(c))
      for (double v : columns[c])
        if (std::isnan(v)) raiseFlag();
  if (!group.IsRoot()) {
    inv.CSRClear();
    return inv;
  }
  for (int c = 0; c < n; ++c) {
    for (int m = 0; m < n; ++m) {
      const double v = columns[c][m];
      inv.INS(m, c, v);
      if (std::isnan(v)) {  // a singular pivot: the column ends at its first NaN
        raiseFlag();
        break;
      }
    }
  }
  return inv;
}
