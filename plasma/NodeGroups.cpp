#include "plasma/NodeGroups.h"

#include <cstdint>
#include <stdexcept>

namespace tarrow {

NodeGroup* GroupBuffer::Size(std::size_t n) {
  if (raw_.size() < 4 * n + 3) raw_.resize(4 * n + 3);
  // A double's alignment at least: 0 to 3 doubles up to the boundary.
  const auto at = reinterpret_cast<std::uintptr_t>(raw_.data());
  groups_ = reinterpret_cast<NodeGroup*>(raw_.data() + ((32 - at % 32) % 32) / sizeof(double));
  n_ = n;
  return groups_;
}

void NodeGroups::Take(const NodeDeposit& out) {
  const std::size_t n = out.density.size();
  for (const auto& c : out.current)
    if (c.size() != n) throw std::logic_error("node groups: the current arrays need the density's slot count");
  NodeGroup* g = deposit.Size(n);
  for (std::size_t i = 0; i < n; ++i)
    g[i] = NodeGroup{out.density[i], out.current[0][i], out.current[1][i], out.current[2][i]};
}

void NodeGroups::Give(const NodeDeposit& out) const {
  const NodeGroup* g = deposit.data();
  for (std::size_t i = 0; i < deposit.size(); ++i) {
    out.density[i] = g[i][0];
    for (std::size_t c = 0; c < 3; ++c) out.current[c][i] = g[i][c + 1];
  }
}

void NodeGroups::Blend(const NodalFields& f) {
  const std::size_t n = f.E[0].size();
  for (std::size_t c = 0; c < 3; ++c)
    if (f.E[c].size() != n || f.Eold[c].size() != n)
      throw std::logic_error("node groups: the field arrays need one slot count");
  NodeGroup* g = field.Size(n);
  const double theta = f.theta, rest = 1.0 - f.theta;
  for (std::size_t i = 0; i < n; ++i)
    g[i] = NodeGroup{theta * f.E[0][i] + rest * f.Eold[0][i], theta * f.E[1][i] + rest * f.Eold[1][i],
                         theta * f.E[2][i] + rest * f.Eold[2][i], 0.0};
}

}  // namespace tarrow
