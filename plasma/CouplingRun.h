// The implicit deposit's element couplings summed over a run of particles
// before they reach the element's block: the store is sorted by the element
// each particle started its move in, so a run of one start element that
// stayed there costs one pass over the element's block instead of one per
// particle, and each particle adds to a small block that stays in the
// first-level cache. A particle that moved to another element adds to that
// element's block directly and leaves the run open.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarrow {

class CouplingRun {
 public:
  // The most nodes of an element whose particles are summed in the run
  // (hexahedra); a larger element takes each particle's sums directly.
  static constexpr std::size_t kMaxNodes = 8;

  // `couplings`: `stride` values per owned position, entry 9 (a w + b) + rc
  // for an element of w nodes.
  CouplingRun(std::span<double> couplings, std::size_t stride) : out_(couplings.data()), stride_(stride) {}
  CouplingRun(const CouplingRun&) = delete;
  CouplingRun& operator=(const CouplingRun&) = delete;
  // What is still held goes out: no sum is lost on an early return.
  ~CouplingRun() { Flush(); }

  // M_rc w_a w_b G at the pairs (local[a], local[b]) of the element at owned
  // position `pos` (w nodes), for a particle of run `key` (its start
  // element). A new key ends the run before; the run's block is the first
  // particle's element. An element of more than kMaxNodes nodes takes its
  // sums directly.
  void Add(int key, int pos, int nodes, const std::array<std::int32_t, 4>& local, const double w[4],
           const double M[9], double G) {
    if (key != key_) {
      Flush();
      key_ = key;
    }
    const auto n = static_cast<std::size_t>(nodes);
    if (pos_ < 0 && n <= kMaxNodes) {
      pos_ = pos;
      nodes_ = nodes;
    }
    if (pos == pos_)
      AddToBlock(n, local, w, M, G);
    else
      AddPairs(out_ + stride_ * static_cast<std::size_t>(pos), n, local, w, M, G);
  }

  // Adds the run's sums to its element's couplings and empties the run.
  void Flush() {
    if (pos_ < 0) return;
    const auto n = static_cast<std::size_t>(nodes_);
    double* __restrict to = out_ + stride_ * static_cast<std::size_t>(pos_);
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = a; b < n; ++b) {
        double* __restrict sum = block_.data() + kRow * (a * n + b);
        double* __restrict ab = to + 9 * (a * n + b);
        double* __restrict ba = to + 9 * (b * n + a);
        for (std::size_t rc = 0; rc < 9; ++rc) ab[rc] += sum[rc];
        if (b != a)
          for (std::size_t rc = 0; rc < 9; ++rc) ba[rc] += sum[rc];
        std::fill(sum, sum + kRow, 0.0);
      }
    pos_ = -1;
  }

 private:
  // A pair's 9 sums padded to an even count: the run's adds then go two at a
  // time with no odd one left over.
  static constexpr std::size_t kRow = 10;

  // w_a w_b G is the same number for (a, b) and (b, a): the run's block
  // takes it once, in its upper triangle, and Flush writes both.
  void AddToBlock(std::size_t n, const std::array<std::int32_t, 4>& local, const double w[4], const double M[9],
                  double G) {
    double m[kRow] = {};
    for (std::size_t rc = 0; rc < 9; ++rc) m[rc] = M[rc];
#pragma GCC unroll 4
    for (std::size_t a = 0; a < 4; ++a) {
#pragma GCC unroll 4
      for (std::size_t b = a; b < 4; ++b) {
        const auto la = static_cast<std::size_t>(local[a]), lb = static_cast<std::size_t>(local[b]);
        const double ww = w[a] * w[b] * G;
        double* __restrict entry = block_.data() + kRow * (std::min(la, lb) * n + std::max(la, lb));
        for (std::size_t rc = 0; rc < kRow; ++rc) entry[rc] += m[rc] * ww;
      }
    }
  }

  // Both (a, b) and (b, a) of a particle outside the run, in the couplings.
  static void AddPairs(double* base, std::size_t n, const std::array<std::int32_t, 4>& local, const double w[4],
                       const double M[9], double G) {
    double m[9];  // in registers: the stores below may not alias it
    for (std::size_t rc = 0; rc < 9; ++rc) m[rc] = M[rc];
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = 0; b < 4; ++b) {
        const double ww = w[a] * w[b] * G;
        double* __restrict entry =
            base + 9 * (static_cast<std::size_t>(local[a]) * n + static_cast<std::size_t>(local[b]));
#pragma GCC unroll 9
        for (std::size_t rc = 0; rc < 9; ++rc) entry[rc] += m[rc] * ww;
      }
  }

  double* out_;
  std::size_t stride_;
  int key_ = -1, pos_ = -1, nodes_ = 0;
  std::array<double, kRow * kMaxNodes * kMaxNodes> block_{};
};

}  // namespace tarrow
