// Source sorting of the mesh set-up, as far as the set-up needs it: the
// number of volume elements around each owned node.
#include "core/Globals.h"
#include "core/ReadNew.h"

void MeshRecord::SourceSort() {
  ReadNew& rn = RootOf(*this);
  if (rn.comm == WMPI_COMM_NULL || kMyRank >= rn.rankCount) return;
  rn.nodeFactors.resize(rn.layouts[static_cast<std::size_t>(rn.nodeLayout)]);
  auto& count = rn.nodeFactors.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t j = 0; j < nodeElements.size() && j < count.size(); ++j)
    count[j] = static_cast<double>(nodeElements[j].size());
  rn.SendRecv(rn.nodeFactors);
}
