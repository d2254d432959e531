#include "plasma/Couplings.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "linalg/ExchangeMany.h"

namespace tarrow {

void CouplingExchange::Shape(const FemMatrix& part, const FieldTables& mesh, std::span<const int> ownedElements,
                             std::size_t perPair) {
  const init_parvector& layout = part.layouts[static_cast<std::size_t>(part.auxLayout)];
  std::size_t maxNodes = 0;
  for (const auto& el : mesh.volumeElements) maxNodes = std::max(maxNodes, el.size() - 1);
  components = perPair;
  stride = perPair * maxNodes * maxNodes;
  entries.assign(stride, parvector<double>(layout));
  list.clear();
  for (auto& e : entries) list.push_back(&e);
  ownedSlot.assign(ownedElements.size(), 0);
  for (std::size_t p = 0; p < ownedElements.size(); ++p) {
    const auto it = layout.ownedPos.find(static_cast<std::uint64_t>(ownedElements[p]));
    if (it == layout.ownedPos.end())
      throw std::logic_error("couplings: element " + std::to_string(ownedElements[p]) +
                             " is deposited here but owned elsewhere in the field solve");
    ownedSlot[p] = static_cast<std::uint32_t>(it->second);
  }
  rowOwner.assign(mesh.volumeElements.size(), 0);
  rowSlot.assign(mesh.volumeElements.size(), 0);
  const RowTermIndex& ix = mesh.rowTermIndex;
  for (std::size_t i = 0; i < ix.Rows(); ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const auto e = static_cast<std::size_t>(mesh.nodeElements[i][j]);
      rowOwner[e] = static_cast<std::uint32_t>(mesh.rowElementOwners[pair]);
      rowSlot[e] = static_cast<std::uint32_t>(mesh.rowElementSlots[pair]);
    }
}

namespace {

// The owned sums into their element slots, then one refresh of every entry.
void Exchange(const FemMatrix& part, std::span<const double> owned, CouplingExchange& x) {
  const std::size_t me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < x.ownedSlot.size(); ++p) {
    const double* block = owned.data() + x.stride * p;
    for (std::size_t k = 0; k < x.stride; ++k) x.entries[k].slots[me][x.ownedSlot[p]] = block[k];
  }
  SendRecvMany(part, x.list);
}

}  // namespace

void DeliverScalarCouplings(const FemMatrix& part, std::span<const double> owned, CouplingExchange& x,
                            std::vector<parvector<double>>& out) {
  if (x.components != 1) throw std::logic_error("couplings: the scalar delivery needs one value per pair");
  Exchange(part, owned, x);
  out.resize(x.stride);
  // Copies into the shape the last step left: no allocation after the first.
  for (std::size_t k = 0; k < x.stride; ++k) out[k] = x.entries[k];
}

void DeliverCouplings(const FemMatrix& part, const FieldTables& mesh, std::span<const double> owned,
                      CouplingExchange& x, TensorMoments& out) {
  if (x.components != 9) throw std::logic_error("couplings: the tensor delivery needs nine values per pair");
  Exchange(part, owned, x);
  out.Fill(mesh, [&](std::size_t e, std::size_t pair, std::size_t rc) {
    return x.entries[9 * pair + rc].slots[x.rowOwner[e]][x.rowSlot[e]];
  });
}

}  // namespace tarrow
