#include "linalg/InversionGroup.h"

#include <iomanip>
#include <ostream>

#include "linalg/DenseLU.h"

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"

InversionGroup::InversionGroup(const std::unordered_map<int, int>& owners) : owners_(owners) {
  member_ = kInvComm != WMPI_COMM_NULL;
  if (!member_) return;
  WMPI_Comm_size(kInvComm, &size_);
  WMPI_Comm_rank(kInvComm, &rank_);
  // The group starts with the control rank.
  root_ = kMPIControl < size_ ? kMPIControl : 0;
}

int InversionGroup::Owner(int column) const {
  auto it = owners_.find(column);
  if (it != owners_.end() && it->second >= 0 && it->second < size_) return it->second;
  return column % size_;
}

void InversionGroup::Bcast(int& value) const {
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
  return {[&group](std::size_t b) { return group.FactorOwner(b) == group.Rank(); },
          [&group](std::size_t b, double* columns, std::size_t count, int* pivots, std::size_t pivotCount) {
            group.Bcast(columns, count, group.FactorOwner(b));
            group.Bcast(pivots, pivotCount, group.FactorOwner(b));
          }};
}

void InversionGroup::GatherToRoot(std::vector<std::vector<double>>& items) const {
  if (size_ < 2) return;
  // Each owner sends its items in increasing order and the root receives them
  // in the same order, so the blocking sends always find their receive.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int owner = Owner(static_cast<int>(i));
    if (owner == root_) continue;
    std::vector<double>& item = items[i];
    const int count = WMPI_Count(item.size(), "InversionGroup::GatherToRoot");
    if (rank_ == owner)
      WMPI_Send(item.data(), count, WMPI_DOUBLE, root_, 0, kInvComm);
    else if (rank_ == root_)
      WMPI_Recv(item.data(), count, WMPI_DOUBLE, owner, 0, kInvComm, nullptr);
  }
}

void InversionProgress(const char* label, double percent) {
  *kGCout << label << std::fixed << std::setprecision(0) << percent << "%" << std::endl;
}

std::function<void(int)> EliminationProgress(int n) {
  const int every = (n - 1) / 50 + 1;
  return [n, every](int p) {
    if (p % every == 0) InversionProgress("Matrix inversion part b: ", 100.0 * p / (n - 1));
  };
}

void InverseColumns(const InversionGroup& group, const DenseLU& lu,
                    std::vector<std::vector<double>>& columns, const char* label) {
  const int n = lu.Size();
  columns.assign(n, std::vector<double>(n, 0.0));
  int mine = 0;
  for (int c = 0; c < n; ++c) mine += group.Mine(c) ? 1 : 0;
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
