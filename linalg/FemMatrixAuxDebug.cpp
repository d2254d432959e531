// The solver self-test over one fixed 6 x 6 matrix in three storage forms, and
// the dump of the sub-structure block operator, one file per block.
#include <chrono>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/FemMatrixAuxBlocks.h"
#include "linalg/KrylovKernels.h"

namespace {

using Clock = std::chrono::system_clock;

// The count is taken in whole nanoseconds before scaling, so 1,500,000 ns gives 0.0015 s and
// intervals far below a millisecond still show.
double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count() * 1e-9;
}

// The self-test's number format: each of its writers sets it itself, since
// the operations it calls write their own lines in other formats.
std::ostream& Scientific3(std::ostream& log) { return log << std::scientific << std::setprecision(3); }

// Rows of values, the first bare and the others right-aligned in 12
// characters, the line end through the same field.
template <class Entry>
void Listing(int n, Entry&& entry) {
  // The stream keeps its scientific format and precision after this call, but setw holds for one
  // output only and so is repeated for each entry. The closing newline goes through a field of 12
  // too, which puts 11 blanks before it.
  std::ostream& log = Scientific3(*kGCout);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      if (k > 0) log << std::setw(12);
      log << entry(i, k);
    }
    log << std::setw(12) << "\n";
  }
}

void VectorListing(const std::vector<double>& v) {
  Scientific3(*kGCout);
  for (double x : v) *kGCout << x << "           \n";
}

// tolerance and maxIter as the object had them, put back however the test ends.
class SettingsKept {
 public:
  // Holds a reference, so the matrix object must outlive the guard. The values are read at
  // construction, which therefore has to come before any change to them.
  explicit SettingsKept(FemMatrix& fm) : fm_(fm), tolerance_(fm.tolerance), maxIter_(fm.maxIter) {}
  ~SettingsKept() {
    fm_.tolerance = tolerance_;
    fm_.maxIter = maxIter_;
  }

 private:
  FemMatrix& fm_;
  double tolerance_;
  std::int32_t maxIter_;
};

}  // namespace

// Runs the same sums, products and solves on dense, CSR and hash-row storage, and prints the
// results one after another so that the forms can be compared by eye. It returns no verdict and
// checks nothing itself.
void FemMatrix::DebugFunc() {
  const SettingsKept kept(*this);
  tolerance = 1e-10;
  maxIter = 50;
  constexpr int n = 6;
  std::vector<double> b = {1.0, 1.8, 1.0, 1.2, 1.0, 2.0};
  DenseMatrix M(n, std::vector<double>(n, 0.0));
  // Rows 0 and 5 are coupled and the others are diagonal, so results can be checked by hand. With
  // b, the product has 0.2*1 + 1.1*2 = 2.4 in row 0 and 1.3*1 + 2.2*2 = 5.7 in row 5; the solution
  // has 0 in row 0, 1/1.1 = 0.909 in row 5 and 1.8/2.2 = 0.818 in row 1.
  M[0][0] = 0.2, M[0][5] = 1.1, M[1][1] = 2.2, M[2][2] = 1.2, M[3][3] = 1.9, M[4][4] = 2.2, M[5][0] = 1.3,
  M[5][5] = 2.2;
  const DenseMatrix Mcopy = M;
  std::ostream& log = *kGCout;
  // Both adapters return an accessor that refers to the matrix without copying it, so the matrix
  // has to live until Listing returns.
  auto dense = [](const DenseMatrix& D) { return [&D](int i, int k) { return D[i][k]; }; };
  auto csr = [](const CSRFormat& C) { return [&C](int i, int k) { return C.EXT(i, k, 0); }; };

  log << "\nThe original matrix is:\n";
  Listing(n, dense(M));
  CSRFormat A1(n, true), A2(n, true);
  HashRows H1(n), H2(n);
  // Only the 8 nonzero entries of 36 are inserted, the same ones in each container, so the CSR and
  // hash products below both amount to M times M, with 0.2*0.2 + 1.1*1.3 = 1.47 at (0, 0).
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      if (M[i][k] != 0.0) {
        A1.INS(i, k, M[i][k]);
        A2.INS(i, k, M[i][k]);
        INS(H1, i, k, M[i][k]);
        INS(H2, i, k, M[i][k]);
      }
  const CSRFormat S1 = MatrixAdd(A1, A2), S2 = MatrixAdd(A1, A2);
  log << "\nThe csr matrix is:\n";
  Listing(n, csr(S1));
  log << "\nThe um csr matrix is:\n";
  Listing(n, csr(S2));

  Clock::time_point t0 = Clock::now();
  const std::vector<double> y1 = MatrixMult(H1, b);
  Clock::time_point t1 = Clock::now();
  const std::vector<double> y2 = MatrixMult(A1, b);
  Clock::time_point t2 = Clock::now();
  const CSRFormat G1 = MatrixMult(A1, A2);
  Clock::time_point t3 = Clock::now();
  const HashRows G2 = MatrixMult(H1, H2);
  Clock::time_point t4 = Clock::now();
  // Each pair prints the hash-row time first, then the CSR time. The matrix products ran in the
  // opposite order, which is why t3 to t4 comes before t2 to t3.
  Scientific3(log) << "\ntime comparisons " << Seconds(t0, t1) << " " << Seconds(t1, t2) << "\n\ntime comparisons "
      << Seconds(t3, t4) << " " << Seconds(t2, t3) << "\n";
  log << "\nThe csr multiplied matrix is:\n";
  Listing(n, csr(G1));
  log << "\nThe unordered_map multiplied matrix is:\n";
  Listing(n, [&G2](int i, int k) { return EXT(G2, i, k); });
  log << "\nThe vm1 vector is:\n";
  VectorListing(y1);
  log << "\nThe vm2 vector is:\n";
  VectorListing(y2);

  DenseMatrix D(n, std::vector<double>(n, 0.0));
  for (int l = 0; l < n; ++l) D[l][l] = std::sqrt(M[l][l]);
  log << "\nThe new matrix is:\n";
  Listing(n, dense(M));
  log << "\nThe preconditioner matrix is:\n";
  Listing(n, dense(D));

  const std::vector<double> x1 = VectorSolve(Mcopy, b);
  t0 = Clock::now();
  // The direct solves get temporary copies, since A1 is needed again by the iterative solves;
  // making the copy is part of the measured time.
  const std::vector<double> x2 = VectorSolve(CSRFormat(A1), b);
  t1 = Clock::now();
  const std::vector<double> x3 = VectorSolve(HashRows(H1), b);
  t2 = Clock::now();
  Scientific3(log) << "\ntime comparisons vector solve " << Seconds(t1, t2) << " " << Seconds(t0, t1) << "\n\n";

  const Clock::time_point c0 = Clock::now(), c1 = Clock::now();
  std::vector<double> start = b;
  t0 = Clock::now();
  const std::vector<double> x4 = BicGStabVectorSolve(A1, start, b);
  t1 = Clock::now();
  // The starting vector is set back to b so that both iterative runs begin from the same guess,
  // whatever the first one left in it.
  start = b;
  const std::vector<double> x5 = BicGStabVectorSolve(A1, start, b);
  t2 = Clock::now();
  Scientific3(log) << "\ntime iterative vector solve " << Seconds(c0, c1) << " " << Seconds(t0, t1) << " "
                   << Seconds(t1, t2) << "\n\n";

  const std::pair<const char*, const std::vector<double>*> solutions[] = {
      {"solve as direct matrix", &x1},        {"solve as csr matrix", &x2},
      {"solve as um1 matrix", &x3},           {"solve iterative as csr matrix", &x4},
      {"solve iterative as csr matrix(b)", &x5}};
  for (const auto& [title, x] : solutions) {
    Scientific3(log) << title << "\n";
    // The row count comes from x3 for all five solutions; one that is shorter is filled up with
    // zeros instead of being read past its end.
    for (std::size_t i = 0; i < x3.size(); ++i) log << (i < x->size() ? (*x)[i] : 0.0) << "\n";
  }
  log.flush();
}

// Collective: each rank must call it, since it exchanges data throughout. The operator is sampled
// column by column by applying it to unit vectors. A refusal is shared by the ranks, whereas a
// file error shows only in the result of the rank that met it.
bool FemMatrix::PrintSparse(std::vector<DenseMatrix>& P, std::vector<DenseMatrix>& Q, parvector<double>& x) {
  const auto me = static_cast<std::size_t>(kMyRank);
  // A vector without a valid layout leaves the pointer null and the owned count 0, but the rank
  // goes on, because the others are waiting in the collective calls below.
  const bool shaped = x.layoutIndex >= 0 && static_cast<std::size_t>(x.layoutIndex) < layouts.size();
  const init_parvector* layout = shaped ? &layouts[static_cast<std::size_t>(x.layoutIndex)] : nullptr;
  int owned = layout ? static_cast<int>(layout->ownedGlobal.size()) : 0;
  int world = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &world);
  std::vector<int> counts(static_cast<std::size_t>(world), 0);
  WMPI_Allgather(&owned, 1, WMPI_INT, counts.data(), 1, WMPI_INT, WMPI_COMM_WORLD);
  long long N = 0;
  for (int c : counts) N += c;

  // The file names and the block ordering assume one block count on every
  // rank: anything else is refused on every rank before a file is made.
  const int B = static_cast<int>(blockRows.size());
  // One MAX reduction yields both extremes, as the maximum of -B is minus the minimum. Block
  // counts 2, 3 and 3 reduce to {-2, 3}, so the smallest is 2 and the largest 3.
  int range[2] = {-B, B};
  WMPI_Allreduce(range, range, 2, WMPI_INT, WMPI_MAX, comm);
  std::string problem = layout ? BlockTableProblem(P, Q, x) : "the vector is of no layout";
  if (problem.empty() && -range[0] != range[1])
    problem = "the ranks hold between " + std::to_string(-range[0]) + " and " + std::to_string(range[1]) +
              " blocks, not one count";
  // The ranks settle on one outcome here, so a rank whose own tables passed can still be turned
  // back; its problem text is then empty.
  if (krylov::AgreeRejected("PrintSparse", problem, comm)) {
    std::cerr << "PrintSparse: " << (problem.empty() ? "another rank refused the block tables" : problem)
              << "; no file written\n";
    return false;
  }

  bool ok = true;
  std::vector<std::ofstream> files(static_cast<std::size_t>(B));
  std::vector<std::string> names(static_cast<std::size_t>(B));
  for (int j = 0; j < B; ++j) {
    // With B = 3, rank 2 writes files 6, 7 and 8. The numbers do not collide because B was found
    // equal on the ranks.
    names[static_cast<std::size_t>(j)] = "BJinvM_local_" + std::to_string(j + kMyRank * B) + ".txt";
    files[static_cast<std::size_t>(j)].open(names[static_cast<std::size_t>(j)], std::ios::out | std::ios::trunc);
    // A failed open does not return early: this rank must still take part in the broadcasts and
    // operator products, and output to the failed stream is simply dropped.
    if (!files[static_cast<std::size_t>(j)]) {
      std::cerr << "Failed to open file for writing.\n";
      ok = false;
    }
  }

  // The block ordering: every rank's rows, rank by rank, block by block.
  std::vector<std::vector<int>> globals(static_cast<std::size_t>(B));
  for (int j = 0; j < B; ++j)
    for (int p : blockRows[static_cast<std::size_t>(j)])
      globals[static_cast<std::size_t>(j)].push_back(static_cast<int>(layout->ownedGlobal.at(static_cast<std::uint64_t>(p))));
  int ranks = 1, mine = 0;
  WMPI_Comm_size(comm, &ranks);
  WMPI_Comm_rank(comm, &mine);
  std::unordered_map<int, unsigned long> number;
  unsigned long next = 0;
  std::vector<int> list;
  for (int k = 0; k < ranks; ++k)
    for (int j = 0; j < B; ++j) {
      int length = static_cast<int>(globals[static_cast<std::size_t>(j)].size());
      // The length goes first so that receivers can size their list. Ranks loop over k and j in
      // the same order, and an empty block is skipped by all of them, which keeps the broadcasts
      // matched.
      WMPI_Bcast(&length, 1, WMPI_INT, k, comm);
      list = k == mine ? globals[static_cast<std::size_t>(j)] : std::vector<int>(static_cast<std::size_t>(length));
      if (length > 0) WMPI_Bcast(list.data(), length, WMPI_INT, k, comm);
      for (int g : list)
        if (number.emplace(g, next).second) ++next;
    }
  auto numberOf = [&](int g) {
    const auto it = number.find(g);
    return it == number.end() ? 0ul : it->second;
  };

  // Built once outside the loop, as it flattens the patterns in its constructor. It keeps
  // references to P and Q, which must stay unchanged while it is in use.
  blockop::BlockOperator op(*this, P, Q, *layout);
  parvector<double> e(*layout), y(*layout);
  e.layoutIndex = y.layoutIndex = x.layoutIndex;
  std::vector<double>& eOwn = e.slots[me];
  std::vector<double>& yOwn = y.slots[me];
  // Applying the operator to unit vector c gives its column c. Each rank runs all N rounds, even
  // for columns it does not own, because Apply exchanges values between ranks.
  for (long long c = 0; c < N; ++c) {
    // Clearing removes the 1 set for the previous column; y is cleared as well because Apply
    // writes only the block rows.
    std::fill(eOwn.begin(), eOwn.end(), 0.0);
    std::fill(yOwn.begin(), yOwn.end(), 0.0);
    const auto at = layout->ownedPos.find(static_cast<std::uint64_t>(c));
    if (at != layout->ownedPos.end()) eOwn[at->second] = 1.0;
    op.Apply(y, e);
    for (int j = 0; j < B; ++j) {
      std::ofstream& out = files[static_cast<std::size_t>(j)];
      const std::vector<int>& rows = blockRows[static_cast<std::size_t>(j)];
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double v = yOwn[static_cast<std::size_t>(rows[i])];
        if (std::fabs(v) > 1e-12)
          out << "\t" << numberOf(globals[static_cast<std::size_t>(j)][i]) << "\t" << numberOf(static_cast<int>(c))
              << "\t" << v << "\n";
      }
    }
  }
  for (int j = 0; j < B; ++j) {
    std::ofstream& out = files[static_cast<std::size_t>(j)];
    // Closing flushes the buffered output, so the state is tested afterwards: that catches late
    // write errors as well as a file that never opened.
    out.close();
    if (!out) {
      ok = false;
      continue;
    }
    std::cout << "Data written to " << names[static_cast<std::size_t>(j)] << "\n";
  }
  return ok;
}
