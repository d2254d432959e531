// In-place sums and scalings of CSRFormat matrices in each storage mode. The
// hash and compressed modes combine raw stored values: a read through EXT
// carries the row and column scales, and writing that back raw would scale
// the entry a second time.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

std::size_t StoredRows(const CSRFormat& A) { return A.hashMode ? A.hashRows.size() : A.rowColumns.size(); }

void RequireRows(const CSRFormat& A, const char* op, const char* which) {
  if (StoredRows(A) < static_cast<std::size_t>(std::max(A.rowCount, 0)))
    throw std::out_of_range(std::string(op) + ": " + which + " stores " + std::to_string(StoredRows(A)) +
                            " of its " + std::to_string(A.rowCount) + " rows");
}

// The raw stored value at (row, col), 0 when absent.
double Raw(const CSRFormat& A, int row, int col) {
  const auto r = static_cast<std::size_t>(row);
  if (A.hashMode) {
    const auto& m = A.hashRows[r];
    const auto it = m.find(col);
    return it == m.end() ? 0.0 : it->second;
  }
  const auto& slots = A.rowColumnSlots[r];
  const auto it = slots.find(col);
  return it == slots.end() ? 0.0 : A.rowValues[r][static_cast<std::size_t>(it->second)];
}

// The stored (column, raw value) pairs of a row below column `order`, by
// ascending column, copied so that the caller may write to the row.
std::vector<std::pair<int, double>> RawRow(const CSRFormat& A, int row, int order) {
  std::vector<std::pair<int, double>> out;
  const auto r = static_cast<std::size_t>(row);
  if (A.hashMode) {
    for (const auto& [c, v] : A.hashRows[r])
      if (c >= 0 && c < order) out.emplace_back(c, v);
  } else {
    const std::vector<int>& cols = A.rowColumns[r];
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k] >= 0 && cols[k] < order) out.emplace_back(cols[k], A.rowValues[r][k]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class OptionalBarrier {
 public:
  OptionalBarrier(WMPI_Handle comm, bool on) : comm_(comm), on_(on) {
    if (on_) WMPI_Barrier(comm_);
  }
  ~OptionalBarrier() {
    if (on_) WMPI_Barrier(comm_);
  }

 private:
  WMPI_Handle comm_;
  bool on_;
};

}  // namespace

void FemMatrix::MatrixAddScale(CSRFormat& A, CSRFormat& B, double s) const {
  // Barriers on both sides, also where this rank owns no row or throws.
  const OptionalBarrier barrier(comm, true);
  if (A.patternMode) {
    if (!B.patternMode || B.layoutIndex != A.layoutIndex || B.rowValues.size() != A.rowValues.size())
      throw std::logic_error("MatrixAddScale: the second matrix is not of the first one's pattern (layout " +
                             std::to_string(A.layoutIndex) + ", " + std::to_string(A.rowValues.size()) + " rows)");
    for (std::size_t d = 0; d < A.rowValues.size(); ++d) {
      std::vector<double>& a = A.rowValues[d];
      const std::vector<double>& b = B.rowValues[d];
      if (b.size() != a.size())
        throw std::logic_error("MatrixAddScale: owned row " + std::to_string(d) + " has " + std::to_string(a.size()) +
                               " slots in the first matrix and " + std::to_string(b.size()) + " in the second");
      for (std::size_t k = 0; k < a.size(); ++k) a[k] += s * b[k];
    }
    return;
  }
  if (B.patternMode) throw std::logic_error("MatrixAddScale: a pattern-mode matrix added to a row-stored one");
  RequireRows(A, "MatrixAddScale", "the first matrix");
  if (StoredRows(B) < static_cast<std::size_t>(std::max(A.rowCount, 0)))
    throw std::out_of_range("MatrixAddScale: the second matrix stores " + std::to_string(StoredRows(B)) +
                            " rows, fewer than " + std::to_string(A.rowCount));
  // The hash mode walks every column B holds; the compressed mode the columns
  // below the order.
  const int order = A.hashMode ? std::numeric_limits<int>::max() : A.rowCount;
  for (int k = 0; k < A.rowCount; ++k)
    for (const auto& [c, v] : RawRow(B, k, order)) A.INS(k, c, Raw(A, k, c) + s * v);
}

void FemMatrix::MatrixAddScale(CSRFormat& A, std::vector<double>& v, double s) const {
  const OptionalBarrier barrier(comm, !kCSRLight);
  auto value = [&](std::uint64_t g, std::size_t row) {
    if (g >= v.size())
      throw std::out_of_range("MatrixAddScale: row " + std::to_string(row) + " needs entry " + std::to_string(g) +
                              " of a vector of " + std::to_string(v.size()));
    return v[g];
  };
  if (A.patternMode) {
    const auto L = static_cast<std::size_t>(A.layoutIndex);
    const init_parvector& layout = layouts.at(L);
    const ColumnSlotRows& rows = columnSlots.at(L);
    for (std::size_t p = 0; p < A.rowValues.size(); ++p) {
      const auto g = layout.ownedGlobal.find(p);
      const ColumnSlot* slot = g == layout.ownedGlobal.end() || p >= rows.size()
                                   ? nullptr
                                   : rows[p].find(static_cast<int>(g->second));
      if (!slot || slot == rows[p].end())
        throw std::out_of_range("MatrixAddScale: owned row " + std::to_string(p) + " of layout " +
                                std::to_string(L) + " has no slot for its diagonal");
      A.rowValues[p].at(static_cast<std::size_t>(slot->second)) += s * value(g->second, p);
    }
    return;
  }
  RequireRows(A, "MatrixAddScale", "the matrix");
  for (int i = 0; i < A.rowCount; ++i)
    A.INS(i, i, Raw(A, i, i) + s * value(static_cast<std::uint64_t>(i), static_cast<std::size_t>(i)));
}

void FemMatrix::MatrixScale(CSRFormat& A, double s) const {
  const OptionalBarrier barrier(comm, !kCSRLight);
  if (A.patternMode) {
    for (std::vector<double>& row : A.rowValues)
      for (double& a : row) a *= s;
    return;
  }
  RequireRows(A, "MatrixScale", "the matrix");
  const int order = A.hashMode ? std::numeric_limits<int>::max() : A.rowCount;
  for (int k = 0; k < A.rowCount; ++k)
    for (const auto& [c, v] : RawRow(A, k, order)) A.INS(k, c, v * s);
}
