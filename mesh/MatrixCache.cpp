// Per-node rows and node-block slots of the matrix being assembled.
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "root/ReadNew.h"

void MeshRecord::InitializeMatrixCache(int layout, int c) const {
  const auto& rn = static_cast<const ReadNew&>(*this);
  if (layout < 0 || layout >= static_cast<int>(patternBuilds.size()))
    throw std::logic_error("matrix cache: no layout " + std::to_string(layout));
  const std::size_t n = rn.rankNodes.at(static_cast<std::size_t>(kMyRank)).size();
  const std::uint64_t build = patternBuilds[static_cast<std::size_t>(layout)];
  // Sized lists stay valid only for the same layout, count, owned nodes and pattern.
  if (matrixCacheValid && matrixCacheLayout == layout && matrixCacheComponents == c && matrixCacheNodes == n &&
      matrixCacheBuild == build)
    return;
  const auto uc = static_cast<std::size_t>(c);
  rowPositions.assign(uc, std::vector<std::int32_t>(n, -1));
  diagonalSlots.assign(uc, std::vector<std::int32_t>(n, -1));
  blockSlots.assign(uc, std::vector<std::vector<std::int32_t>>(uc, std::vector<std::int32_t>(n, -1)));
  matrixCacheValid = true;
  matrixCacheLayout = layout;
  matrixCacheComponents = c;
  matrixCacheNodes = n;
  matrixCacheBuild = build;
}

void MeshRecord::PopulateMatrixCache(int p, int layout, int c) {
  const ReadNew& rn = RootOf(*this);
  if (!matrixCacheValid || layout != matrixCacheLayout || c > matrixCacheComponents || p < 0 ||
      static_cast<std::size_t>(p) >= matrixCacheNodes)
    throw std::logic_error("matrix cache: node position " + std::to_string(p) + " with " + std::to_string(c) +
                           " values per node on layout " + std::to_string(layout) +
                           " is outside the cache as sized");
  const auto& own = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  const int n = static_cast<int>(own.size());
  const int N = static_cast<int>(meshNodeCoords.size());
  const int v = own[static_cast<std::size_t>(p)];
  const ColumnSlotRows& pattern = rn.columnSlots.at(static_cast<std::size_t>(layout));
  for (int j = 0; j < c; ++j) {
    const int row = p + j * n;
    if (static_cast<std::size_t>(row) >= pattern.size())
      throw std::logic_error("matrix cache: layout " + std::to_string(layout) + " has no row " + std::to_string(row));
    const ColumnSlotRow slots = pattern[static_cast<std::size_t>(row)];
    const auto uj = static_cast<std::size_t>(j);
    rowPositions[uj][static_cast<std::size_t>(p)] = row;
    for (int k = 0; k < c; ++k) {
      const ColumnSlot* it = slots.find(k * N + v);
      // The row pass puts every value of a node into each of its rows.
      if (it == slots.end())
        throw std::logic_error("matrix cache: column " + std::to_string(k * N + v) + " is missing from row " +
                               std::to_string(row) + " of layout " + std::to_string(layout));
      blockSlots[uj][static_cast<std::size_t>(k)][static_cast<std::size_t>(p)] = it->second;
      if (k == j) diagonalSlots[uj][static_cast<std::size_t>(p)] = it->second;
    }
  }
}
