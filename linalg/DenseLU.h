// LU factorisation with partial pivoting of a dense square matrix, the common
// kernel of the direct solves and inverses.
#pragma once

#include <functional>
#include <vector>

class DenseLU {
 public:
  // Factors the n x n row-major matrix `a`. At step p the row with the largest
  // magnitude in column p among rows p..n-1 becomes the pivot row (the earliest
  // of equal magnitudes). A column that is zero from row p down needs no
  // elimination and leaves a zero pivot. `progress`, when given, is called with
  // p before step p.
  DenseLU(std::vector<double> a, int n, const std::function<void(int)>& progress = {});

  int Size() const { return n_; }
  // Solves A x = b in place. A zero pivot either divides (giving inf or NaN, the
  // honest answer for a singular matrix) or, with skipZeroPivots, leaves that
  // unknown undivided.
  void Solve(std::vector<double>& b, bool skipZeroPivots = false) const;
  // Column c of the inverse, written into x (n entries).
  void InverseColumn(int c, std::vector<double>& x) const;

 private:
  void BackSubstitute(std::vector<double>& y, bool skipZeroPivots) const;

  int n_;
  std::vector<double> lu_;  // unit lower factor below the diagonal, upper factor on and above
  std::vector<int> perm_;   // perm_[i]: original row now at position i
  std::vector<int> where_;  // where_[r]: position of original row r
};
