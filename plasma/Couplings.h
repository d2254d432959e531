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
  std::size_t components = 9;              // per node pair: 9 (3 x 3 tensor) or 1 (scalar)
  std::size_t stride = kCouplingBlock;     // values per element: components x the largest element's node pairs
  std::vector<parvector<double>> entries;  // `stride` vectors of the element layout
  std::vector<parvector<double>*> list;
  std::vector<std::uint32_t> ownedSlot;    // per owned position of the deposit, its slot in the layout
  std::vector<std::uint32_t> rowOwner, rowSlot;  // per volume element a row holds, where its sums live

  // Once per partition: `ownedElements` in the deposit's owned-position
  // order. Throws std::logic_error when an element is not owned in the
  // layout (the deposit and the field solve disagree on the partition).
  void Shape(const FemMatrix& part, const FieldTables& mesh, std::span<const int> ownedElements,
             std::size_t perPair = 9);
};

// `owned`: x.stride sums per owned position. After the exchange every
// entry of the rank's rows holds the couplings of its element.
void DeliverCouplings(const FemMatrix& part, const FieldTables& mesh, std::span<const double> owned,
                      CouplingExchange& x, TensorMoments& out);

// The scalar form (x shaped with one value per pair): after the exchange
// `out` holds one element-layout vector per pair a K + b, owners' values
// and ghosts alike, as the scalar E-field assembly reads them.
void DeliverScalarCouplings(const FemMatrix& part, std::span<const double> owned, CouplingExchange& x,
                            std::vector<parvector<double>>& out);

}  // namespace tarrow
