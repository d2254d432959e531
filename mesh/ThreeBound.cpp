#include "mesh/ThreeBound.h"

ThreeBound::ThreeBound(const NodeTable& nodes, const ConnectivityTable& connectivity)
    : nodeCoords(&nodes), elements(&connectivity) {
  build();
}

void ThreeBound::build() {
  areas.resize(elements->size());
  for (std::size_t t = 0; t < areas.size(); ++t) areas[t] = AreaFunc(static_cast<int>(t));
}

double ThreeBound::AreaFunc(int t) const {
  const std::vector<int>& row = (*elements)[static_cast<std::size_t>(t)];
  const std::array<double, 3> p0 = (*nodeCoords)[static_cast<std::size_t>(row[0])];
  const std::array<double, 3> p1 = (*nodeCoords)[static_cast<std::size_t>(row[1])];
  const std::array<double, 3> p2 = (*nodeCoords)[static_cast<std::size_t>(row[2])];
  return shape_detail::HeronArea(p0.data(), p1.data(), p2.data());
}

double ThreeBound::BasisThree(int t, int) const { return areas[static_cast<std::size_t>(t)] / 3.0; }

double ThreeBound::BasisThree(int t, int n, int m) const {
  return areas[static_cast<std::size_t>(t)] / (n == m ? 6.0 : 12.0);
}
