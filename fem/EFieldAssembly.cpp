/*
 * Assembles the linear system for the electric field in three forms: a plain one, a smoothing one
 * whose second matrix acts on the right-hand side, and a tensor one that couples the three
 * components of a node. Each walks the owned rows, their elements and the nodes of those, adding
 * the mass couplings to the matrix and subtracting their product with the old field from the
 * source. The loops read raw arrays through precomputed slots, so the size checks have to come
 * first. The plain and tensor forms fix boundary rows unless the inputs are diagnostic; the
 * smoothing form fixes none.
 */
#include "fem/EFieldAssembly.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Globals.h"

namespace tarrow {

namespace {

void CheckSet(const std::vector<parvector<double>>& set, std::size_t count, const char* what) {
  if (set.size() < count)
    throw std::logic_error(std::string("electric-field assembly: ") + what + " has " + std::to_string(set.size()) +
                           " entries, " + std::to_string(count) + " needed");
}

// Three nodal components covering the owned nodes.
void CheckField(const std::vector<parvector<double>>& set, const FieldDomain& fm, std::size_t n, const char* what) {
  CheckSet(set, 3, what);
  for (std::size_t k = 0; k < 3; ++k) OwnedValues(set[k], fm, n, what);
}

// Moments are indexed by node pair of an element: the largest element needs K^2.
std::size_t PairCount(const FieldTables& m) {
  // pairStart has one entry more than there are pairs, hence the bound. A mesh mixing elements of
  // 4 and 8 nodes needs 64 moments, and a rank without pairs needs none.
  std::size_t k = 0;
  const RowTermIndex& ix = m.rowTermIndex;
  for (std::size_t p = 0; p + 1 < ix.pairStart.size(); ++p) k = std::max(k, ix.Nodes(p));
  return k * k;
}

// The value arrays of a list of vectors, per vector and rank, so that a read
// in the loops below is one table load and one value load.
class Arrays {
 public:
  explicit Arrays(const std::vector<parvector<double>>& list, std::size_t count = 0) { Add(list, count); }
  Arrays() = default;
  // Every vector must have as many rank slots as the first one added.
  void Add(const std::vector<parvector<double>>& list, std::size_t count = 0) {
    // A count of 0 takes the whole list; a larger one takes only the leading vectors, which the
    // caller has checked to exist.
    if (count == 0) count = list.size();
    for (std::size_t v = 0; v < count; ++v) Add(list[v]);
  }
  void Add(const parvector<double>& v) {
    if (table_.empty()) ranks_ = v.slots.size();
    if (v.slots.size() != ranks_)
      throw std::logic_error("electric-field assembly: vectors of " + std::to_string(v.slots.size()) + " and " +
                             std::to_string(ranks_) + " rank slots");
    // Pointers lie vector by vector: with 4 ranks, vector 2 on rank 1 is entry 9. They stay valid
    // only while the source slots are neither resized nor destroyed, so an Arrays object must not
    // outlive them.
    for (const auto& slot : v.slots) table_.push_back(slot.data());
  }
  const double* At(std::size_t v, std::size_t r) const { return table_[v * ranks_ + r]; }

 private:
  std::size_t ranks_ = 0;
  std::vector<const double*> table_;
};

void ShapeRhs(MatrixConfig& rec, std::size_t n) { rec.rhs.assign(3, std::vector<double>(n, 0.0)); }

// Pattern-mode values of the record's layout, zero, with unit scales.
void StartUnscaled(CSRFormat& A, int layout) {
  // A matrix already in the wanted layout keeps its structure and only has its values reset; any
  // mismatch forces a new set-up.
  if (!A.patternMode || A.layoutIndex != layout || A.unknownsPerNode != 1) {
    A.layoutIndex = layout;
    A.unknownsPerNode = 1;
    A.patternMode = false;
    A.Initialize(0, false);
  }
  A.RST();
  A.rowScale.assign(A.rowValues.size(), 1.0);
  A.colScale.assign(static_cast<std::size_t>(A.rowCount) + 1, 1.0);
}

double Distance(const FieldTables& m, int a, int b) {
  const auto& p = m.meshNodeCoords[static_cast<std::size_t>(a)];
  const auto& q = m.meshNodeCoords[static_cast<std::size_t>(b)];
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Fills both matrices in one pass and leaves the unsmoothed source in rec.previous: minus dt J /
// eps0, minus the couplings times the old field. The field matrix gets the couplings alone,
// without the unit diagonal and the 4 / (a b) weight of the plain form. Kernel 1 weighs neighbours
// by distance, kernel 2 gives them equal weights. The caller must have sized and zeroed
// rec.previous, since the loop adds to it through raw pointers.
template <int kKernel>
void SmoothingLoop(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in, const SmoothingInputs& sm) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = ix.Rows();
  const std::vector<int>& owned = OwnedNodes(fm);
  const double* h = OwnedValues(sm.spacing, fm, n, "the smoothing length");
  const double* mu = OwnedValues(sm.debyeLength, fm, n, "the plasma length");
  const double A = sm.factorA, B = sm.factorB, L = sm.meanRowLength;
  const double half = in.dt / (2.0 * kVacPerm);
  std::array<double*, 3> prev{};
  for (std::size_t k = 0; k < 3; ++k) prev[k] = rec.previous[k].slots[me].data();
  std::vector<double> rowSum(n, 0.0);
  const std::uint32_t* slot = rec.slots.entrySlot.data();
  const Arrays M(in.moments), E(in.eFieldOld, 3);
  Arrays lengths;
  lengths.Add(sm.spacing);
  lengths.Add(sm.debyeLength);
  for (std::size_t i = 0; i < n; ++i) {
    double* Arow = rec.matrix.rowValues[i].data();
    double* Srow = rec.rhsMatrix.rowValues[i].data();
    const int gt = owned[i];
    // The share a node keeps for itself, with the longer of two lengths as decay scale: h = 1, B h
    // = 0.5 and A mu = 2 give exp(-0.5) = 0.61.
    const double ot = std::exp(-h[i] / std::max(B * h[i], A * mu[i]));
    if constexpr (kKernel == 1) {
      Srow[rec.slots.diagonalSlot[i]] += ot;
      rowSum[i] += ot;
    } else {
      Srow[rec.slots.diagonalSlot[i]] += 2.0 / L;
    }
    for (std::size_t k = 0; k < 3; ++k) prev[k][i] += -in.dt * in.current[k].slots[me][i] / kVacPerm;
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::size_t K = ix.Nodes(pair);
      const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
      const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
      // Moments are numbered by the row node's place in the element times K plus the column node's
      // place: K = 4, place 2 and q = 1 give moment 9.
      const std::size_t base = static_cast<std::size_t>(m.ownedNodeElementPositions[i][j]) * K;
      const std::vector<int>& nodes = m.volumeElements[static_cast<std::size_t>(m.nodeElements[i][j])];
      for (std::size_t q = 0; q < K; ++q) {
        const std::size_t e = ix.Entry(pair, q);
        const auto ro = static_cast<std::size_t>(m.rowNodeOwners[e]);
        const auto rs = static_cast<std::size_t>(m.rowNodeSlots[e]);
        const double x = half * M.At(base + q, owner)[at];
        for (std::size_t k = 0; k < 3; ++k) prev[k][i] -= E.At(k, ro)[rs] * x;
        if constexpr (kKernel == 1) {
          if (nodes[q] != gt) {
            const double hq = lengths.At(0, ro)[rs], muq = lengths.At(1, ro)[rs];
            const double oq = std::exp(-hq / std::max(B * hq, A * muq));
            const double D = std::exp(-Distance(m, gt, nodes[q]) /
                                      std::max(0.5 * B * (hq + h[i]), 0.5 * A * (mu[i] + muq)));
            // Averages what the two nodes do not keep and damps it by distance: ot = 0.6, oq = 0.4
            // and D = 0.5 give 0.25. D uses the mean of both nodes' lengths, so swapping the nodes
            // gives the same value. A neighbour shared through several elements adds once per
            // element.
            const double s = (2.0 - ot - oq) * D * 0.5;
            Srow[slot[e]] += s;
            rowSum[i] += s;
          }
        } else {
          // The row's own node is among these entries, so its diagonal gains 1 / L per element on
          // top of the 2 / L set above.
          Srow[slot[e]] += 1.0 / L;
        }
        Arow[slot[e]] += x;
      }
    }
  }
  if constexpr (kKernel == 1) {
    double largest = n ? *std::max_element(rowSum.begin(), rowSum.end()) : 0.0;
    fm.part.MaxDoubleToZero(largest);
    // Kernel 2 has no such pass because its entries already carry 1 / L. The test avoids dividing
    // by zero when there is nothing to scale.
    if (largest > 0.0)
      for (auto& row : rec.rhsMatrix.rowValues)
        for (double& v : row) v /= largest;
  }
}

}  // namespace

// Time-centred form: half of the coupling acts on the new field through the matrix and the other
// half on the old field through the right-hand side, which is where the 2 in the factor half comes
// from.
DiagonalFault BuildEFieldPlain(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in) {
  StartBuild(rec, fm);
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = ix.Rows();
  CheckField(in.current, fm, n, "the mover current");
  CheckField(in.eFieldOld, fm, n, "the old field");
  CheckSet(in.moments, PairCount(m), "the mass couplings");
  const double* a = OwnedValues(in.nodeVolumes, fm, n, "the mean element volume");
  const double* b = OwnedValues(in.nodeFactors, fm, n, "the element count");
  ShapeRhs(rec, n);
  const double half = in.dt / (2.0 * kVacPerm);
  const std::uint32_t* slot = rec.slots.entrySlot.data();
  const Arrays M(in.moments), E(in.eFieldOld, 3);
  for (std::size_t i = 0; i < n; ++i) {
    // a times b is the summed volume of the node's elements, and w is the inverse of a quarter of
    // it: a mean volume of 2 over 8 elements gives 4 / 16 = 0.25.
    const double w = 4.0 / (a[i] * b[i]);
    double* row = rec.matrix.rowValues[i].data();
    row[rec.slots.diagonalSlot[i]] += 1.0;
    std::array<double, 3> r{};
    for (std::size_t k = 0; k < 3; ++k)
      r[k] = in.dt * -w * in.current[k].slots[me][i] / kVacPerm + E.At(k, me)[i];
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::size_t K = ix.Nodes(pair);
      const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
      const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
      const std::size_t base = static_cast<std::size_t>(m.ownedNodeElementPositions[i][j]) * K;
      for (std::size_t q = 0; q < K; ++q) {
        const std::size_t e = ix.Entry(pair, q);
        // Column nodes may belong to other ranks, so the old field must arrive with up-to-date
        // ghost copies.
        const auto ro = static_cast<std::size_t>(m.rowNodeOwners[e]);
        const auto rs = static_cast<std::size_t>(m.rowNodeSlots[e]);
        const double x = half * w * M.At(base + q, owner)[at];
        row[slot[e]] += x;
        for (std::size_t k = 0; k < 3; ++k) r[k] -= E.At(k, ro)[rs] * x;
      }
    }
    for (std::size_t k = 0; k < 3; ++k) rec.rhs[k][i] = r[k];
  }
  rec.fixedDiagonal.clear();
  // Rows are fixed after the loop, because the loop adds to every row, and scaling comes last so
  // that it works on the final rows.
  if (!in.diagnostic) FixRows(rec, fm);
  return ScaleDiagonal(rec, fm);
}

void BuildEFieldSmoothing(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in, const SmoothingInputs& sm,
                          int kernel) {
  // Checked before anything is touched, since the dispatch below would run any value other than 1
  // as kernel 2.
  if (kernel != 1 && kernel != 2)
    throw std::logic_error("electric-field assembly: no smoothing kernel " + std::to_string(kernel));
  StartBuild(rec, fm);
  rec.matrix.rowScale.assign(rec.matrix.rowValues.size(), 1.0);
  rec.matrix.colScale.assign(static_cast<std::size_t>(rec.matrix.rowCount) + 1, 1.0);
  StartUnscaled(rec.rhsMatrix, rec.layout);
  const FieldTables& m = fm.mesh;
  const std::size_t n = m.rowTermIndex.Rows();
  const std::size_t N = m.meshNodeCoords.size();
  CheckField(in.current, fm, n, "the mover current");
  CheckField(in.eFieldOld, fm, n, "the old field");
  CheckField(sm.eFieldMoverOld, fm, n, "the old mover field");
  CheckSet(in.moments, PairCount(m), "the mass couplings");
  // This form runs unscaled: the two-matrix solve sees the values as they are.
  rec.workA.assign(1, std::vector<double>(n, 1.0));
  rec.workB.assign(1, std::vector<double>(n, 1.0));
  // This array spans all mesh nodes, while the two before it span only the owned rows.
  rec.workC.assign(1, std::vector<double>(N, 1.0));
  const init_parvector& nodes = fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout));
  // Takes the node layout with its ghost positions because the product below reads these vectors
  // as its operand, not just the owned rows.
  rec.previous.assign(3, parvector<double>{});
  for (auto& p : rec.previous) p.resize(nodes, 0.0);
  ShapeRhs(rec, n);
  if (kernel == 1)
    SmoothingLoop<1>(rec, fm, in, sm);
  else
    SmoothingLoop<2>(rec, fm, in, sm);
  // The product needs the parallel structure of the smoothing matrix, so this has to follow the
  // loop that fills it and precede MatVecMPI.
  fm.part.GetParallelStructure(rec.rhsMatrix);
  const double* a = OwnedValues(in.nodeVolumes, fm, n, "the mean element volume");
  const double* b = OwnedValues(in.nodeFactors, fm, n, "the element count");
  std::vector<double> y(n, 0.0);
  for (std::size_t k = 0; k < 3; ++k) {
    fm.part.MatVecMPI(rec.rhsMatrix, y, rec.previous[k]);
    const double* old = OwnedValues(sm.eFieldMoverOld[k], fm, n, "the old mover field");
    // Only the source goes through the smoothing matrix; the old mover field is added afterwards
    // and stays unsmoothed. The volume weight, left out of the loop, is applied here.
    for (std::size_t i = 0; i < n; ++i) rec.rhs[k][i] = 4.0 / (a[i] * b[i]) * y[i] + old[i];
  }
  fm.part.GetParallelStructure(rec.matrix);
}

void BuildEFieldTensor(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in, const TensorMoments& moments) {
  if (rec.components != 3)
    throw std::logic_error("electric-field assembly: the tensor form needs 3 values per node, not " +
                           std::to_string(rec.components));
  StartBlockBuild(rec, fm);
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = ix.Rows();
  CheckField(in.current, fm, n, "the mover current");
  CheckField(in.eFieldOld, fm, n, "the old field");
  // The size must match exactly, as the loop steps through this array with a bare pointer, nine
  // values per entry.
  if (moments.values.size() != 9 * TensorMoments::Entries(m))
    throw std::logic_error("electric-field assembly: " + std::to_string(moments.values.size()) +
                           " tensor couplings for " + std::to_string(TensorMoments::Entries(m)) + " entries");
  const double* a = OwnedValues(in.nodeVolumes, fm, n, "the mean element volume");
  const double* b = OwnedValues(in.nodeFactors, fm, n, "the element count");
  ShapeRhs(rec, n);
  const double half = in.dt / (2.0 * kVacPerm);
  const Arrays E(in.eFieldOld, 3);
  const std::uint32_t* slots = rec.blockSlots.entrySlot.data();
  for (std::size_t i = 0; i < n; ++i) {
    // Unlike in the plain form, w already contains the factor half, so the current term below
    // forms 4 / (a b) anew.
    const double w = half * 4.0 / (a[i] * b[i]);
    std::array<double*, 3> row{};
    std::array<double, 3> rhs{};
    for (std::size_t r = 0; r < 3; ++r) {
      // Rows are grouped by component: with n = 100, component 2 of node 7 is row 207.
      row[r] = rec.matrix.rowValues[r * n + i].data();
      row[r][BlockDiagonalSlot(rec, i, static_cast<int>(r))] += 1.0;
      rhs[r] = in.dt * -(4.0 / (a[i] * b[i])) * in.current[r].slots[me][i] / kVacPerm + E.At(r, me)[i];
    }
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::size_t K = ix.Nodes(pair);
      // M moves on by 9 for each node, which relies on the entries of one pair being numbered
      // consecutively.
      const double* M = moments.values.data() + 9 * ix.Entry(pair, 0);
      for (std::size_t q = 0; q < K; ++q, M += 9) {
        const std::size_t e = ix.Entry(pair, q);
        const auto ro = static_cast<std::size_t>(m.rowNodeOwners[e]);
        const auto rs = static_cast<std::size_t>(m.rowNodeSlots[e]);
        // Every load before the first store: the stores into the rows could
        // otherwise alias the couplings, the field and the slots.
        const std::array<std::uint32_t, 3> s{slots[e * 3], slots[e * 3 + 1], slots[e * 3 + 2]};
        const std::array<double, 3> Ec{E.At(0, ro)[rs], E.At(1, ro)[rs], E.At(2, ro)[rs]};
        std::array<double, 9> x;
        for (std::size_t k = 0; k < 9; ++k) x[k] = w * M[k];
        for (std::size_t r = 0; r < 3; ++r) {
          // x is stored row by row: x[5] couples the y equation to the z component of the field.
          rhs[r] -= Ec[0] * x[3 * r] + Ec[1] * x[3 * r + 1] + Ec[2] * x[3 * r + 2];
          for (std::size_t c = 0; c < 3; ++c) row[r][s[c]] += x[3 * r + c];
        }
      }
    }
    for (std::size_t r = 0; r < 3; ++r) rec.rhs[r][i] = rhs[r];
  }
  // Every component of a fixed node is fixed: its field is given whole.
  if (!in.diagnostic && rec.boundaryIndex)
    for (int p : *rec.boundaryIndex)
      for (int k = 0; k < 3; ++k) FixBlockRow(rec, static_cast<std::size_t>(p), k);
  // Comes after the fixed rows are rewritten, so the structure is made from the finished matrix.
  fm.part.GetParallelStructure(rec.matrix);
}

}  // namespace tarrow
