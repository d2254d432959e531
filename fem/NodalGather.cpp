#include "fem/NodalGather.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/Globals.h"

namespace tarrow {

void GatherToControl(const FemMatrix& part, parvector<double>& v, std::size_t nodes, std::vector<double>& buffer) {
  buffer.assign(nodes, 0.0);
  const auto me = static_cast<std::size_t>(kMyRank);
  if (me < part.rankNodes.size() && me < v.slots.size()) {
    const std::vector<int>& owned = part.rankNodes[me];
    const std::vector<double>& own = v.slots[me];
    const std::size_t n = std::min(owned.size(), own.size());
    for (std::size_t p = 0; p < n; ++p) {
      const auto g = static_cast<std::size_t>(owned[p]);
      if (g >= nodes)
        throw std::logic_error("gather: owned node " + std::to_string(g) + " beyond the " + std::to_string(nodes) +
                               " mesh nodes");
      buffer[g] = own[p];
    }
  }
  const bool control = kMyRank == kMPIControl;
  if (control) v.fullValues.assign(nodes, 0.0);
  WMPI_Reduce(buffer.data(), control ? v.fullValues.data() : nullptr, WMPI_Count(nodes, "WMPI_Reduce"), WMPI_DOUBLE,
              WMPI_SUM, kMPIControl, part.comm);
}

}  // namespace tarrow
