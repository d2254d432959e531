#include "plasma/WallCharge.h"

#include <algorithm>
#include <string>

#include "core/RunStatus.h"

namespace tarrow {

WallChargeSlots BuildWallChargeSlots(const init_parvector& elementLayout, std::size_t elements) {
  WallChargeSlots s;
  s.slotRank.assign(elements, -1);
  s.slotPos.assign(elements, -1);
  for (std::size_t r = 0; r < elementLayout.slotMaps.size(); ++r)
    for (const auto& [g, pos] : elementLayout.slotMaps[r])
      if (g < elements) {
        s.slotRank[g] = static_cast<int>(r);
        s.slotPos[g] = static_cast<int>(pos);
      }
  return s;
}

void CollectWallCharge(WallChargeSlots& slots, std::span<double> collected, parvector<double>& total,
                       parvector<double>& before, WMPI_Handle comm) {
  if (collected.size() != slots.slotRank.size())
    BrokenInvariant("CollectWallCharge", "the collected charge has " + std::to_string(collected.size()) +
                                             " elements, the mesh " + std::to_string(slots.slotRank.size()));
  for (std::size_t r = 0; r < total.slots.size() && r < before.slots.size(); ++r)
    std::copy(total.slots[r].begin(), total.slots[r].end(), before.slots[r].begin());
  // (element, value) pairs of this rank at its offset in one summed buffer:
  // two collectives per sub-step whatever the number of walls.
  std::vector<double>& mine = slots.sent;
  mine.clear();
  for (std::size_t e = 0; e < collected.size(); ++e)
    if (collected[e] != 0.0) {
      mine.push_back(static_cast<double>(e));
      mine.push_back(collected[e]);
      collected[e] = 0.0;
    }
  int size = 1, rank = 0;
  WMPI_Comm_size(comm, &size);
  WMPI_Comm_rank(comm, &rank);
  std::vector<double> all;
  if (size > 1) {
    std::vector<int> counts(static_cast<std::size_t>(size), 0);
    const int n = WMPI_Count(mine.size(), "wall charge");
    WMPI_Allgather(&n, 1, WMPI_INT, counts.data(), 1, WMPI_INT, comm);
    std::size_t offset = 0, length = 0;
    for (int r = 0; r < size; ++r) {
      if (r < rank) offset += static_cast<std::size_t>(counts[static_cast<std::size_t>(r)]);
      length += static_cast<std::size_t>(counts[static_cast<std::size_t>(r)]);
    }
    if (length == 0) return;
    std::vector<double> buffer(length, 0.0);
    std::copy(mine.begin(), mine.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    all.assign(length, 0.0);
    WMPI_Allreduce(buffer.data(), all.data(), WMPI_Count(length, "wall charge"), WMPI_DOUBLE, WMPI_SUM, comm);
  } else {
    all = mine;
  }
  for (std::size_t k = 0; k + 1 < all.size(); k += 2) {
    const auto e = static_cast<std::size_t>(all[k]);
    if (e >= slots.slotRank.size()) BrokenInvariant("CollectWallCharge", "a collected element beyond the mesh");
    const int r = slots.slotRank[e];
    if (r < 0) continue;  // neither owned nor kept as a ghost here
    total.slots[static_cast<std::size_t>(r)][static_cast<std::size_t>(slots.slotPos[e])] += all[k + 1];
  }
}

}  // namespace tarrow
