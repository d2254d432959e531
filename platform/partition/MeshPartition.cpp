// The nodal mesh partition over METIS 5.1 (METIS_PartMeshNodal).
#include "platform/partition/MeshPartition.h"

#include <metis.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tarrow::platform {

namespace {

MeshPartition Refused(std::string why) {
  MeshPartition p;
  p.error = std::move(why);
  return p;
}

// Any fixed seed: the partition must not change from run to run.
constexpr idx_t kSeed = 1;

}  // namespace

MeshPartition PartitionMeshNodal(const std::vector<int>& cellNodes, int nodesPerCell, int nodeCount, int parts) {
  if (nodesPerCell != 3 && nodesPerCell != 4)
    return Refused("cells of " + std::to_string(nodesPerCell) + " nodes (3 or 4 are partitioned)");
  if (parts < 1) return Refused(std::to_string(parts) + " parts asked for");
  if (nodeCount < 0) return Refused(std::to_string(nodeCount) + " nodes");
  if (cellNodes.size() % static_cast<std::size_t>(nodesPerCell) != 0)
    return Refused(std::to_string(cellNodes.size()) + " cell node numbers are not whole cells of " +
                   std::to_string(nodesPerCell));
  const std::size_t cells = cellNodes.size() / static_cast<std::size_t>(nodesPerCell);
  if (cellNodes.size() >= static_cast<std::size_t>(std::numeric_limits<idx_t>::max()))
    return Refused(std::to_string(cells) + " cells exceed the partitioner's 32-bit indices");
  for (std::size_t i = 0; i < cellNodes.size(); ++i) {
    const int v = cellNodes[i];
    if (v < 0 || v >= nodeCount)
      return Refused("cell " + std::to_string(i / static_cast<std::size_t>(nodesPerCell)) + " names node " +
                     std::to_string(v) + " outside 0 to " + std::to_string(nodeCount - 1));
  }

  MeshPartition p;
  p.nodeParts.assign(static_cast<std::size_t>(nodeCount), 0);
  p.cellParts.assign(cells, 0);
  if (parts == 1 || cells == 0) {
    p.ok = true;
    return p;
  }

  idx_t ne = static_cast<idx_t>(cells);
  idx_t nn = static_cast<idx_t>(nodeCount);
  idx_t np = static_cast<idx_t>(parts);
  std::vector<idx_t> eptr(cells + 1);
  for (std::size_t c = 0; c <= cells; ++c) eptr[c] = static_cast<idx_t>(c * static_cast<std::size_t>(nodesPerCell));
  std::vector<idx_t> eind(cellNodes.begin(), cellNodes.end());
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_SEED] = kSeed;
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t objval = 0;
  std::vector<idx_t> epart(cells), npart(static_cast<std::size_t>(nodeCount));
  const int status = METIS_PartMeshNodal(&ne, &nn, eptr.data(), eind.data(), nullptr, nullptr, &np, nullptr,
                                         options, &objval, epart.data(), npart.data());
  if (status != METIS_OK)
    return Refused("METIS_PartMeshNodal returned status " + std::to_string(status) + " for " +
                   std::to_string(cells) + " cells, " + std::to_string(nodeCount) + " nodes, " +
                   std::to_string(parts) + " parts");
  const auto check = [&](const std::vector<idx_t>& from, std::vector<int>& to, const char* what) {
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (from[i] < 0 || from[i] >= np) {
        p.error = std::string("METIS_PartMeshNodal gave ") + what + " " + std::to_string(i) + " the part " +
                  std::to_string(from[i]) + ", outside 0 to " + std::to_string(parts - 1);
        return false;
      }
      to[i] = static_cast<int>(from[i]);
    }
    return true;
  };
  if (!check(npart, p.nodeParts, "node") || !check(epart, p.cellParts, "cell")) {
    MeshPartition failed;
    failed.error = p.error;
    return failed;
  }
  p.ok = true;
  return p;
}

}  // namespace tarrow::platform
