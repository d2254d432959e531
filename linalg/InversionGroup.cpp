/*
 * Spreads the columns of a matrix inverse over the ranks of kInvComm and moves the results between
 * them. The constructor reads size, rank and root once, and the other methods build on these.
 * Owner decides who computes a column, InverseColumns computes the local share, and GatherToRoot
 * collects it on the root. Row transfers run through InChunks, which cuts a list into messages
 * from item sizes alone, so sender and receiver must hold items of equal sizes to agree on the
 * cuts.
 */
#include "linalg/InversionGroup.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "linalg/DenseLU.h"

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"

// Only a reference to `owners` is kept, so the map must outlive the group. A process outside
// kInvComm keeps size 1 and rank 0, which turns the broadcasts and GatherToRoot into no-ops there.
InversionGroup::InversionGroup(const std::unordered_map<int, int>& owners) : owners_(owners) {
  member_ = kInvComm != WMPI_COMM_NULL;
  if (!member_) return;
  WMPI_Comm_size(kInvComm, &size_);
  WMPI_Comm_rank(kInvComm, &rank_);
  // The group starts with the control rank.
  root_ = kMPIControl < size_ ? kMPIControl : 0;
}

int InversionGroup::Owner(int column) const {
  // A listed rank counts only if it lies in 0 .. size_ - 1. With four ranks, column 10 goes to
  // rank 10 % 4 = 2, both when it is not listed and when it is listed with rank 7.
  auto it = owners_.find(column);
  if (it != owners_.end() && it->second >= 0 && it->second < size_) return it->second;
  return column % size_;
}

void InversionGroup::Bcast(int& value) const {
  // Collective: every rank of the group has to make the matching call in the same order, the root
  // included.
  if (size_ > 1) WMPI_Bcast(&value, 1, WMPI_INT, root_, kInvComm);
}

void InversionGroup::Bcast(double* values, int count) const {
  if (size_ > 1) WMPI_Bcast(values, count, WMPI_DOUBLE, root_, kInvComm);
}

void InversionGroup::Bcast(double* values, std::size_t count, int from) const {
  if (size_ > 1) WMPI_Bcast(values, WMPI_Count(count, "InversionGroup::Bcast"), WMPI_DOUBLE, from, kInvComm);
}

void InversionGroup::Bcast(int* values, std::size_t count, int from) const {
  if (size_ > 1) WMPI_Bcast(values, WMPI_Count(count, "InversionGroup::Bcast"), WMPI_INT, from, kInvComm);
}

dense::BlockSharing FactorSharing(const InversionGroup& group) {
  if (group.Size() < 2) return {};
  // Both callbacks hold `group` by reference, so it must outlive the returned object. Columns go
  // before pivots on every rank, because broadcasts pair up by call order.
  return {[&group](std::size_t b) { return group.FactorOwner(b) == group.Rank(); },
          [&group](std::size_t b, double* columns, std::size_t count, int* pivots, std::size_t pivotCount) {
            group.Bcast(columns, count, group.FactorOwner(b));
            group.Bcast(pivots, pivotCount, group.FactorOwner(b));
          }};
}

namespace {

// Doubles per message of the row transfers (16 MB): few enough messages that
// a rank the machine holds back delays few of them, small enough a buffer.
constexpr std::size_t kChunk = std::size_t{1} << 21;

// Runs over `list` in consecutive pieces of at most kChunk doubles (at least
// one item each): `piece(first, last, doubles)`.
template <class Piece>
void InChunks(const std::vector<std::size_t>& list, const std::vector<std::vector<double>>& items, Piece piece) {
  for (std::size_t q0 = 0; q0 < list.size();) {
    std::size_t q1 = q0, total = 0;
    // The test q1 == q0 admits an item larger than kChunk on its own, so each round advances. With
    // items of 1,000,000 doubles, two fit below 2,097,152 and a third would not, giving piece(0,
    // 2, 2000000).
    while (q1 < list.size() && (q1 == q0 || total + items[list[q1]].size() <= kChunk))
      total += items[list[q1++]].size();
    piece(q0, q1, total);
    q0 = q1;
  }
}

void Pack(const std::vector<std::vector<double>>& items, const std::vector<std::size_t>& list, std::size_t q0,
          std::size_t q1, std::vector<double>& buffer) {
  auto out = buffer.begin();
  for (std::size_t q = q0; q < q1; ++q) out = std::copy(items[list[q]].begin(), items[list[q]].end(), out);
}

void Unpack(const std::vector<double>& buffer, const std::vector<std::size_t>& list, std::size_t q0, std::size_t q1,
            std::vector<std::vector<double>>& items) {
  auto in = buffer.begin();
  for (std::size_t q = q0; q < q1; ++q) {
    std::vector<double>& item = items[list[q]];
    // The length is taken from the receiving item, not from the message, so items must have their
    // final size before the data arrives.
    std::copy(in, in + static_cast<std::ptrdiff_t>(item.size()), item.begin());
    in += static_cast<std::ptrdiff_t>(item.size());
  }
}

// The listed rows from rank `from` to rank `to` of the group (this process
// one of them), packed a few megabytes per message.
void Transfer(std::vector<std::vector<double>>& rows, const std::vector<std::size_t>& list, int from, int to, int me,
              const char* what) {
  std::vector<double> buffer;
  InChunks(list, rows, [&](std::size_t q0, std::size_t q1, std::size_t total) {
    // Both sides compute `total` from their own rows, which is how the receiver knows the message
    // length without being told.
    buffer.resize(total);
    const int count = WMPI_Count(total, what);
    if (me == from) {
      Pack(rows, list, q0, q1, buffer);
      WMPI_Send(buffer.data(), count, WMPI_DOUBLE, to, 0, kInvComm);
    } else {
      WMPI_Recv(buffer.data(), count, WMPI_DOUBLE, from, 0, kInvComm, nullptr);
      Unpack(buffer, list, q0, q1, rows);
    }
  });
}

}  // namespace

void InversionGroup::GatherToRoot(std::vector<std::vector<double>>& items) const {
  if (size_ < 2) return;
  // Each owner sends its items in increasing order, packed, and the root
  // receives them owner by owner in the same order, so the blocking sends
  // always find their receive.
  for (int owner = 0; owner < size_; ++owner) {
    // The root takes part for every other owner, another rank only in its own turn. Ranks that own
    // nothing have an empty list and send no message.
    if (owner == root_ || (rank_ != root_ && rank_ != owner)) continue;
    std::vector<std::size_t> list;
    // Sender and root build this list separately, so `owners_` must have the same content on both.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (Owner(static_cast<int>(i)) == owner) list.push_back(i);
    Transfer(items, list, owner, root_, rank_, "InversionGroup::GatherToRoot");
  }
}

void InversionGroup::BcastRows(std::vector<std::vector<double>>& rows) const {
  if (size_ < 2) return;
  std::vector<std::size_t> all(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) all[i] = i;
  std::vector<double> buffer;
  InChunks(all, rows, [&](std::size_t q0, std::size_t q1, std::size_t total) {
    buffer.resize(total);
    if (rank_ == root_) Pack(rows, all, q0, q1, buffer);
    Bcast(buffer.data(), total, root_);
    if (rank_ != root_) Unpack(buffer, all, q0, q1, rows);
  });
}

void InversionGroup::SendRows(std::vector<std::vector<double>>& rows, std::size_t first, std::size_t count,
                              int to) const {
  // The whole group may call this: ranks that are neither root nor target return at once, and rows
  // meant for the root are already there.
  if (to == root_ || (rank_ != root_ && rank_ != to)) return;
  std::vector<std::size_t> list(count);
  for (std::size_t q = 0; q < count; ++q) list[q] = first + q;
  Transfer(rows, list, root_, to, rank_, "InversionGroup::SendRows");
}

void InversionProgress(const char* label, double percent) {
  *kGCout << label << std::fixed << std::setprecision(0) << percent << "%" << std::endl;
}

std::function<void(int)> EliminationProgress(int n) {
  // Adding 1 keeps the step above zero for small matrices and limits the log to about 50 lines.
  // For n = 1000 it is 999 / 50 + 1 = 20, and step 980 prints 98%.
  const int every = (n - 1) / 50 + 1;
  return [n, every](int p) {
    if (p % every == 0) InversionProgress("Matrix inversion part b: ", 100.0 * p / (n - 1));
  };
}

void InverseColumns(const InversionGroup& group, const DenseLU& lu,
                    std::vector<std::vector<double>>& columns, const char* label) {
  const int n = lu.Size();
  // Every rank allocates all n columns, not just its own, since the gathering unpacks into items
  // that are already sized.
  columns.assign(n, std::vector<double>(n, 0.0));
  int mine = 0;
  for (int c = 0; c < n; ++c) mine += group.Mine(c) ? 1 : 0;
  // A rank owning 120 columns logs every third one. With none, the loop below skips each column
  // before it reaches the division by `mine`.
  const int every = mine / 50 + 1;
  int s = 0;
  for (int c = 0; c < n; ++c) {
    if (!group.Mine(c)) continue;
    if (s % every == 0) InversionProgress(label, 100.0 * s / mine);
    lu.InverseColumn(c, columns[c]);
    ++s;
  }
  group.GatherToRoot(columns);
}
