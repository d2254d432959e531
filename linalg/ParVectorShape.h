// Whether a parvector already has a layout's shape, so that storage kept
// from call to call can be reused instead of shaped afresh.
#pragma once

#include "linalg/ParVector.h"

template <class T>
bool HasShapeOf(const parvector<T>& v, const init_parvector& layout) {
  const auto ranks = static_cast<std::size_t>(layout.layoutRanks > 0 ? layout.layoutRanks : 0);
  auto same = [](const std::vector<std::vector<T>>& buffers, const std::vector<IndexMap>& maps, std::size_t count) {
    if (buffers.size() != count) return false;
    for (std::size_t r = 0; r < count; ++r)
      if (buffers[r].size() != (r < maps.size() ? maps[r].size() : 0)) return false;
    return true;
  };
  return v.layoutIndex == layout.layoutIndex && same(v.slots, layout.slotMaps, layout.slotMaps.size()) &&
         same(v.addRecvBuf, layout.addRecvMaps, layout.addRecvMaps.size()) &&
         same(v.sendBuf, layout.sendMaps, ranks) && same(v.addSendBuf, layout.addSendMaps, ranks);
}
