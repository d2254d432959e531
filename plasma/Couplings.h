// The implicit deposit's element couplings delivered to the field solve: the
// owned elements' sums go through one ghost refresh of the element layout
// (every coupling entry one vector, one message per partner) to the ranks
// whose rows hold those elements, and are placed in the assembly's order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fem/FieldDomain.h"
#include "fem/TensorMoments.h"
#include "linalg/FemMatrix.h"
#include "plasma/FieldPush.h"

namespace tarrow {

struct CouplingExchange {
  std::size_t stride = kCouplingBlock;     // values per element: CouplingStride of the mesh's largest element
  std::vector<parvector<double>> entries;  // `stride` vectors of the element layout
  std::vector<parvector<double>*> list;
  std::vector<std::uint32_t> ownedSlot;    // per owned position of the deposit, its slot in the layout
  std::vector<std::uint32_t> rowOwner, rowSlot;  // per volume element a row holds, where its sums live

  // Once per partition: `ownedElements` in the deposit's owned-position
  // order. Throws std::logic_error when an element is not owned in the
  // layout (the deposit and the field solve disagree on the partition).
  void Shape(const FemMatrix& part, const FieldTables& mesh, std::span<const int> ownedElements);
};

// `owned`: x.stride sums per owned position. After the exchange every
// entry of the rank's rows holds the couplings of its element.
void DeliverCouplings(const FemMatrix& part, const FieldTables& mesh, std::span<const double> owned,
                      CouplingExchange& x, TensorMoments& out);

}  // namespace tarrow
