// Serial algebra on hash-row matrices: one column -> value map per row, no
// stored zeros. Every write goes through INS, so an exact zero never stays.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

using HashRows = FemMatrix::HashRows;

std::string At(int row, int col) { return "(" + std::to_string(row) + ", " + std::to_string(col) + ")"; }

void RequireEntry(const HashRows& A, int row, int col, const char* op) {
  if (row < 0 || static_cast<std::size_t>(row) >= A.size())
    throw std::out_of_range(std::string(op) + " " + At(row, col) + ": row outside the " + std::to_string(A.size()) +
                            " rows");
  if (col < 0) throw std::out_of_range(std::string(op) + " " + At(row, col) + ": negative column");
}

// Column c's rows, ascending, for every column below `order`.
std::vector<std::vector<int>> RowsByColumn(const HashRows& A, int order) {
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(std::max(order, 0)));
  for (std::size_t j = 0; j < A.size(); ++j)
    for (const auto& [c, v] : A[j])
      if (c >= 0 && c < order) rows[static_cast<std::size_t>(c)].push_back(static_cast<int>(j));
  return rows;
}

// Rows k..n-1 pre-pivoted on the unreduced matrix over columns 0..last: for
// each k the first of the largest magnitudes in column k comes up. `swap` is
// told of every exchange.
template <class OnSwap>
void PrePivot(HashRows& A, int n, int last, OnSwap&& swap) {
  for (int k = 0; k + 1 < n; ++k)
    for (int l = k + 1; l < n; ++l)
      if (std::fabs(FemMatrix::EXT(A, l, k)) > std::fabs(FemMatrix::EXT(A, k, k))) {
        for (int c = 0; c <= last; ++c) {
          const double a = FemMatrix::EXT(A, k, c), b = FemMatrix::EXT(A, l, c);
          FemMatrix::INS(A, k, c, b);
          FemMatrix::INS(A, l, c, a);
        }
        swap(k, l);
      }
}

void RequireRows(const HashRows& B, std::size_t n, const char* op) {
  if (B.size() < n)
    throw std::out_of_range(std::string(op) + ": the second matrix has " + std::to_string(B.size()) +
                            " rows, fewer than " + std::to_string(n));
}

}  // namespace

double FemMatrix::EXT(const HashRows& A, int row, int col) {
  RequireEntry(A, row, col, "EXT");
  const auto& m = A[static_cast<std::size_t>(row)];
  const auto it = m.find(col);
  return it == m.end() ? 0.0 : it->second;
}

void FemMatrix::INS(HashRows& A, int row, int col, double value) {
  RequireEntry(A, row, col, "INS");
  auto& m = A[static_cast<std::size_t>(row)];
  if (value == 0.0)
    m.erase(col);
  else
    m[col] = value;  // NaN included
}

void FemMatrix::INS(HashRows& A, int row, int col, double value, std::set<int>& record, int tag) {
  INS(A, row, col, value);
  if (value != 0.0) record.insert(tag);
}

std::vector<double> FemMatrix::MatrixMult(const HashRows& A, const std::vector<double>& x) const {
  std::vector<double> y(A.size(), 0.0);
  const double* xs = x.data();
  const std::size_t size = x.size();
  // Each row's entries are nodes of its own list: the first node of a row a
  // few ahead is fetched while this one is summed.
  constexpr std::size_t kAhead = 8;
  for (std::size_t j = 0; j < A.size(); ++j) {
    if (j + kAhead < A.size() && !A[j + kAhead].empty()) __builtin_prefetch(&*A[j + kAhead].begin(), 0, 1);
    double sum = 0.0;
    for (const auto& [k, v] : A[j]) {
      // One unsigned compare also refuses a negative column.
      if (static_cast<std::size_t>(static_cast<unsigned>(k)) >= size) [[unlikely]]
        throw std::out_of_range("MatrixMult " + At(static_cast<int>(j), k) + ": the vector has " +
                                std::to_string(size) + " entries");
      sum += v * xs[static_cast<unsigned>(k)];
    }
    y[j] = sum;
  }
  return y;
}

HashRows FemMatrix::MatrixScalar(const HashRows& A, double s) const {
  HashRows C(A.size());
  for (std::size_t j = 0; j < A.size(); ++j)
    for (const auto& [k, v] : A[j]) INS(C, static_cast<int>(j), k, s * v);
  return C;
}

HashRows FemMatrix::MatrixMult(const HashRows& A, const HashRows& B) const {
  const int n = static_cast<int>(A.size());
  RequireRows(B, A.size(), "MatrixMult");
  HashRows C(A.size());
  const std::vector<std::vector<int>> byColumn = RowsByColumn(A, n);
  std::vector<int> cols;
  // C[h][l] sums A[h][i] B[i][l] in ascending i, each step written back, so
  // that an exact cancellation leaves no entry.
  for (std::size_t i = 0; i < byColumn.size(); ++i) {
    cols.clear();
    for (const auto& [l, v] : B[i])
      if (l >= 0 && l < n) cols.push_back(l);
    std::sort(cols.begin(), cols.end());
    for (int h : byColumn[i]) {
      const double a = A[static_cast<std::size_t>(h)].at(static_cast<int>(i));
      for (int l : cols) INS(C, h, l, EXT(C, h, l) + a * B[i].at(l));
    }
  }
  return C;
}

HashRows FemMatrix::MatrixAdd(const HashRows& A, const HashRows& B) const {
  const int n = static_cast<int>(A.size());
  RequireRows(B, A.size(), "MatrixAdd");
  HashRows C(A.size());
  for (int c = 0; c < n; ++c) {
    const auto& a = A[static_cast<std::size_t>(c)];
    const auto& b = B[static_cast<std::size_t>(c)];
    for (const auto& [j, v] : a)
      if (j >= 0 && j < n) {
        const auto it = b.find(j);
        INS(C, c, j, it == b.end() ? v : v + it->second);
      }
    for (const auto& [j, v] : b)
      if (j >= 0 && j < n && !a.count(j)) INS(C, c, j, v);
  }
  return C;
}

std::vector<double> FemMatrix::VectorSolve(HashRows A, std::vector<double>& b) const {
  const int n = static_cast<int>(b.size());
  if (A.size() < b.size())
    throw std::out_of_range("VectorSolve: " + std::to_string(A.size()) + " rows for a right-hand side of " +
                            std::to_string(n));
  for (int j = 0; j < n; ++j) INS(A, j, n, b[static_cast<std::size_t>(j)]);
  PrePivot(A, n, n, [](int, int) {});
  // Row j -= h row l over every entry of row l, the right-hand side column
  // included: without the fill-in the elimination would be exact only for
  // the patterns that need none.
  for (int l = 0; l + 1 < n; ++l) {
    auto& pivotRow = A[static_cast<std::size_t>(l)];
    if (EXT(A, l, l) == 0.0) {
      int best = -1;
      for (int j = l + 1; j < n; ++j)
        if (EXT(A, j, l) != 0.0 && (best < 0 || std::fabs(EXT(A, j, l)) > std::fabs(EXT(A, best, l)))) best = j;
      if (best >= 0) std::swap(pivotRow, A[static_cast<std::size_t>(best)]);
    }
    const double pivot = EXT(A, l, l);
    for (int j = l + 1; j < n; ++j) {
      auto& row = A[static_cast<std::size_t>(j)];
      const auto below = row.find(l);
      if (below == row.end()) continue;
      const double h = below->second / pivot;
      row.erase(below);
      for (const auto& [c, v] : pivotRow)
        if (c != l) INS(A, j, c, EXT(A, j, c) - h * v);
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (int l = n - 1; l >= 0; --l) {
    double xl = EXT(A, l, n);
    for (const auto& [c, v] : A[static_cast<std::size_t>(l)])
      if (c > l && c < n) xl -= v * x[static_cast<std::size_t>(c)];
    const double d = EXT(A, l, l);
    if (d != 0.0) xl /= d;  // NaN divides too
    x[static_cast<std::size_t>(l)] = xl;
  }
  return x;
}

HashRows FemMatrix::MatrixInvert(HashRows A) {
  const int n = static_cast<int>(A.size());
  HashRows inv(A.size()), L(A.size());
  std::vector<int> perm(A.size());
  for (int k = 0; k < n; ++k) perm[static_cast<std::size_t>(k)] = k;
  PrePivot(A, n, n - 1, [&](int p, int j) { std::swap(perm[static_cast<std::size_t>(p)], perm[static_cast<std::size_t>(j)]); });

  // Each row's own pattern is updated; a row that keeps any non-zero value
  // also takes its diagonal into the walk, so a missing one can be filled.
  for (int p = 0; p + 1 < n; ++p)
    for (int r = p + 1; r < n; ++r) {
      const double w = EXT(A, r, p) / EXT(A, p, p);
      INS(L, r, p, w);
      std::set<int> keys;
      for (const auto& [c, v] : A[static_cast<std::size_t>(r)]) keys.insert(c);
      for (auto it = keys.begin(); it != keys.end(); ++it) {
        const int c = *it;
        INS(A, r, c, EXT(A, r, c) - EXT(A, p, c) * w, keys, r);
      }
    }

  const int every = n / 50 + 1;
  std::vector<double> y(A.size());
  const std::size_t flag = static_cast<std::size_t>(neighbourOrder);
  for (int X = 0; X < n; ++X) {
    if (X % every == 0)
      *kGCout << "Matrix inversion approximate: " << std::fixed << std::setprecision(0) << X * 100.0 / n << "%"
              << std::endl;
    for (int k = 0; k < n; ++k) INS(A, k, n, perm[static_cast<std::size_t>(k)] == X ? 1.0 : 0.0);
    std::set<int> rows = InvCollected(A, n);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      const int key = *it;
      const double R = EXT(A, key, n);
      for (int l = key + 1; l < n; ++l) INS(A, l, n, EXT(A, l, n) - EXT(L, l, key) * R, rows, l);
    }
    for (int l = n - 1; l >= 0; --l) {
      double yl = EXT(A, l, n);
      std::set<int> cols;
      for (const auto& [c, v] : A[static_cast<std::size_t>(l)]) cols.insert(c);
      for (int c : cols)
        if (c > l && c < n) yl -= EXT(A, l, c) * y[static_cast<std::size_t>(c)];
      y[static_cast<std::size_t>(l)] = yl / EXT(A, l, l);
    }
    for (int m = 0; m < n; ++m) {
      INS(inv, m, X, y[static_cast<std::size_t>(m)]);
      if (std::isnan(y[static_cast<std::size_t>(m)])) {
        if (flag < solverFlags.size()) solverFlags[flag] = true;
        break;
      }
    }
  }
  return inv;
}
