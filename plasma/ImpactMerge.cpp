#include "plasma/ImpactMerge.h"

#include <cstddef>

namespace tarrow {

void MergeImpactLists(std::span<std::vector<double>* const> lists, WMPI_Handle comm) {
  int size = 1, rank = 0;
  WMPI_Comm_size(comm, &size);
  WMPI_Comm_rank(comm, &rank);
  if (size == 1) return;
  const std::size_t K = lists.size(), P = static_cast<std::size_t>(size);
  std::vector<int> mine(K), all(K * P);
  for (std::size_t k = 0; k < K; ++k) mine[k] = WMPI_Count(lists[k]->size(), "MergeImpactLists");
  WMPI_Allgather(mine.data(), static_cast<int>(K), WMPI_INT, all.data(), static_cast<int>(K), WMPI_INT, comm);
  // Key k's block starts at start[k]; rank r's values follow those of ranks below.
  std::vector<std::size_t> start(K + 1, 0);
  for (std::size_t k = 0; k < K; ++k) {
    std::size_t total = 0;
    for (std::size_t r = 0; r < P; ++r) total += static_cast<std::size_t>(all[r * K + k]);
    start[k + 1] = start[k] + total;
  }
  std::vector<double> buffer(start[K], 0.0);
  for (std::size_t k = 0; k < K; ++k) {
    std::size_t at = start[k];
    for (std::size_t r = 0; r < static_cast<std::size_t>(rank); ++r) at += static_cast<std::size_t>(all[r * K + k]);
    for (double v : *lists[k]) buffer[at++] = v;
  }
  if (!buffer.empty())
    WMPI_Allreduce(buffer.data(), buffer.data(), WMPI_Count(buffer.size(), "MergeImpactLists"), WMPI_DOUBLE, WMPI_SUM,
                   comm);
  for (std::size_t k = 0; k < K; ++k)
    lists[k]->assign(buffer.begin() + static_cast<std::ptrdiff_t>(start[k]),
                     buffer.begin() + static_cast<std::ptrdiff_t>(start[k + 1]));
}

}  // namespace tarrow
