// The implicit mover's 3 x 3 mass couplings, laid out in the order the
// E-field assembly reads them: 9 values (rc = 3 r + c, row component r,
// column component c) per element-node entry of this rank's rows, entries as
// the mesh set-up numbers them (row node t, element u around it, column node
// q of u). Entry (t, u, q) holds the coupling of t's position a in u with q,
// pair a K + q of the element. The layout follows the mesh structure; the
// mover fills every row's entries each step (those of elements owned
// elsewhere from their owners), and the assembly streams them once.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fem/FieldDomain.h"

namespace tarrow {

struct TensorMoments {
  std::vector<double> values;

  // Zero couplings for every entry of the rank's rows.
  void Shape(const FieldTables& mesh) { values.assign(9 * Entries(mesh), 0.0); }
  // Every entry from value(global element, pair a K + q, rc).
  void Fill(const FieldTables& mesh,
            const std::function<double(std::size_t element, std::size_t pair, std::size_t rc)>& value) {
    Shape(mesh);
    const RowTermIndex& ix = mesh.rowTermIndex;
    for (std::size_t i = 0; i < ix.Rows(); ++i)
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const std::size_t pair = ix.Pair(i, j), K = ix.Nodes(pair);
        const auto e = static_cast<std::size_t>(mesh.nodeElements[i][j]);
        const auto a = static_cast<std::size_t>(mesh.ownedNodeElementPositions[i][j]);
        for (std::size_t q = 0; q < K; ++q)
          for (std::size_t rc = 0; rc < 9; ++rc) values[9 * ix.Entry(pair, q) + rc] = value(e, a * K + q, rc);
      }
  }
  static std::size_t Entries(const FieldTables& mesh) {
    const RowTermIndex& ix = mesh.rowTermIndex;
    return ix.pairStart.empty() ? 0 : ix.pairStart.back();
  }
};

}  // namespace tarrow
