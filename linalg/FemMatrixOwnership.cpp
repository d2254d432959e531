// Ownership lists: plain index lists from the owner maps. Every list is rebuilt
// from scratch, so a second set-up gives the same lists as the first.
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

void RequireRanks(int count, const char* what) {
  if (count < 1)
    throw std::logic_error(std::string(what) + ": group size " + std::to_string(count) +
                           " (set it before building ownership lists)");
}

void GrowOwners(std::vector<int>& owners, int count) {
  if (count > 0 && owners.size() < static_cast<std::size_t>(count)) owners.resize(static_cast<std::size_t>(count), -1);
}

}  // namespace

int FemMatrix::OwnerOf(int item) const {
  return item < 0 || static_cast<std::size_t>(item) >= ownerRank.size() ? 0 : ownerRank[static_cast<std::size_t>(item)];
}

void FemMatrix::ParallelDivideSums() {
  ownedItems.clear();
  const int me = Rank();
  if (kWorldSize == 1) {
    RequireRanks(rankCount, "ParallelDivideSums");
    GrowOwners(ownerRank, nodeCount);
    for (int j = 0; j < nodeCount; ++j) ownerRank[static_cast<std::size_t>(j)] = (j % rankCount == me) ? kMyRank : -1;
  }
  for (int k = 0; k < nodeCount; ++k)
    if (OwnerOf(k) == me) ownedItems.push_back(k);
}

void FemMatrix::ParallelDivideSumsS(int flag) {
  RequireRanks(rankCount, "ParallelDivideSumsS");
  const int me = Rank();
  const auto ranks = static_cast<std::size_t>(rankCount);
  if (flag == 0) {
    ownedItems.clear();
    rankItems.assign(ranks, {});
    GrowOwners(ownerRank, roundRobinCount);
    for (int j = 0; j < roundRobinCount; ++j) ownerRank[static_cast<std::size_t>(j)] = j % rankCount;
    for (int k = 0; k < roundRobinCount; ++k) {
      const int owner = ownerRank[static_cast<std::size_t>(k)];
      if (owner == me) ownedItems.push_back(k);
      rankItems[static_cast<std::size_t>(owner)].push_back(k);
    }
    return;
  }
  auto divide = [&](int count, std::vector<int>& owned, std::vector<std::vector<int>>& perRank) {
    owned.clear();
    perRank.assign(ranks, {});
    for (int j = 0; j < count; ++j) {
      const int owner = OwnerOf(j);
      if (owner < 0 || owner >= rankCount)
        throw std::logic_error("ParallelDivideSumsS: item " + std::to_string(j) + " has owner " +
                               std::to_string(owner) + " outside the group");
      if (owner == me) owned.push_back(j);
      perRank[static_cast<std::size_t>(owner)].push_back(j);
    }
  };
  divide(itemCountA, ownedItemsA, rankItemsA);
  divide(itemCountB, ownedItemsB, rankItemsB);
}

void FemMatrix::ParallelInvertSums() {
  if (kInvComm == WMPI_COMM_NULL) return;
  RequireRanks(kInvertRank, "ParallelInvertSums");
  invertColumns.clear();
  invertOwner.clear();
  const int me = Rank();
  for (int j = 0; j < roundRobinCount; ++j) {
    const int owner = j % kInvertRank;
    invertOwner[j] = owner;
    if (owner == me) invertColumns.push_back(j);
  }
}
