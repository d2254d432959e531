// The program's sparse matrix, in one of three storage modes:
//  - pattern: values only, one row per owned position of a partition layout;
//    the columns and their slots belong to the pattern owner (the root object)
//    and are shared by every matrix on that layout;
//  - hash: one column -> value map per row, every rank may hold every row;
//  - compressed: per row a value list, a column list and a column map (only
//    when kCSRLight is off).
// A read returns stored value * rowScale[row] * colScale[col]; writes store raw values.
#pragma once

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "linalg/ColumnScale.h"

class FemMatrix;

// The object whose layouts, rankNodes, columnSlots and slotColumns define the
// patterns of every pattern-mode matrix: the root object (see FemMatrix()),
// or whatever object a test registers. Pattern-mode operations throw
// std::logic_error while none is registered.
void SetPatternOwner(FemMatrix* owner);
FemMatrix* PatternOwner();

// Registers `owner` for its lifetime and restores the one before it, for the
// tests and benchmarks that work on matrices of their own.
class PatternOwnerScope {
 public:
  explicit PatternOwnerScope(FemMatrix* owner) : saved_(PatternOwner()) { SetPatternOwner(owner); }
  ~PatternOwnerScope() { SetPatternOwner(saved_); }
  PatternOwnerScope(const PatternOwnerScope&) = delete;
  PatternOwnerScope& operator=(const PatternOwnerScope&) = delete;

 private:
  FemMatrix* saved_;
};

// Distributed product lists of a pattern-mode matrix, one run of local and one
// run of remote entries per owned row (row j = owned position j), stored back
// to back so that a product streams through flat arrays. The scaling is folded
// into the values. Built by FemMatrix::GetParallelStructure.
struct ProductLists {
  std::vector<std::uint32_t> localBegin;   // rows + 1 offsets into the local arrays
  std::vector<std::uint32_t> remoteBegin;  // rows + 1 offsets into the remote arrays
  std::vector<std::uint32_t> localPos;     // position in the operand's own slot
  std::vector<double> localValue;
  std::vector<std::uint32_t> remoteRank;   // owner of the column
  std::vector<std::uint32_t> remotePos;    // position in that owner's ghost slot
  std::vector<double> remoteValue;
  std::vector<std::uint32_t> remoteRows;  // rows with remote entries, ascending
  // Operand shape the lists were built for: own-slot length and ghost-slot
  // length per rank, so that a product can refuse an operand of another layout.
  std::uint64_t ownedExtent = 0;
  std::vector<std::uint64_t> ghostExtent;
  std::int32_t builtRowCount = 0;  // rowCount when built, to notice a pattern change
  // The local positions once more, packed: each row's first position and a
  // 16-bit step from each entry to the next (0 for a row's first entry). A
  // 7-point row streams 18 bytes of positions instead of 28; a product bound
  // by memory bandwidth gains that share. Empty where a row's positions do
  // not ascend by steps below 2^16. The const product that ends a form trial
  // frees them where the form kept does not read them.
  mutable std::vector<std::uint32_t> localFirst;
  mutable std::vector<std::uint16_t> localStep;
  // How the product reads the local runs; the arithmetic is the same in
  // every form. The matrix's first products after its lists are built try
  // the forms in turn and time themselves, then all ranks keep the fastest
  // (FemMatrixProducts.cpp): the products are the only faithful trial, and
  // they change no bit. Both are set from within the const products.
  enum class LocalRuns : std::uint8_t { Plain, ReadAhead, Packed, PackedAhead };
  mutable LocalRuns localRuns = LocalRuns::Plain;
  struct FormTrial {
    std::uint8_t forms = 0;  // the first `forms` of LocalRuns are on trial; 0: none
    std::uint8_t timed = 0;  // products timed so far
    double best[4] = {};     // each form's fastest product, seconds
  };
  mutable FormTrial trial;

  LocalRuns FormNow() const {
    return trial.forms == 0 ? localRuns : static_cast<LocalRuns>(trial.timed % trial.forms);
  }
  bool ReadsPacked() const { return FormNow() == LocalRuns::Packed || FormNow() == LocalRuns::PackedAhead; }
  // The next kTrialRounds * forms products (FemMatrixProducts.cpp) try the
  // first `forms` forms in turn; collective, as the last one agrees the form.
  void BeginTrial(std::uint8_t forms) {
    trial = {};
    trial.forms = forms;
    for (double& b : trial.best) b = std::numeric_limits<double>::infinity();
  }
  // Ends any trial: every product from now on reads the runs in `form`.
  void Keep(LocalRuns form) const {
    localRuns = form;
    trial = {};
  }

  std::size_t Rows() const { return localBegin.empty() ? 0 : localBegin.size() - 1; }
  bool Empty() const { return localBegin.empty(); }
  void Clear();
  // Fills localFirst and localStep from localPos; false, both left empty,
  // where some row does not fit the packed form.
  bool PackPositions();
  // Frees the packed copy (assigning {} would keep its capacity: 18 bytes a
  // row of a 7-point matrix held for nothing).
  void ReleasePacked() const {
    std::vector<std::uint32_t>().swap(localFirst);
    std::vector<std::uint16_t>().swap(localStep);
  }
};

// Where each product entry's value comes from: entry n of a row's local (or
// remote) run of the pattern takes rowValues[row][slot] * rowScale[row] *
// colScale[column]. Entries whose value is 0 are left out of the runs the
// products read (a block matrix whose blocks couple only on the diagonal
// holds two zeros for every value): x * 0 added to a sum that starts at +0
// changes no bit of it for finite x. Once a matrix has such entries, the
// pattern's runs are kept here and ProductLists holds the entries left.
struct ProductSources {
  std::vector<std::uint32_t> localColumn;  // below 2^31: rowCount is 32-bit
  std::vector<std::uint32_t> localSlot;
  std::vector<std::uint32_t> remoteColumn;
  std::vector<std::uint32_t> remoteSlot;
  // The pattern's runs, empty while ProductLists holds every entry.
  std::vector<std::uint32_t> localBegin, localPos, remoteBegin, remoteRank, remotePos;
  // Once split, the slot and column of each entry the runs hold, in their
  // order: a build whose zeros lie where the last one's did refreshes only
  // these, after one count of each row's nonzero values (RefreshValues).
  std::vector<std::uint32_t> keptLocalSlot, keptLocalColumn, keptRemoteSlot, keptRemoteColumn;
  // Every column of the pattern once: their scales must be finite for an
  // entry of value 0 to be left out without reading its scale.
  std::vector<std::uint32_t> columns;
  bool slotsCoverRows = false;  // each row's pattern names every slot of its values once
  bool Split() const { return !localBegin.empty(); }
  void Clear();
};

class CSRFormat {
 public:
  std::int32_t rowCount = 0;  // global number of unknowns
  bool hashMode = false;
  bool patternMode = false;  // tested before hashMode by every accessor
  std::int32_t layoutIndex = 0;
  // Values per mesh node of the layout (1, 3 or 4); pattern rows number
  // unknownsPerNode * owned nodes.
  std::int32_t unknownsPerNode = 1;
  std::vector<std::unordered_map<int, double>> hashRows;
  std::vector<std::vector<double>> rowValues;
  std::vector<std::vector<int>> rowColumns;
  std::vector<std::unordered_map<int, int>> rowColumnSlots;
  std::vector<double> rowScale;  // pattern: per owned row; otherwise rowCount + 1
  ColumnScale colScale;          // rowCount + 1, by global column; see ColumnScale
  ProductLists productRows;
  ProductSources productSources;
  bool structurePending = true;

  CSRFormat() = default;
  CSRFormat(int n, bool hash);
  ~CSRFormat();
  CSRFormat(const CSRFormat&) = default;
  CSRFormat& operator=(const CSRFormat&) = default;
  CSRFormat(CSRFormat&&) = default;
  CSRFormat& operator=(CSRFormat&&) = default;

  void Initialize(int n, bool hash);
  // Grows to n rows; at or below rowCount only marks the product lists for a rebuild.
  void CSRResize(int n);
  void CSRClear();
  void FreeMemory();
  void RST();
  void RST(int row);
  // Pattern mode: every owned row at its pattern's length, the values it
  // holds kept, for a build that clears each row where it adds its terms.
  void ShapeRows();
  double EXT(int row, int col, int strict) const;
  double INS(int row, int col, double value, int unused = 0);
  std::vector<double> RowToVector(int k, int byColumn) const;
  std::vector<double> RowToVectorA(int row) const;
  void VectorToRow(int k, std::vector<double>& v, int byColumn);

 private:
  void ShapePattern();
};
