// The blocks ∫∂N_p/∂x_a ∂N_k/∂x_b [a * 3 + b] of every row-term entry. A
// linear tetrahedron's block is a product of two of its det-scaled gradients,
// (g_p,a / |6 det J|) g_k,b: the reader forms it from the shape object's
// tables, with the operations and order of the shape object's own query, so
// it has the bits a stored block would have. Stored, they were the largest
// row table (72 bytes per entry). The other kinds keep their blocks here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class FourNode;

// One pair's blocks; entry k is the pair's k-th entry (local node k).
struct PairGradGrad {
  const double* gradients;             // a tetrahedron's [k * 3 + b]
  const std::array<double, 9>* blocks;  // otherwise the stored blocks [k]
  double row[3];                        // a tetrahedron's g_p / |6 det J|

  double Term(std::size_t k, std::size_t a, std::size_t b) const {
    return blocks ? blocks[k][a * 3 + b] : row[a] * gradients[k * 3 + b];
  }
  // ∫∇N_p · ∇N_k, summed as the stored block's diagonal would be.
  double Trace(std::size_t k) const {
    if (blocks) return blocks[k][0] + blocks[k][4] + blocks[k][8];
    const double* g = gradients + k * 3;
    return row[0] * g[0] + row[1] * g[1] + row[2] * g[2];
  }
};

// What a kernel reads: taken once per call, then no look-up per item.
struct GradGradRows {
  static constexpr std::uint64_t kStored = std::uint64_t{1} << 63;

  const std::uint64_t* code;  // [pair] kStored | first block, or tetrahedron << 2 | position
  const std::array<double, 9>* stored;
  const double* gradients;  // the tetrahedra's scaled gradients [e][n][b]
  const double* scales;     // their 1 / |6 det J| [e]

  PairGradGrad Pair(std::size_t pair) const {
    const std::uint64_t c = code[pair];
    if (c & kStored) return {nullptr, stored + (c & ~kStored), {0.0, 0.0, 0.0}};
    const double* g = gradients + (c >> 2) * 12;
    const double* p = g + (c & 3) * 3;
    const double r = scales[c >> 2];
    return {g, nullptr, {p[0] * r, p[1] * r, p[2] * r}};
  }
};

struct RowGradGradTerms {
  std::vector<std::uint64_t> pairCode;        // [pair], as GradGradRows::code
  std::vector<std::array<double, 9>> stored;  // the blocks of the pairs of other kinds
  std::size_t entries = 0;                    // entries of every pair
  // The tetrahedra's shape object the codes point into (the mesh record's
  // slot, so a later set-up's object is found), and its element count then.
  const std::unique_ptr<FourNode>* tetrahedra = nullptr;
  std::size_t tetrahedronCount = 0;

  std::size_t size() const { return entries; }
  // Throws when the codes name tetrahedra but the shape object is gone or
  // has another element count than when they were filled.
  GradGradRows Rows() const;  // mesh/BaseTerms.cpp
  double HeldBytes() const {
    return static_cast<double>(pairCode.capacity() * sizeof(std::uint64_t) +
                               stored.capacity() * sizeof(std::array<double, 9>));
  }
};
