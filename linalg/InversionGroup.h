// The matrix-inversion group (kInvComm) as the distributed inverse and product
// use it: membership, size, this process's rank, who computes which column,
// and the gathering of computed columns onto the control rank.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "linalg/DenseKernels.h"

class DenseLU;

class InversionGroup {
 public:
  // `owners`: column -> group rank that computes it (FemMatrix::invertOwner);
  // columns it does not list are dealt round robin.
  explicit InversionGroup(const std::unordered_map<int, int>& owners);

  bool Member() const { return member_; }
  int Size() const { return size_; }
  int Rank() const { return rank_; }
  bool IsRoot() const { return rank_ == root_; }
  int Root() const { return root_; }
  int Owner(int column) const;
  bool Mine(int column) const { return Owner(column) == rank_; }
  // The group rank that factors and updates column block `block`.
  int FactorOwner(std::size_t block) const { return static_cast<int>(block % static_cast<std::size_t>(size_)); }

  // Broadcast from the control rank (no-op in a group of one).
  void Bcast(int& value) const;
  void Bcast(double* values, int count) const;
  // Broadcast from group rank `from` (no-op in a group of one).
  void Bcast(double* values, std::size_t count, int from) const;
  void Bcast(int* values, std::size_t count, int from) const;
  // Every item i (n doubles, items.size() == count) computed on its owner
  // reaches the control rank, several items per message, tag 0, so no tag
  // limit applies whatever the matrix size. Items stay as they are elsewhere.
  void GatherToRoot(std::vector<std::vector<double>>& items) const;
  // Every row (sized alike on every rank) from the control rank to the
  // group, a few megabytes of rows per broadcast.
  void BcastRows(std::vector<std::vector<double>>& rows) const;
  // Rows first .. first + count (sized alike on both sides) from the control
  // rank to group rank `to`, a few megabytes per message.
  void SendRows(std::vector<std::vector<double>>& rows, std::size_t first, std::size_t count, int to) const;

 private:
  const std::unordered_map<int, int>& owners_;
  bool member_ = false;
  int size_ = 1;
  int rank_ = 0;
  int root_ = 0;
};

// The factorisation's column blocks dealt round the group, block b to group
// rank b mod size, each panel broadcast from its owner.
dense::BlockSharing FactorSharing(const InversionGroup& group);

// "<label>" and a whole percentage on the log.
void InversionProgress(const char* label, double percent);
// Progress of the elimination of an n x n matrix, "Matrix inversion part b: ".
std::function<void(int)> EliminationProgress(int n);
// columns[c] = column c of the inverse, computed by its owner and gathered on
// the control rank (elsewhere only the own columns are filled).
void InverseColumns(const InversionGroup& group, const DenseLU& lu,
                    std::vector<std::vector<double>>& columns, const char* label);
