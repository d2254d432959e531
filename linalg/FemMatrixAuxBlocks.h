// The sub-structure block operator P (Q .) of the block-preconditioned
// solver and of the block dump: the patterns flattened once per use, one
// scratch vector, no allocation per product.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/KrylovKernels.h"

namespace blockop {

using PVec = parvector<double>;
using Vec = std::vector<double>;

inline Vec& OwnSlot(PVec& v) { return v.slots[static_cast<std::size_t>(kMyRank)]; }
inline const Vec& OwnSlot(const PVec& v) { return v.slots[static_cast<std::size_t>(kMyRank)]; }

// t . g over n entries; the rows of the block tables are the hot loop here.
inline double RowDot(const double* __restrict t, const double* __restrict g, std::size_t n) {
  double s = 0.0;
#pragma omp simd reduction(+ : s)
  for (std::size_t k = 0; k < n; ++k) s += t[k] * g[k];
  return s;
}

// The sub-structure block operator of a layout: block h's extended vector g
// holds its rows' owned values, then the values its outside columns name.
class BlockOperator {
 public:
  BlockOperator(const FemMatrix& fm, const std::vector<DenseMatrix>& P, const std::vector<DenseMatrix>& Q,
                const init_parvector& layout)
      : fm_(fm), P_(P), Q_(Q), w_(layout) {
    // The patterns flattened once, in the sets' own order.
    patternBegin_.push_back(0);
    std::size_t widest = 0;
    for (std::size_t h = 0; h < fm.blockRows.size(); ++h) {
      widest = std::max<std::size_t>(widest, fm.blockWidths[h]);
      for (std::size_t i = 0; i < fm.blockRows[h].size(); ++i) {
        for (std::uint64_t k : fm.blockRowPatterns[h][i]) patternColumn_.push_back(static_cast<std::uint32_t>(k));
        patternBegin_.push_back(patternColumn_.size());
      }
    }
    g_.resize(widest);
  }

  // y = P (Q x) at the block rows.
  void Apply(PVec& y, PVec& x) {
    std::fill(OwnSlot(w_).begin(), OwnSlot(w_).end(), 0.0);
    fm_.SendRecv(x);
    std::size_t row = 0;
    for (std::size_t h = 0; h < fm_.blockRows.size(); ++h) {
      Gather(h, x);
      const std::vector<int>& rows = fm_.blockRows[h];
      for (std::size_t i = 0; i < rows.size(); ++i, ++row) {
        const double* q = Q_[h][i].data();
        double t = 0.0;
        for (std::size_t e = patternBegin_[row]; e < patternBegin_[row + 1]; ++e) t += q[patternColumn_[e]] * g_[patternColumn_[e]];
        OwnSlot(w_)[static_cast<std::size_t>(rows[i])] = t;
      }
    }
    fm_.SendRecv(w_);
    Dense(P_, w_, OwnSlot(y));
  }

  // z = P r at the block rows, 0 elsewhere.
  void Precondition(PVec& r, Vec& z) {
    fm_.SendRecv(r);
    std::fill(z.begin(), z.end(), 0.0);
    Dense(P_, r, z);
  }

  // Sum of squares, over the owned rows, of Q r at the block rows and of r
  // elsewhere.
  double QSquares(PVec& r) {
    fm_.SendRecv(r);
    Vec z = OwnSlot(r);
    Dense(Q_, r, z);
    return krylov::LocalDot(z.data(), z.data(), z.size());
  }

 private:
  void Gather(std::size_t h, const PVec& v) {
    const std::vector<int>& rows = fm_.blockRows[h];
    const std::size_t nb = rows.size();
    const Vec& own = OwnSlot(v);
    for (std::size_t k = 0; k < nb; ++k) g_[k] = own[static_cast<std::size_t>(rows[k])];
    const auto& remote = fm_.blockRemoteColumns[h];
    for (std::size_t k = 0; k < remote.size(); ++k)
      g_[nb + k] = v.slots[static_cast<std::size_t>(remote[k][0])][static_cast<std::size_t>(remote[k][1])];
  }
  // out[block row] = T[h][i] . g over the block's whole width.
  void Dense(const std::vector<DenseMatrix>& T, const PVec& v, Vec& out) {
    for (std::size_t h = 0; h < fm_.blockRows.size(); ++h) {
      Gather(h, v);
      const std::size_t width = fm_.blockWidths[h];
      const std::vector<int>& rows = fm_.blockRows[h];
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double* t = T[h][i].data();
        out[static_cast<std::size_t>(rows[i])] = RowDot(t, g_.data(), width);
      }
    }
  }

  const FemMatrix& fm_;
  const std::vector<DenseMatrix>& P_;
  const std::vector<DenseMatrix>& Q_;
  PVec w_;
  Vec g_;
  std::vector<std::size_t> patternBegin_;
  std::vector<std::uint32_t> patternColumn_;
};

}  // namespace blockop
