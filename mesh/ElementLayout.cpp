// The five partition layouts: reset, the node layouts through MatrixStruct,
// and the element layout built here.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "mesh/MeshSetUp.h"
#include "root/ReadNew.h"

namespace tarrow::mesh {

void ResetLayouts(ReadNew& rn, const SetUpContext& ctx) {
  rn.columnSlots.assign(5, {});
  rn.slotColumns.assign(5, {});
  rn.layouts.clear();
  rn.layouts.resize(5);
  for (int i = 0; i < 5; ++i) {
    rn.layouts[static_cast<std::size_t>(i)].layoutIndex = i;
    rn.layouts[static_cast<std::size_t>(i)].layoutRanks = ctx.parts;
  }
  // A rank outside the group owns no row: its layouts stay empty.
  if (!ctx.member) return;
  rn.MatrixStruct(1, false);
  if (rn.fluidEnabled || rn.ecsimBackgroundModel) rn.MatrixStruct(3, false);
  if (rn.fullWave) rn.MatrixStruct(4, false);
}

// Ghosts are the foreign elements around this rank's nodes. The owner lists
// the same pairs from its own elements, so that an element whose owner holds
// none of its nodes is still sent: both sides enumerate by ascending element.
void BuildElementLayout(ReadNew& rn, const SetUpContext& ctx) {
  if (!ctx.member) return;
  init_parvector& L = rn.layouts[static_cast<std::size_t>(rn.auxLayout)];
  L.exchange = ExchangePlan{};
  const int me = ctx.me;
  const auto P = static_cast<std::size_t>(ctx.parts);
  const std::vector<int>& owned = rn.rankElements[static_cast<std::size_t>(me)];
  const auto E = rn.volumeElements.size();

  std::vector<std::pair<int, int>> ghosts;  // (element, its owner)
  for (std::size_t i = 0; i < rn.nodeElements.size(); ++i)
    for (int e : rn.nodeElements[i]) {
      const int q = rn.elementParts[static_cast<std::size_t>(e)];
      if (q != me) ghosts.emplace_back(e, q);
    }
  std::sort(ghosts.begin(), ghosts.end());
  ghosts.erase(std::unique(ghosts.begin(), ghosts.end()), ghosts.end());
  std::vector<std::pair<int, int>> shared;  // (owned element, a rank holding it as a ghost)
  for (int e : owned) {
    const auto& row = rn.volumeElements[static_cast<std::size_t>(e)];
    const std::size_t first = shared.size();
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const int q = rn.ownerRank[static_cast<std::size_t>(row[k])];
      if (q != me) shared.emplace_back(e, q);
    }
    std::sort(shared.begin() + static_cast<std::ptrdiff_t>(first), shared.end());
    shared.erase(std::unique(shared.begin() + static_cast<std::ptrdiff_t>(first), shared.end()), shared.end());
  }

  L.slotMaps.assign(P, {});
  L.addRecvMaps.assign(P, {});
  L.sendMaps.assign(P, {});
  L.addSendMaps.assign(P, {});
  L.ownedPos.clear();
  L.ownedGlobal.clear();
  L.ownedPos.reserve(owned.size());
  L.ownedGlobal.reserve(owned.size());
  for (std::size_t k = 0; k < owned.size(); ++k) {
    L.ownedPos[static_cast<std::uint64_t>(owned[k])] = k;
    L.ownedGlobal[k] = static_cast<std::uint64_t>(owned[k]);
  }
  std::vector<std::uint64_t> count(P, 0);
  std::vector<std::uint64_t> ghostSlot(ghosts.size());  // each ghost's position in its halo slot
  for (std::size_t g = 0; g < ghosts.size(); ++g) {
    const auto [e, q] = ghosts[g];
    ghostSlot[g] = count[static_cast<std::size_t>(q)]++;
    L.slotMaps[static_cast<std::size_t>(q)][static_cast<std::uint64_t>(e)] = ghostSlot[g];
  }
  L.slotMaps[static_cast<std::size_t>(me)] = L.ownedPos;
  // Row lengths are kept by global index, like those of the node layouts.
  L.rowLengths.assign(E, 0);
  for (int e : owned) L.rowLengths[static_cast<std::size_t>(e)] = 1;
  std::fill(count.begin(), count.end(), 0);
  for (const auto& [e, q] : shared) L.addRecvMaps[static_cast<std::size_t>(q)][static_cast<std::uint64_t>(e)] = count[static_cast<std::size_t>(q)]++;
  std::fill(count.begin(), count.end(), 0);
  // shared runs through the owned elements in order, so their positions follow.
  std::size_t k = 0;
  for (const auto& [e, q] : shared) {
    while (owned[k] != e) ++k;
    L.sendMaps[static_cast<std::size_t>(q)][k] = count[static_cast<std::size_t>(q)]++;
  }
  std::fill(count.begin(), count.end(), 0);
  for (std::size_t g = 0; g < ghosts.size(); ++g) {
    const auto q = static_cast<std::size_t>(ghosts[g].second);
    L.addSendMaps[q][ghostSlot[g]] = count[q]++;
  }
}

}  // namespace tarrow::mesh
