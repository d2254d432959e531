/*
 * Builds, resizes, clears and accesses a sparse matrix in its three storage modes, and packs the
 * position lists its products stream through. Pattern mode keeps only values here and finds rows
 * and slots through the layouts of one registered owner object, so an owner has to be registered
 * before such a matrix is shaped or accessed. Initialize settles the mode, and RST, EXT and INS
 * then branch on it, testing patternMode first. Whole-row and whole-column copies go through EXT
 * and INS, so reads come out scaled and writes go in raw.
 */
#include "linalg/CSRFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

// Non-owning and shared by the whole program: whoever registers an object keeps it alive while
// pattern-mode matrices are in use.
FemMatrix* gPatternOwner = nullptr;

std::string Where(int row, int col) {
  return "(" + std::to_string(row) + ", " + std::to_string(col) + ")";
}

}  // namespace

void SetPatternOwner(FemMatrix* owner) { gPatternOwner = owner; }
FemMatrix* PatternOwner() { return gPatternOwner; }

// Emptying localBegin is what makes Empty() true and Rows() 0. Keep also drops a running trial, so
// timings taken on the old lists do not carry over to new ones.
void ProductLists::Clear() {
  localBegin.clear();
  remoteBegin.clear();
  localPos.clear();
  localValue.clear();
  remoteRank.clear();
  remotePos.clear();
  remoteValue.clear();
  remoteRows.clear();
  ownedExtent = 0;
  ghostExtent.clear();
  builtRowCount = 0;
  localFirst.clear();
  localStep.clear();
  Keep(LocalRuns::Plain);
}

// Stores each row as its first position plus differences. A row at positions 5, 6, 105 gives
// localFirst 5 and steps 0, 1, 99. Equal neighbours pack as step 0; a descending pair or a step
// above 65535 abandons the packing for the whole matrix, not just that row.
bool ProductLists::PackPositions() {
  constexpr std::uint32_t kMaxStep = std::numeric_limits<std::uint16_t>::max();
  const std::size_t rows = Rows();
  localFirst.assign(rows, 0);
  localStep.assign(localBegin.empty() ? 0 : localBegin.back(), 0);
  for (std::size_t j = 0; j < rows; ++j) {
    const std::uint32_t begin = localBegin[j], end = localBegin[j + 1];
    // An empty row keeps first position 0. Without this test, a trailing empty row would read
    // localPos past its end.
    if (begin == end) continue;
    localFirst[j] = localPos[begin];
    for (std::uint32_t k = begin + 1; k < end; ++k) {
      // The order test comes first because the positions are unsigned: a descending pair would
      // wrap in the subtraction and could pass as a small step.
      if (localPos[k] < localPos[k - 1] || localPos[k] - localPos[k - 1] > kMaxStep) {
        ReleasePacked();
        return false;
      }
      localStep[k] = static_cast<std::uint16_t>(localPos[k] - localPos[k - 1]);
    }
  }
  return true;
}

// With localBegin empty, Split() is false again.
void ProductSources::Clear() {
  localColumn.clear();
  localSlot.clear();
  remoteColumn.clear();
  remoteSlot.clear();
  localBegin.clear();
  localPos.clear();
  remoteBegin.clear();
  remoteRank.clear();
  remotePos.clear();
  keptLocalSlot.clear();
  keptLocalColumn.clear();
  keptRemoteSlot.clear();
  keptRemoteColumn.clear();
  columns.clear();
  slotsCoverRows = false;
}

namespace {

const FemMatrix& Owner() {
  if (gPatternOwner == nullptr)
    throw std::logic_error("pattern-mode matrix used before a pattern owner was registered");
  return *gPatternOwner;
}

const init_parvector& PatternLayout(int layoutIndex) {
  const FemMatrix& o = Owner();
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (layoutIndex < 0 || static_cast<std::size_t>(layoutIndex) >= o.layouts.size())
    throw std::logic_error("pattern-mode matrix on layout " + std::to_string(layoutIndex) +
                           ", which does not exist (" + std::to_string(o.layouts.size()) +
                           " layouts)");
  return o.layouts[static_cast<std::size_t>(layoutIndex)];
}

// Owned position of `row`, or -1 when this rank does not own it.
long long OwnedPosition(const init_parvector& L, int row) {
  // A negative row would become a huge unsigned key in the cast below.
  if (row < 0) return -1;
  auto it = L.ownedPos.find(static_cast<std::uint64_t>(row));
  return it == L.ownedPos.end() ? -1 : static_cast<long long>(it->second);
}

// Slot of `col` in the pattern of the owned row at position p, or -1.
int PatternSlot(int layoutIndex, std::size_t p, int col) {
  const FemMatrix& o = Owner();
  // PatternLayout checks the index against layouts only; at() covers columnSlots, which is a
  // separate container.
  const auto& perLayout = o.columnSlots.at(static_cast<std::size_t>(layoutIndex));
  if (p >= perLayout.size()) return -1;
  auto it = perLayout[p].find(col);
  return it == perLayout[p].end() ? -1 : it->second;
}

}  // namespace

// Runs with the member defaults, so a pattern matrix built this way takes layout 0 with one value
// per node. For another layout, default-construct, set layoutIndex and unknownsPerNode, then call
// Initialize.
CSRFormat::CSRFormat(int n, bool hash) { Initialize(n, hash); }

CSRFormat::~CSRFormat() { FreeMemory(); }

// Takes the global size from the layout and the local row count from its owned positions. Vectors
// are resized rather than reassigned, so existing values and scales stay at their indices and only
// added elements get 0 or 1.
void CSRFormat::ShapePattern() {
  patternMode = true;
  const FemMatrix& o = Owner();
  const init_parvector& L = PatternLayout(layoutIndex);
  rowCount = static_cast<std::int32_t>(L.rowLengths.size());
  // One row per owned position of the layout: unknownsPerNode values for each
  // owned node, so multi-component matrices are neither short nor overrun.
  const std::size_t rows = L.ownedGlobal.size();
  if (static_cast<std::size_t>(kMyRank) < o.rankNodes.size()) {
    // With 3 unknowns per node and 10 owned nodes the layout must hold 30 owned positions;
    // anything else throws before the rows are touched.
    const std::size_t expected =
        static_cast<std::size_t>(unknownsPerNode) * o.rankNodes[static_cast<std::size_t>(kMyRank)].size();
    if (expected != rows)
      throw std::logic_error("pattern-mode matrix on layout " + std::to_string(layoutIndex) + ": " +
                             std::to_string(unknownsPerNode) + " values per node x " +
                             std::to_string(o.rankNodes[static_cast<std::size_t>(kMyRank)].size()) +
                             " owned nodes, but the layout has " + std::to_string(rows) +
                             " owned positions");
  }
  rowValues.resize(rows);
  for (std::size_t p = 0; p < rows; ++p) {
    // ownedGlobal leads from owned position to global row, the index rowLengths uses. Rows are
    // stored by position, their lengths by global row.
    auto g = L.ownedGlobal.find(p);
    if (g == L.ownedGlobal.end() || g->second >= L.rowLengths.size())
      throw std::logic_error("pattern layout " + std::to_string(layoutIndex) +
                             " has no row length for owned position " + std::to_string(p));
    rowValues[p].resize(static_cast<std::size_t>(L.rowLengths[g->second]), 0.0);
  }
  rowScale.resize(rows, 1.0);
  colScale.resize(static_cast<std::size_t>(rowCount) + 1, 1.0);
  // The rows may now name other slots than the product lists were built from.
  structurePending = true;
}

// In pattern mode n is ignored, since rowCount comes from the layout. The other modes allocate n
// rows and n + 1 scales, all starting at 1.
void CSRFormat::Initialize(int n, bool hash) {
  if (kCSRLight && !hash) {
    ShapePattern();
    return;
  }
  if (n < 0) throw std::invalid_argument("CSRFormat: negative size " + std::to_string(n));
  rowCount = n;
  const auto size = static_cast<std::size_t>(n);
  // Only a hash request gets here with kCSRLight on, as the other case returned above.
  if (kCSRLight) {
    hashMode = true;
  } else {
    hashMode = hash;
    if (!hash) {
      rowValues.resize(size);
      rowColumns.resize(size);
      rowColumnSlots.resize(size);
      rowScale.resize(size + 1, 1.0);
      colScale.resize(size + 1, 1.0);
      return;
    }
  }
  hashRows.resize(size);
  rowScale.resize(size + 1, 1.0);
  colScale.resize(size + 1, 1.0);
}

// Never shrinks. In pattern mode n only decides whether to reshape; the resulting rowCount is the
// layout's and may differ from n.
void CSRFormat::CSRResize(int n) {
  if (rowCount >= n) {
    // The call follows a remesh even when the matrix need not grow: the rows
    // keep their shape, but the product lists may name old owners and ghosts.
    if (patternMode) structurePending = true;
    return;
  }
  const auto size = static_cast<std::size_t>(n);
  if (patternMode) {
    ShapePattern();
  } else if (hashMode) {
    // A hash matrix grows as a hash matrix whatever kCSRLight says.
    rowCount = n;
    hashRows.resize(size);
    rowScale.resize(size + 1, 1.0);
    colScale.resize(size + 1, 1.0);
  } else if (kCSRLight) {
    ShapePattern();
  } else {
    // The barriers make this branch collective: the ranks of kFEMComm have to enter it together,
    // or those that did will wait.
    WMPI_Barrier(kFEMComm);
    rowCount = n;
    rowValues.resize(size);
    rowColumns.resize(size);
    rowColumnSlots.resize(size);
    rowScale.resize(size + 1, 1.0);
    colScale.resize(size + 1, 1.0);
    WMPI_Barrier(kFEMComm);
  }
}

// Drops the rows but leaves rowCount and the scales. In pattern mode RST() or ShapeRows() brings
// the rows back at their pattern lengths.
void CSRFormat::CSRClear() {
  if (hashMode && !patternMode) {
    hashRows.clear();
  } else {
    rowValues.clear();
    rowColumns.clear();
    rowColumnSlots.clear();
  }
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the outer
// vector's capacity.
void CSRFormat::FreeMemory() {
  if (hashMode && !patternMode) {
    std::vector<std::unordered_map<int, double>>().swap(hashRows);
  } else {
    std::vector<std::vector<double>>().swap(rowValues);
    std::vector<std::vector<int>>().swap(rowColumns);
    std::vector<std::unordered_map<int, int>>().swap(rowColumnSlots);
  }
}

void CSRFormat::ShapeRows() {
  const init_parvector& L = PatternLayout(layoutIndex);
  const std::size_t rows = L.ownedGlobal.size();
  rowValues.resize(rows);
  for (std::size_t p = 0; p < rows; ++p)
    rowValues[p].resize(static_cast<std::size_t>(L.rowLengths.at(L.ownedGlobal.at(p))));
}

// Zeroes the values but leaves the scales, so later reads are still multiplied by them. Pattern
// rows keep their length because slots index into them; the other modes lose their entries.
void CSRFormat::RST() {
  if (patternMode) {
    ShapeRows();
    for (auto& row : rowValues) std::fill(row.begin(), row.end(), 0.0);
  } else if (hashMode) {
    for (auto& row : hashRows) row.clear();
  } else {
    for (auto& row : rowValues) row.clear();
    for (auto& row : rowColumns) row.clear();
    for (auto& row : rowColumnSlots) row.clear();
  }
}

void CSRFormat::RST(int row) {
  if (patternMode) {
    const init_parvector& L = PatternLayout(layoutIndex);
    const long long p = OwnedPosition(L, row);
    if (p < 0 || static_cast<std::size_t>(p) >= rowValues.size())
      throw std::out_of_range("RST: row " + std::to_string(row) + " is not owned by this rank");
    // The row is found by owned position p, its length by global row number.
    rowValues[static_cast<std::size_t>(p)].assign(
        static_cast<std::size_t>(L.rowLengths.at(static_cast<std::size_t>(row))), 0.0);
  } else if (hashMode) {
    hashRows.at(static_cast<std::size_t>(row)).clear();
  } else {
    rowValues.at(static_cast<std::size_t>(row)).clear();
    rowColumns.at(static_cast<std::size_t>(row)).clear();
    rowColumnSlots.at(static_cast<std::size_t>(row)).clear();
  }
}

// Non-strict reads return 0 only for an absent column; a row that is not owned or out of range
// throws either way. A stored 4 with row scale 0.5 and column scale 0.25 reads as 0.5.
double CSRFormat::EXT(int row, int col, int strict) const {
  if (patternMode) {
    const long long p = OwnedPosition(PatternLayout(layoutIndex), row);
    if (p < 0 || static_cast<std::size_t>(p) >= rowValues.size())
      throw std::out_of_range("EXT " + Where(row, col) + ": row not owned by this rank");
    const auto pos = static_cast<std::size_t>(p);
    const int s = PatternSlot(layoutIndex, pos, col);
    if (s < 0) {
      if (strict) throw std::out_of_range("EXT " + Where(row, col) + ": column outside the pattern");
      return 0.0;
    }
    // The row scale is indexed by owned position, the column scale by global column.
    return rowValues[pos].at(static_cast<std::size_t>(s)) * rowScale.at(pos) *
           colScale.at(static_cast<std::size_t>(col));
  }
  if (row < 0) throw std::out_of_range("EXT " + Where(row, col) + ": negative row");
  const auto r = static_cast<std::size_t>(row);
  double stored;
  if (hashMode) {
    const auto& m = hashRows.at(r);
    auto it = m.find(col);
    if (it == m.end()) {
      if (strict) throw std::out_of_range("EXT " + Where(row, col) + ": absent entry");
      return 0.0;
    }
    stored = it->second;
  } else {
    const auto& m = rowColumnSlots.at(r);
    auto it = m.find(col);
    if (it == m.end()) {
      if (strict) throw std::out_of_range("EXT " + Where(row, col) + ": absent entry");
      return 0.0;
    }
    stored = rowValues.at(r).at(static_cast<std::size_t>(it->second));
  }
  return stored * rowScale.at(r) * colScale.at(static_cast<std::size_t>(col));
}

// Writing 0 removes the entry in hash and compressed modes, but in pattern mode it stores a 0 in
// the slot, as the pattern is fixed.
double CSRFormat::INS(int row, int col, double value, int) {
  if (patternMode) {
    const long long p = OwnedPosition(PatternLayout(layoutIndex), row);
    const int s = (p < 0 || static_cast<std::size_t>(p) >= rowValues.size())
                      ? -1
                      : PatternSlot(layoutIndex, static_cast<std::size_t>(p), col);
    if (s < 0) {
      // Zero needs no slot; anything else would have to change the shared pattern.
      if (value == 0.0) return value;
      throw std::out_of_range("INS " + Where(row, col) + ": no slot on this rank");
    }
    rowValues[static_cast<std::size_t>(p)].at(static_cast<std::size_t>(s)) = value;
    return value;
  }
  if (row < 0) throw std::out_of_range("INS " + Where(row, col) + ": negative row");
  const auto r = static_cast<std::size_t>(row);
  if (hashMode) {
    auto& m = hashRows.at(r);
    if (value != 0.0) {  // NaN included
      m[col] = value;
      return value;
    }
    m.erase(col);
    return 0.0;
  }
  auto& slots = rowColumnSlots.at(r);
  auto& values = rowValues.at(r);
  auto& columns = rowColumns.at(r);
  auto it = slots.find(col);
  if (it != slots.end()) {
    if (value != 0.0) {
      values[static_cast<std::size_t>(it->second)] = value;
      return value;
    }
    const auto at = static_cast<std::size_t>(it->second);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(at));
    // Erasing shifts every later slot down by one, so the map is rebuilt. Removing 7 from columns
    // 4, 7, 9 leaves 4 at slot 0 and 9 at slot 1.
    slots.clear();
    for (std::size_t k = 0; k < columns.size(); ++k) slots[columns[k]] = static_cast<int>(k);
    return 0.0;
  }
  if (value == 0.0) return value;
  values.push_back(value);
  columns.push_back(col);
  slots[col] = static_cast<int>(columns.size() - 1);
  return 0.0;
}

// Gives rowCount + 1 values, the last one always 0. With byColumn set, k is a column and the
// result runs over the rows.
std::vector<double> CSRFormat::RowToVector(int k, int byColumn) const {
  std::vector<double> out(static_cast<std::size_t>(rowCount) + 1, 0.0);
  // Entries this rank holds no slot for (rows it does not own in pattern mode,
  // columns outside a row's pattern, absent hash entries) read as 0.
  auto read = [&](int row, int col) {
    if (patternMode) {
      const long long p = OwnedPosition(PatternLayout(layoutIndex), row);
      // Tested here because EXT throws for a row that is not owned even when not strict.
      if (p < 0 || static_cast<std::size_t>(p) >= rowValues.size()) return 0.0;
      if (PatternSlot(layoutIndex, static_cast<std::size_t>(p), col) < 0) return 0.0;
    }
    return EXT(row, col, 0);
  };
  for (int i = 0; i < rowCount; ++i) out[static_cast<std::size_t>(i)] = byColumn ? read(i, k) : read(k, i);
  return out;
}

std::vector<double> CSRFormat::RowToVectorA(int row) const {
  std::vector<double> out = RowToVector(row, 0);
  // Drops the trailing 0, leaving exactly rowCount values.
  out.pop_back();
  return out;
}

// Stores raw values, so writing back what RowToVector returned changes the matrix unless the
// scales are 1. In pattern mode a nonzero value without a slot on this rank throws, with the
// earlier ones already written.
void CSRFormat::VectorToRow(int k, std::vector<double>& v, int byColumn) {
  if (byColumn) {
    if (v.size() < static_cast<std::size_t>(rowCount))
      throw std::out_of_range("VectorToRow: " + std::to_string(v.size()) + " values for " +
                              std::to_string(rowCount) + " rows");
    for (int i = 0; i < rowCount; ++i) INS(i, k, v[static_cast<std::size_t>(i)]);
  } else {
    // Every element of v is written, so its length sets the columns touched. The extra 0 at the
    // end of a RowToVector result is harmless, as INS needs no slot for a zero.
    for (std::size_t i = 0; i < v.size(); ++i) INS(k, static_cast<int>(i), v[i]);
  }
}
