#include "linalg/ParVector.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

template <class T>
void ShapeLike(std::vector<std::vector<T>>& target, const std::vector<IndexMap>& maps,
               std::size_t count) {
  target.clear();
  target.resize(count);
  for (std::size_t r = 0; r < count && r < maps.size(); ++r) target[r].assign(maps[r].size(), T{});
}

template <class T>
T FromDouble(double value) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(std::trunc(value));
  } else {
    return static_cast<T>(value);
  }
}

}  // namespace

template <class T>
parvector<T>::parvector(const init_parvector& layout) {
  resize(layout);
}

template <class T>
parvector<T>::parvector(const std::vector<double>& global, const init_parvector& layout) {
  resize(layout);
  for (std::size_t r = 0; r < layout.slotMaps.size(); ++r) {
    for (const auto& [g, p] : layout.slotMaps[r]) {
      if (g >= global.size())
        throw std::out_of_range("parvector: global vector of " + std::to_string(global.size()) +
                                " entries lacks index " + std::to_string(g));
      slots[r][p] = FromDouble<T>(global[g]);
    }
  }
}

template <class T>
void parvector<T>::resize(const init_parvector& layout) {
  layoutIndex = layout.layoutIndex;
  const auto ranks = static_cast<std::size_t>(layout.layoutRanks > 0 ? layout.layoutRanks : 0);
  ShapeLike(sendBuf, layout.sendMaps, ranks);
  ShapeLike(addSendBuf, layout.addSendMaps, ranks);
  ShapeLike(slots, layout.slotMaps, layout.slotMaps.size());
  ShapeLike(addRecvBuf, layout.addRecvMaps, layout.addRecvMaps.size());
}

template <class T>
void parvector<T>::resize(const init_parvector& layout, double value) {
  resize(layout);
  const T v = FromDouble<T>(value);
  for (std::size_t r = 0; r < layout.slotMaps.size(); ++r)
    for (const auto& entry : layout.slotMaps[r]) slots[r][entry.second] = v;
  for (std::size_t r = 0; r < layout.addRecvMaps.size(); ++r)
    for (const auto& entry : layout.addRecvMaps[r]) addRecvBuf[r][entry.second] = v;
}

template <class T>
void parvector<T>::resize(double value) {
  const T v = FromDouble<T>(value);
  for (auto& s : slots) s.assign(s.size(), v);
  for (auto& s : addRecvBuf) s.assign(s.size(), v);
}

template class parvector<double>;
template class parvector<int>;
