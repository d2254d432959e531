// Distributed vector operations, the distributed product and its lists.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "linalg/FemMatrix.h"

namespace {

using Vec = std::vector<double>;
using PVec = parvector<double>;

std::vector<double>& Own(PVec& v) { return v.slots.at(static_cast<std::size_t>(kMyRank)); }
const std::vector<double>& Own(const PVec& v) { return v.slots.at(static_cast<std::size_t>(kMyRank)); }
std::vector<double>& Own(Vec& v) { return v; }
const std::vector<double>& Own(const Vec& v) { return v; }

void RequireLength(std::size_t have, std::size_t need, const char* op) {
  if (have < need)
    throw std::out_of_range(std::string(op) + ": operand of " + std::to_string(have) +
                            " entries, " + std::to_string(need) + " needed");
}

}  // namespace

template <class A, class B>
double FemMatrix::VecDotMPI(const A& a, const B& b) const {
  const Vec& x = Own(a);
  const Vec& y = Own(b);
  if (y.size() < x.size()) tarrow::BrokenInvariant("VecDotMPI", "second operand is shorter than the first");
  double local = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) local += x[i] * y[i];
  double global = local;
  WMPI_Allreduce(&local, &global, 1, WMPI_DOUBLE, WMPI_SUM, comm);
  return global;
}

template <class A, class B>
void FemMatrix::VecAddMultMPI(A& a, const B& b, double s) const {
  Vec& x = Own(a);
  const Vec& y = Own(b);
  RequireLength(y.size(), x.size(), "VecAddMultMPI");
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = x[i] + s * y[i];
}

template <class A, class B>
void FemMatrix::VecMultAddMPI(A& a, const B& b, double s) const {
  Vec& x = Own(a);
  const Vec& y = Own(b);
  RequireLength(y.size(), x.size(), "VecMultAddMPI");
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = s * x[i] + y[i];
}

template <class A, class B, class C>
void FemMatrix::VecMultAddMPI(A& a, const B& b, const C& c, double s) const {
  Vec& x = Own(a);
  const Vec& y = Own(b);
  const Vec& z = Own(c);
  RequireLength(y.size(), x.size(), "VecMultAddMPI");
  RequireLength(z.size(), x.size(), "VecMultAddMPI");
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = s * y[i] + z[i];
}

template <class A>
std::vector<double> FemMatrix::VecMultMPI(const A& a, double s) const {
  const Vec& x = Own(a);
  Vec out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = s * x[i];
  return out;
}

std::vector<double> FemMatrix::VecAddMPI(const std::vector<double>& a, const std::vector<double>& b) const {
  RequireLength(b.size(), a.size(), "VecAddMPI");
  Vec out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
  return out;
}

namespace {

// The lists are built on every rank before a collective product: a fault
// found on some ranks only throws, and the driver's stop releases the rest.
[[noreturn]] void PatternFault(const CSRFormat& A, const std::string& what) {
  tarrow::BrokenInvariant("GetParallelStructure",
                          "product lists of the matrix on layout " + std::to_string(A.layoutIndex) + ": " + what);
}

std::uint32_t Narrow(std::size_t v, const CSRFormat& A) {
  if (v > std::numeric_limits<std::uint32_t>::max()) PatternFault(A, "more entries than a rank can list");
  return static_cast<std::uint32_t>(v);
}

void StartFormTrial(ProductLists& L, WMPI_Handle comm);

// What RefreshKept needs of the pattern, once per build of the lists: its
// columns, and whether each row lists every slot of its values exactly once
// (only then does a count of a row's nonzero values count its entries').
void NoteColumns(const CSRFormat& A, const ColumnSlotRows& pattern, ProductSources& S) {
  S.columns.assign(S.localColumn.begin(), S.localColumn.end());
  S.columns.insert(S.columns.end(), S.remoteColumn.begin(), S.remoteColumn.end());
  std::sort(S.columns.begin(), S.columns.end());
  S.columns.erase(std::unique(S.columns.begin(), S.columns.end()), S.columns.end());
  S.columns.shrink_to_fit();
  std::vector<char> seen;
  S.slotsCoverRows = true;
  for (std::size_t j = 0; j < A.rowValues.size() && S.slotsCoverRows; ++j) {
    const std::size_t length = A.rowValues[j].size();
    if (pattern[j].size() != length) {
      S.slotsCoverRows = false;
      break;
    }
    seen.assign(length, 0);
    for (const auto& cs : pattern[j]) {
      char& mark = seen[static_cast<std::size_t>(cs.second)];
      if (mark) S.slotsCoverRows = false;
      mark = 1;
    }
  }
}

// True when the lists no longer describe the rows of A (first call, new
// pattern, rows added or removed): a product must never use old slots.
bool ListsStale(const CSRFormat& A, const ColumnSlotRows& pattern) {
  const ProductLists& L = A.productRows;
  const ProductSources& S = A.productSources;
  const std::size_t rows = A.rowValues.size();
  if (A.structurePending || L.Rows() != rows || L.builtRowCount != A.rowCount) return true;
  const std::uint32_t* lb = S.Split() ? S.localBegin.data() : L.localBegin.data();
  const std::uint32_t* rb = S.Split() ? S.remoteBegin.data() : L.remoteBegin.data();
  for (std::size_t j = 0; j < rows; ++j) {
    const std::size_t listed = (lb[j + 1] - lb[j]) + (rb[j + 1] - rb[j]);
    if (j >= pattern.size() || listed != pattern[j].size()) return true;
  }
  return false;
}

// Room for more entries in a run that holds fewer than its pattern's `full`:
// the capacity it has, or an eighth more, exactly (no doubling).
template <class T>
void Grow(std::vector<T>& v, std::size_t full) {
  std::size_t n = v.capacity() > v.size() ? v.capacity() : v.size() + v.size() / 8 + 64;
  n = std::min(n, full);
  v.reserve(n);
  v.resize(n);
}

// The refresh of a split matrix whose zeros lie where they lay at the last
// refresh: the entries held are rewritten in place and each row's values are
// counted instead of scaled and tested one by one. False, with the values
// partly written, where that cannot be shown (a zero moved, appeared or went,
// a scale is not finite or a product underflowed): the full refresh then
// decides. The entries held are exactly those the full refresh keeps: each
// gives a value other than 0, and as many values of the row are other than 0
// as it holds, so every other value is 0 and, its scales finite, so is its
// scaled value.
bool RefreshKept(const CSRFormat& A, ProductLists& L, const ProductSources& S) {
  if (!S.slotsCoverRows || S.keptLocalSlot.size() != L.localPos.size() ||
      S.keptRemoteSlot.size() != L.remotePos.size() ||
      (!S.columns.empty() && S.columns.back() >= A.colScale.size()))
    return false;
  const double* colScale = std::as_const(A.colScale).data();
  bool finite = true;
  for (const std::uint32_t c : S.columns) finite &= std::isfinite(colScale[c]);
  if (!finite) return false;
  const std::size_t rows = L.Rows();
  for (std::size_t j = 0; j < rows; ++j) {
    const std::vector<double>& row = A.rowValues[j];
    const double* values = row.data();
    const double rs = A.rowScale[j];
    std::uint32_t nonzero = 0;
    for (std::size_t s = 0; s < row.size(); ++s) nonzero += values[s] != 0.0 ? 1u : 0u;
    const std::uint32_t held =
        (L.localBegin[j + 1] - L.localBegin[j]) + (L.remoteBegin[j + 1] - L.remoteBegin[j]);
    if (nonzero != held || !std::isfinite(rs)) return false;
    bool kept = true;
    for (std::uint32_t k = L.localBegin[j]; k < L.localBegin[j + 1]; ++k) {
      const double v = values[S.keptLocalSlot[k]] * rs * colScale[S.keptLocalColumn[k]];
      L.localValue[k] = v;
      kept &= v != 0.0;
    }
    for (std::uint32_t k = L.remoteBegin[j]; k < L.remoteBegin[j + 1]; ++k) {
      const double v = values[S.keptRemoteSlot[k]] * rs * colScale[S.keptRemoteColumn[k]];
      L.remoteValue[k] = v;
      kept &= v != 0.0;
    }
    if (!kept) return false;
  }
  return true;
}

// Scaled values of the pattern's entries into the runs the products read,
// leaving out those that are 0 (see ProductSources). Until a rank's matrix
// first has one, its runs are the pattern's and this is one pass over them.
// True when the entries left differ from those of the previous call, so
// that a packed copy of the positions must be formed afresh.
bool RefreshValues(const CSRFormat& A, ProductLists& L, ProductSources& S) {
  const std::size_t rows = L.Rows();
  const double* colScale = std::as_const(A.colScale).data();
  bool fresh = false;  // the runs were the pattern's until now
  if (S.Split() && RefreshKept(A, L, S)) return false;
  if (!S.Split()) {
    bool zero = false;
    for (std::size_t j = 0; j < rows; ++j) {
      const double* values = A.rowValues[j].data();
      const double rs = A.rowScale[j];
      for (std::uint32_t k = L.localBegin[j]; k < L.localBegin[j + 1]; ++k) {
        const double v = values[S.localSlot[k]] * rs * colScale[S.localColumn[k]];
        L.localValue[k] = v;
        zero |= v == 0.0;
      }
      for (std::uint32_t k = L.remoteBegin[j]; k < L.remoteBegin[j + 1]; ++k) {
        const double v = values[S.remoteSlot[k]] * rs * colScale[S.remoteColumn[k]];
        L.remoteValue[k] = v;
        zero |= v == 0.0;
      }
    }
    if (!zero) return false;
    fresh = true;
    S.localBegin = L.localBegin;
    S.localPos = L.localPos;
    S.remoteBegin = L.remoteBegin;
    S.remoteRank = L.remoteRank;
    S.remotePos = L.remotePos;
  }
  // In place where the runs were the pattern's: an entry moves only down.
  // The runs hold the entries left, growing back to the pattern's size only
  // where more are left than before.
  bool changed = fresh;
  std::uint32_t w = 0, wr = 0;
  const std::size_t fullLocal = S.localPos.size(), fullRemote = S.remotePos.size();
  for (std::size_t j = 0; j < rows; ++j) {
    const double* values = A.rowValues[j].data();
    const double rs = A.rowScale[j];
    changed |= L.localBegin[j] != w;
    L.localBegin[j] = w;
    for (std::uint32_t k = S.localBegin[j]; k < S.localBegin[j + 1]; ++k) {
      const double v = values[S.localSlot[k]] * rs * colScale[S.localColumn[k]];
      if (v == 0.0) continue;
      if (w == L.localPos.size()) {
        changed = true;
        Grow(L.localPos, fullLocal);
        Grow(L.localValue, fullLocal);
      }
      if (w == S.keptLocalSlot.size()) Grow(S.keptLocalSlot, fullLocal), Grow(S.keptLocalColumn, fullLocal);
      changed |= L.localPos[w] != S.localPos[k];
      L.localPos[w] = S.localPos[k];
      S.keptLocalSlot[w] = S.localSlot[k];
      S.keptLocalColumn[w] = S.localColumn[k];
      L.localValue[w++] = v;
    }
    L.remoteBegin[j] = wr;
    for (std::uint32_t k = S.remoteBegin[j]; k < S.remoteBegin[j + 1]; ++k) {
      const double v = values[S.remoteSlot[k]] * rs * colScale[S.remoteColumn[k]];
      if (v == 0.0) continue;
      if (wr == L.remotePos.size()) {
        Grow(L.remoteRank, fullRemote);
        Grow(L.remotePos, fullRemote);
        Grow(L.remoteValue, fullRemote);
      }
      if (wr == S.keptRemoteSlot.size()) Grow(S.keptRemoteSlot, fullRemote), Grow(S.keptRemoteColumn, fullRemote);
      L.remoteRank[wr] = S.remoteRank[k];
      L.remotePos[wr] = S.remotePos[k];
      S.keptRemoteSlot[wr] = S.remoteSlot[k];
      S.keptRemoteColumn[wr] = S.remoteColumn[k];
      L.remoteValue[wr++] = v;
    }
  }
  changed |= L.localBegin[rows] != w;
  L.localBegin[rows] = w;
  L.remoteBegin[rows] = wr;
  // The room the zeros held is released when the runs are first split; a
  // later refresh keeps what it grew to, as the entries left can alternate
  // between two counts from build to build (a coupling term on and off).
  auto fit = [fresh](auto& v, std::size_t n) {
    v.resize(n);
    if (fresh) v.shrink_to_fit();
  };
  fit(L.localPos, w);
  fit(L.localValue, w);
  fit(L.remoteRank, wr);
  fit(L.remotePos, wr);
  fit(L.remoteValue, wr);
  fit(S.keptLocalSlot, w);
  fit(S.keptLocalColumn, w);
  fit(S.keptRemoteSlot, wr);
  fit(S.keptRemoteColumn, wr);
  return changed;
}

}  // namespace

void FemMatrix::GetParallelStructure(CSRFormat& A) const {
  if (!A.patternMode) PatternFault(A, "distributed products need a pattern-mode matrix");
  if (A.layoutIndex < 0 || static_cast<std::size_t>(A.layoutIndex) >= layouts.size() ||
      static_cast<std::size_t>(A.layoutIndex) >= columnSlots.size())
    PatternFault(A, "no such layout or pattern");
  const init_parvector& layout = layouts[static_cast<std::size_t>(A.layoutIndex)];
  const auto& pattern = columnSlots[static_cast<std::size_t>(A.layoutIndex)];
  const std::size_t rows = A.rowValues.size();
  if (A.rowScale.size() < rows) PatternFault(A, "fewer row scales than rows");
  ProductLists& L = A.productRows;
  ProductSources& S = A.productSources;

  // Every rank rebuilds when one must: the form trial that a rebuild starts
  // ends in a reduction, which all ranks must reach in the same product.
  int stale = ListsStale(A, pattern) ? 1 : 0;
  WMPI_Allreduce(&stale, &stale, 1, WMPI_INT, WMPI_MAX, comm);
  const bool rebuild = stale != 0;
  if (rebuild) {
    if (rows > pattern.size()) PatternFault(A, "more rows than the pattern describes");
    L.Clear();
    S.Clear();
    L.ghostExtent.assign(layout.slotMaps.size(), 0);
    L.localBegin.reserve(rows + 1);
    L.remoteBegin.reserve(rows + 1);
    for (std::size_t j = 0; j < rows; ++j) {
      L.localBegin.push_back(Narrow(L.localPos.size(), A));
      L.remoteBegin.push_back(Narrow(L.remotePos.size(), A));
      for (const auto& [c, s] : pattern[j]) {
        if (c < 0 || static_cast<std::size_t>(c) + 1 >= A.colScale.size() ||
            s < 0 || static_cast<std::size_t>(s) >= A.rowValues[j].size())
          PatternFault(A, "column " + std::to_string(c) + " slot " + std::to_string(s) +
                              " does not fit row " + std::to_string(j));
        const auto g = static_cast<std::uint64_t>(c);
        auto own = layout.ownedPos.find(g);
        if (own != layout.ownedPos.end()) {
          L.localPos.push_back(Narrow(own->second, A));
          L.ownedExtent = std::max<std::uint64_t>(L.ownedExtent, own->second + 1);
          S.localColumn.push_back(static_cast<std::uint32_t>(c));
          S.localSlot.push_back(static_cast<std::uint32_t>(s));
          continue;
        }
        if (nodeCount <= 0) PatternFault(A, "nodeCount is not set");
        const int node = static_cast<int>(g % static_cast<std::uint64_t>(nodeCount));
        const int owner = TableOwner(ownerRank, node);
        if (owner < 0 || static_cast<std::size_t>(owner) >= layout.slotMaps.size())
          PatternFault(A, "column " + std::to_string(c) + " has no owner");
        const auto r = static_cast<std::size_t>(owner);
        auto q = layout.slotMaps[r].find(g);
        if (q == layout.slotMaps[r].end())
          PatternFault(A, "column " + std::to_string(c) + " is not a ghost of rank " + std::to_string(r));
        L.remoteRank.push_back(static_cast<std::uint32_t>(r));
        L.remotePos.push_back(Narrow(q->second, A));
        L.ghostExtent[r] = std::max<std::uint64_t>(L.ghostExtent[r], q->second + 1);
        S.remoteColumn.push_back(static_cast<std::uint32_t>(c));
        S.remoteSlot.push_back(static_cast<std::uint32_t>(s));
      }
    }
    L.localBegin.push_back(Narrow(L.localPos.size(), A));
    L.remoteBegin.push_back(Narrow(L.remotePos.size(), A));
    L.localValue.resize(L.localPos.size());
    L.remoteValue.resize(L.remotePos.size());
    for (std::size_t j = 0; j < rows; ++j)
      if (L.remoteBegin[j + 1] > L.remoteBegin[j]) L.remoteRows.push_back(static_cast<std::uint32_t>(j));
    NoteColumns(A, pattern, S);
    L.builtRowCount = A.rowCount;
    A.structurePending = false;
  }

  // A packed copy that no longer fits the entries left is dropped (PackPositions).
  if (RefreshValues(A, L, S) && !rebuild && !L.localStep.empty()) L.PackPositions();
  if (rebuild) StartFormTrial(L, comm);
}

namespace {

}  // namespace

std::string FemMatrix::ProductProblem(const CSRFormat& A, const parvector<double>& x,
                                      std::size_t resultLength) const {
  const ProductLists& L = A.productRows;
  auto fault = [&](const std::string& what) {
    return "product lists of the matrix on layout " + std::to_string(A.layoutIndex) + ": " + what;
  };
  if (x.layoutIndex != A.layoutIndex)
    return fault("operand is a vector of layout " + std::to_string(x.layoutIndex));
  if (static_cast<std::size_t>(kMyRank) >= x.slots.size()) return fault("operand has no own slot");
  if (L.Empty()) return {};
  if (A.structurePending)
    return fault("the matrix was re-shaped since the lists were built; call GetParallelStructure");
  if (Own(x).size() < L.ownedExtent) return fault("operand is shorter than the matrix rows");
  for (std::size_t r = 0; r < L.ghostExtent.size(); ++r)
    if (L.ghostExtent[r] > 0 && (r >= x.slots.size() || x.slots[r].size() < L.ghostExtent[r]))
      return fault("operand lacks ghosts of rank " + std::to_string(r));
  if (resultLength < L.Rows()) return fault("result is shorter than the matrix rows");
  return {};
}

namespace {

// Checks, before any message is exchanged, that the lists are current and fit
// the operand and result. Another rank may pass where this one fails: the
// throw reaches the driver, whose stop releases the group from the exchange.
void CheckProduct(const FemMatrix& m, const CSRFormat& A, const PVec& x, std::size_t resultLength,
                  const char* call) {
  const std::string problem = m.ProductProblem(A, x, resultLength);
  if (!problem.empty()) tarrow::BrokenInvariant(call, problem);
}

// Row j: local terms in list order, then remote terms in list order, one sum
// per row; Subtract: y[j] = b[j] - (terms), accumulated as 0 - t1 - t2 ... + b[j].
// The local terms need no ghost, so they are summed into y while the ghost
// exchange is in flight (LocalTerms), and the remote terms are added to the
// same running sum once it has arrived (RemoteTerms): the operations and
// their order are those of one pass, so the result is bit for bit the same.
// The local runs are read in one of four forms (ProductLists::LocalRuns),
// all with the same arithmetic: plain or packed positions (16-bit steps, 10
// instead of 12 bytes an entry), each with or without software read-ahead.
// The hints help where a core's own prefetch keeps too few lines in flight
// for the streams beside x and y: on a 15-core EPYC with the runs in memory
// they took a fifth off the time, on another machine with the runs in its
// cache they added a third to a half. Packing pays only where the product is
// bound by memory bandwidth. So each matrix times the forms in its first
// products and keeps the fastest, one form for all ranks.
constexpr std::uint32_t kPrefetchAhead = 512;  // list entries, 4 KiB of values

// A hint only: the address may lie past the end of the run, so it is formed
// as a number, not by pointer arithmetic.
template <class T>
void Hint(const T* at) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead * sizeof(T)), 0, 0);
}

template <bool Subtract, bool Ahead>
void LocalRows(const ProductLists& L, double* __restrict y, const double* __restrict xo) {
  const std::size_t rows = L.Rows();
  const std::uint32_t* __restrict lb = L.localBegin.data();
  const std::uint32_t* __restrict lp = L.localPos.data();
  const double* __restrict lv = L.localValue.data();
  for (std::size_t j = 0; j < rows; ++j) {
    const std::uint32_t begin = lb[j], end = lb[j + 1];
    if constexpr (Ahead) {
      Hint(lv + begin);
      Hint(lp + begin);
    }
    double sum = 0.0;
    for (std::uint32_t k = begin; k < end; ++k) {
      if constexpr (Subtract) sum -= xo[lp[k]] * lv[k];
      else sum += xo[lp[k]] * lv[k];
    }
    y[j] = sum;
  }
}

template <bool Subtract, bool Ahead>
void PackedRows(const ProductLists& L, double* __restrict y, const double* __restrict xo) {
  const std::size_t rows = L.Rows();
  const std::uint32_t* __restrict lb = L.localBegin.data();
  const std::uint32_t* __restrict first = L.localFirst.data();
  const std::uint16_t* __restrict step = L.localStep.data();
  const double* __restrict lv = L.localValue.data();
  for (std::size_t j = 0; j < rows; ++j) {
    const std::uint32_t begin = lb[j], end = lb[j + 1];
    if constexpr (Ahead) {
      Hint(lv + begin);
      if (j % 16 == 0) Hint(first + j);
      if ((begin & 31u) < 8u) Hint(step + begin);
    }
    std::uint32_t pos = first[j];
    double sum = 0.0;
    for (std::uint32_t k = begin; k < end; ++k) {
      pos += step[k];
      if constexpr (Subtract) sum -= xo[pos] * lv[k];
      else sum += xo[pos] * lv[k];
    }
    y[j] = sum;
  }
}

template <bool Subtract>
void LocalRunsOf(const ProductLists& L, double* y, const double* xo, ProductLists::LocalRuns form) {
  // Entries left out after the positions were packed can leave a step that
  // 16 bits do not hold: the form then reads the plain positions.
  if (L.localStep.empty() && form != ProductLists::LocalRuns::ReadAhead) form = ProductLists::LocalRuns::Plain;
  switch (form) {
    case ProductLists::LocalRuns::ReadAhead: LocalRows<Subtract, true>(L, y, xo); return;
    case ProductLists::LocalRuns::Packed: PackedRows<Subtract, false>(L, y, xo); return;
    case ProductLists::LocalRuns::PackedAhead: PackedRows<Subtract, true>(L, y, xo); return;
    case ProductLists::LocalRuns::Plain: LocalRows<Subtract, false>(L, y, xo); return;
  }
}

template <bool Subtract>
void LocalTerms(const ProductLists& L, double* y, const PVec& x) {
  LocalRunsOf<Subtract>(L, y, Own(x).data(), L.FormNow());
}

// Below this the runs sit in any cache and no form can pay.
constexpr std::size_t kTrialBytes = std::size_t{8} << 20;

// Products a form trial times of each form; a form other than the plain one
// must save a twentieth to be kept.
constexpr int kTrialRounds = 3;

// Puts the forms on trial where some rank's runs are that large. Packing is
// tried where every rank's runs fit it, so small matrices hold no second
// copy; one left unused is freed by the product that ends the trial.
void StartFormTrial(ProductLists& L, WMPI_Handle comm) {
  using Form = ProductLists::LocalRuns;
  L.Keep(Form::Plain);
  int large = std::size_t{L.localBegin.back()} * (sizeof(std::uint32_t) + sizeof(double)) >= kTrialBytes ? 1 : 0;
  WMPI_Allreduce(&large, &large, 1, WMPI_INT, WMPI_MAX, comm);
  if (large == 0) return;
  int packs = L.PackPositions() ? 1 : 0;
  WMPI_Allreduce(&packs, &packs, 1, WMPI_INT, WMPI_MIN, comm);
  if (packs == 0) L.ReleasePacked();
  L.BeginTrial(packs != 0 ? 4 : 2);
}

// Times one product that reads the local runs, while a trial is on. A form
// is rated by its slowest rank, as the ranks wait for that one at the
// exchange (one rank that kept another form alone held the others back).
class TrialClock {
 public:
  TrialClock(const ProductLists& L, WMPI_Handle comm) : L_(L), comm_(comm) {
    if (L_.trial.forms != 0) t0_ = std::chrono::steady_clock::now();
  }
  void Stop() const {
    ProductLists::FormTrial& t = L_.trial;
    if (t.forms == 0) return;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    double& best = t.best[t.timed % t.forms];
    best = std::min(best, s);
    if (++t.timed < kTrialRounds * t.forms) return;
    double slowest[4];
    WMPI_Allreduce(t.best, slowest, t.forms, WMPI_DOUBLE, WMPI_MAX, comm_);
    std::uint8_t pick = 0;
    for (std::uint8_t f = 1; f < t.forms; ++f)
      if (slowest[f] < 0.95 * slowest[0] && slowest[f] < slowest[pick]) pick = f;
    L_.Keep(static_cast<ProductLists::LocalRuns>(pick));
    if (!L_.ReadsPacked()) L_.ReleasePacked();
  }

 private:
  const ProductLists& L_;
  WMPI_Handle comm_;
  std::chrono::steady_clock::time_point t0_{};
};

template <bool Subtract>
void RemoteTerms(const ProductLists& L, double* y, const PVec& x, const double* b) {
  const std::size_t rows = L.Rows();
  const std::vector<double>* slots = x.slots.data();
  const std::uint32_t* rb = L.remoteBegin.data();
  const std::uint32_t* rr = L.remoteRank.data();
  const std::uint32_t* rp = L.remotePos.data();
  const double* rv = L.remoteValue.data();
  // Without a right-hand side only the rows that have remote terms change.
  const std::size_t count = Subtract ? rows : L.remoteRows.size();
  const std::uint32_t* list = L.remoteRows.data();
  for (std::size_t t = 0; t < count; ++t) {
    const std::size_t j = Subtract ? t : list[t];
    const std::uint32_t begin = rb[j], end = rb[j + 1];
    double sum = y[j];
    for (std::uint32_t k = begin; k < end; ++k) {
      if constexpr (Subtract) sum -= slots[rr[k]][rp[k]] * rv[k];
      else sum += slots[rr[k]][rp[k]] * rv[k];
    }
    if constexpr (Subtract) sum += b[j];
    y[j] = sum;
  }
}

}  // namespace

template <class Y>
void FemMatrix::MatVecMPI(const CSRFormat& A, Y& y, parvector<double>& x) const {
  Vec& out = Own(y);
  CheckProduct(*this, A, x, out.size(), "MatVecMPI");
  const TrialClock clock(A.productRows, comm);
  tarrow::FaultPoint("product start");
  PostGhostRefresh(x);
  const ExchangeScope<double> scope(*this, x);
  LocalTerms<false>(A.productRows, out.data(), x);
  tarrow::FaultPoint("product exchange");
  FinishGhostRefresh(x);
  tarrow::FaultPoint("product end");
  RemoteTerms<false>(A.productRows, out.data(), x, nullptr);
  clock.Stop();
}

template <class Y>
void FemMatrix::SubMatVecAddMPI(const CSRFormat& A, Y& y, parvector<double>& x,
                                const std::vector<double>& b) const {
  Vec& out = Own(y);
  CheckProduct(*this, A, x, out.size(), "SubMatVecAddMPI");
  if (b.size() < A.productRows.Rows())
    tarrow::BrokenInvariant("SubMatVecAddMPI", "right-hand side is shorter than the matrix rows");
  const TrialClock clock(A.productRows, comm);
  tarrow::FaultPoint("product start");
  PostGhostRefresh(x);
  const ExchangeScope<double> scope(*this, x);
  if (out.data() == b.data()) {
    // y is b: each row reads its b before the row is written, so the rows are
    // formed whole once the ghosts are in (in no form: the trial skips it).
    tarrow::FaultPoint("product exchange");
    FinishGhostRefresh(x);
    const ProductLists& L = A.productRows;
    for (std::size_t j = 0; j < L.Rows(); ++j) {
      const double bj = b[j];
      double sum = 0.0;
      for (std::uint32_t k = L.localBegin[j]; k < L.localBegin[j + 1]; ++k)
        sum -= x.slots[static_cast<std::size_t>(kMyRank)][L.localPos[k]] * L.localValue[k];
      for (std::uint32_t k = L.remoteBegin[j]; k < L.remoteBegin[j + 1]; ++k)
        sum -= x.slots[L.remoteRank[k]][L.remotePos[k]] * L.remoteValue[k];
      out[j] = sum + bj;
    }
    return;
  }
  LocalTerms<true>(A.productRows, out.data(), x);
  tarrow::FaultPoint("product exchange");
  FinishGhostRefresh(x);
  tarrow::FaultPoint("product end");
  RemoteTerms<true>(A.productRows, out.data(), x, b.data());
  clock.Stop();
}

template double FemMatrix::VecDotMPI(const Vec&, const Vec&) const;
template double FemMatrix::VecDotMPI(const PVec&, const PVec&) const;
template double FemMatrix::VecDotMPI(const PVec&, const Vec&) const;
template double FemMatrix::VecDotMPI(const Vec&, const PVec&) const;
template void FemMatrix::VecAddMultMPI(PVec&, const PVec&, double) const;
template void FemMatrix::VecAddMultMPI(PVec&, const Vec&, double) const;
template void FemMatrix::VecAddMultMPI(Vec&, const PVec&, double) const;
template void FemMatrix::VecAddMultMPI(Vec&, const Vec&, double) const;
template void FemMatrix::VecMultAddMPI(PVec&, const PVec&, double) const;
template void FemMatrix::VecMultAddMPI(PVec&, const Vec&, double) const;
template void FemMatrix::VecMultAddMPI(Vec&, const PVec&, double) const;
template void FemMatrix::VecMultAddMPI(Vec&, const Vec&, double) const;
template void FemMatrix::VecMultAddMPI(PVec&, const PVec&, const PVec&, double) const;
template void FemMatrix::VecMultAddMPI(PVec&, const Vec&, const PVec&, double) const;
template void FemMatrix::VecMultAddMPI(PVec&, const PVec&, const Vec&, double) const;
template void FemMatrix::VecMultAddMPI(Vec&, const Vec&, const PVec&, double) const;
template void FemMatrix::MatVecMPI(const CSRFormat&, PVec&, PVec&) const;
template void FemMatrix::MatVecMPI(const CSRFormat&, Vec&, PVec&) const;
template void FemMatrix::SubMatVecAddMPI(const CSRFormat&, PVec&, PVec&, const Vec&) const;
template void FemMatrix::SubMatVecAddMPI(const CSRFormat&, Vec&, PVec&, const Vec&) const;
template std::vector<double> FemMatrix::VecMultMPI(const Vec&, double) const;
template std::vector<double> FemMatrix::VecMultMPI(const PVec&, double) const;
