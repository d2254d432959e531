// The A-V family of systems beside the field solver's own full-wave record:
// each builds its matrix from the element tables in place through the
// pattern's slots, fixes its constrained rows and scales every diagonal to 1.
// None touches the pattern tables of the root object, so the field solver's
// matrices keep their layouts.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Globals.h"
#include "fem/BlockAssembly.h"
#include "fem/FemAuxiliary.h"
#include "fem/FullWaveAssembly.h"

namespace tarrow {

namespace {

// Per (owned row, element) pair: the blended conductivity and the permittivity.
struct PairMaterial {
  const FieldTables& m;
  const AVMaterial& mat;
  // Weight and nodal conductivity per owned row, borrowed from the material's two nodal tables:
  // sigmaAux supplies w and sigma supplies sn. Both are raw pointers, so the AVMaterial tables
  // must outlive this object and keep their storage while it is in use.
  const double* w;
  const double* sn;
  PairMaterial(const FieldDomain& fm, const AVMaterial& material, std::size_t n)
      : m(fm.mesh), mat(material),
        w(OwnedValues(material.sigmaAux, fm, n, "the conductivity weight")),
        sn(OwnedValues(material.sigma, fm, n, "the nodal conductivity")) {}
  // Row i's conductivity in one of its elements: w = 0 takes the element value, w = 1 the nodal
  // one. With w = 0.25, an element value of 4 and a nodal value of 8 the result is 0.75 * 4 + 0.25
  // * 8 = 5. The element value sits in a two-level table, reached through the pair's owner and its
  // slot within that owner.
  double Sigma(std::size_t i, std::size_t pair) const {
    const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
    const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
    return (1.0 - w[i]) * mat.elementSigma.slots[owner][at] + w[i] * sn[i];
  }
  double Eps(std::size_t pair) const {
    return mat.elementPermittivity.slots[static_cast<std::size_t>(m.rowElementOwners[pair])]
                                       [static_cast<std::size_t>(m.rowElementSlots[pair])];
  }
};

// The sign test has to come first, because a negative layout cast to size_t would turn into a huge
// index. Both the layout list and the column-slot list are checked, since the builders index the
// slots by the same number.
void RequireLayout(const FieldDomain& fm, int layout, int f, const char* what) {
  if (layout < 0 || static_cast<std::size_t>(layout) >= fm.part.layouts.size() ||
      static_cast<std::size_t>(layout) >= fm.part.columnSlots.size())
    throw std::logic_error(std::string(what) + ": " + std::to_string(f) + " values per node need layout " +
                           std::to_string(layout) + ", which the partition does not have");
}

// Owned position p must hold global node `node`.
void RequireOwned(const FieldDomain& fm, int p, int node, const char* what) {
  // Comparing the node as well as the range catches node and row lists that have slipped against
  // each other. With owned nodes {7, 12}, position 1 with node 12 passes, while position 0 with
  // node 12 throws although 0 is a valid position.
  const std::vector<int>& owned = OwnedNodes(fm);
  if (p < 0 || static_cast<std::size_t>(p) >= owned.size() || owned[static_cast<std::size_t>(p)] != node)
    throw std::logic_error(std::string(what) + ": fixed node " + std::to_string(node) + " is not owned at position " +
                           std::to_string(p));
}

// Checks the constraint lists up front, so that the later row writes can index by these positions
// without testing them again. Lists for more components than asked for are accepted and left
// unchecked.
void RequireLists(const FieldDomain& fm, const AVConstraints& c, std::size_t components, const char* what) {
  if (c.vectorNodes.size() < components || c.vectorRows.size() < components)
    throw std::logic_error(std::string(what) + ": the vector constraint lists hold fewer than " +
                           std::to_string(components) + " components");
  for (std::size_t k = 0; k < components; ++k) {
    if (c.vectorNodes[k].size() != c.vectorRows[k].size())
      throw std::logic_error(std::string(what) + ": component " + std::to_string(k) + " has " +
                             std::to_string(c.vectorNodes[k].size()) + " fixed nodes but " +
                             std::to_string(c.vectorRows[k].size()) + " rows");
    for (std::size_t i = 0; i < c.vectorNodes[k].size(); ++i) RequireOwned(fm, c.vectorRows[k][i], c.vectorNodes[k][i], what);
  }
  const std::size_t n = OwnedNodes(fm).size();
  // These rows come without a global node to compare with, so only their range can be tested.
  for (int p : c.potentialRows)
    if (p < 0 || static_cast<std::size_t>(p) >= n)
      throw std::logic_error(std::string(what) + ": fixed potential row " + std::to_string(p) + " is not owned here");
  // The lists may be longer than count; entries past it are neither checked here nor fixed by the
  // builders.
  if (c.fixed.count > c.fixed.nodes.size() || c.fixed.count > c.fixed.rows.size())
    throw std::logic_error(std::string(what) + ": " + std::to_string(c.fixed.count) + " fixed nodes, but the lists hold fewer");
  for (std::size_t i = 0; i < c.fixed.count; ++i) RequireOwned(fm, c.fixed.rows[i], c.fixed.nodes[i], what);
}

// f values per node (exactly `need`, or at least it), their layout and the fixed lists.
void RequireSystem(const FieldDomain& fm, const AVConstraints& fixed, int f, int need, bool exact, std::size_t vectorLists,
                   const char* what) {
  // With exact set, f has to equal need, as the fixed component numbering of the four- and
  // six-value systems demands; otherwise need is only a lower bound. The builders call this before
  // they move the caller's matrix, so a rejected input leaves that matrix as it was.
  if (exact ? f != need : f < need)
    throw std::logic_error(std::string(what) + ": " + std::to_string(f) + " values per node, " +
                           (exact ? "not " : "fewer than ") + std::to_string(need));
  RequireLayout(fm, f - 1, f, what);
  RequireLists(fm, fixed, vectorLists, what);
}

// A block record over the caller's matrix and slot cache, handed back after
// the build; Start shapes the matrix and binds the element walk.
class BlockBuild {
 public:
  // Takes the matrix and the slot cache out of the caller's variables, which are in a moved-from
  // state until the destructor runs. Nothing may read them through the caller's names during the
  // build.
  BlockBuild(CSRFormat& matrix, AssemblySlots& slots, int f) : matrix_(matrix), slots_(slots) {
    rec.components = f;
    rec.layout = f - 1;
    rec.matrix = std::move(matrix);
    rec.blockSlots = std::move(slots);
  }
  // Runs on normal return and when a build step throws, so the caller gets its matrix and slots
  // back either way. After a throw the matrix may hold a partly assembled system.
  ~BlockBuild() {
    matrix_ = std::move(rec.matrix);
    slots_ = std::move(rec.blockSlots);
  }
  // The owned rows' element walk and materials, the matrix at zero.
  struct Walk {
    const FieldTables& m;
    const RowTermIndex& ix;
    std::size_t n;
    PairMaterial pm;
  };
  // The record is shaped before the walk is handed out, so row pointers have to be taken after
  // this call. The walk holds references into fm and the materials and must not outlive them.
  Walk Start(const FieldDomain& fm, const AVMaterial& mat) {
    StartBlockBuild(rec, fm);
    const std::size_t n = fm.mesh.rowTermIndex.Rows();
    return {fm.mesh, fm.mesh.rowTermIndex, n, PairMaterial(fm, mat, n)};
  }
  // Copies the three lists out whether or not a fault was found, so a caller has to test the
  // returned fault before using them. AVScaling is passed by value, but its members are
  // references, and the assignments reach the caller's vectors.
  DiagonalFault Scale(const FieldDomain& fm, AVScaling out) {
    const DiagonalFault fault = ScaleBlockDiagonal(rec, fm);
    out.rootDiagonal = rec.workA;
    out.rowScale = rec.workB;
    out.columnScale = rec.workC;
    return fault;
  }
  MatrixConfig rec;

 private:
  CSRFormat& matrix_;
  AssemblySlots& slots_;
};

// Turns a global column node into an index into the value row at owned position p. An entry
// outside the pattern cannot be stored, so it throws instead of being dropped; a p past the table
// throws from at().
std::size_t Slot(const ColumnSlotRows& rows, std::size_t p, int column, int rowNode, const char* what) {
  const ColumnSlotRow row = rows.at(p);
  const ColumnSlot* it = row.find(column);
  if (it == row.end())
    throw std::logic_error(std::string(what) + ": node " + std::to_string(column) + " has no slot in the row of node " +
                           std::to_string(rowNode));
  return static_cast<std::size_t>(it->second);
}

// Overwrites the whole row, so it has to follow the assembly of the terms; anything added
// afterwards would spoil the identity. Other rows keep their entries in this node's column.
void FixOneValueRow(CSRFormat& A, const ColumnSlotRows& rows, std::size_t p, int node, const char* what) {
  std::vector<double>& row = A.rowValues.at(p);
  std::fill(row.begin(), row.end(), 0.0);
  row[Slot(rows, p, node, node, what)] = 1.0;
}

// The one-value scaling: lists sized and zeroed, the fault agreed, the column
// scale merged and copied within both lengths, the product lists.
DiagonalFault ScaleOneValue(CSRFormat& A, const FieldDomain& fm, const ColumnSlotRows& rows, AVScaling1 out) {
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size(), N = fm.mesh.meshNodeCoords.size();
  // The zeros matter for the column scale: this rank fills in only its owned nodes, and the merge
  // over the group supplies the rest.
  out.rootDiagonal.assign(n, 0.0);
  out.rowScale.assign(n, 0.0);
  out.columnScale.assign(N, 0.0);
  double badNode = std::numeric_limits<double>::infinity(), badKind = 0.0;
  // Splits each diagonal a into two factors that bring it to 1. For a = -4 the root diagonal is -4
  // / 2 = -2, the row scale -0.5 and the column scale 0.5, and -4 * -0.5 * 0.5 = 1. The sign stays
  // in the row factor, so the column factor is positive.
  for (std::size_t t = 0; t < n; ++t)
    SplitDiagonal(A.rowValues[t][Slot(rows, t, owned[t], owned[t], "diagonal scaling")], owned[t], badNode, badKind,
                  out.rootDiagonal[t], out.rowScale[t], out.columnScale[static_cast<std::size_t>(owned[t])]);
  // The ranks agree before the merge, so they leave or go on together. On a fault the output lists
  // keep this rank's unmerged values and the scales stored in A stay as they were.
  if (DiagonalFault fault = AgreeOnFault(fm, badNode, badKind != 0.0)) return fault;
  fm.part.MinimalMerge(out.columnScale);
  A.rowScale.assign(out.rowScale.begin(), out.rowScale.end());
  // The last entry of A.colScale is never overwritten, and entries beyond the node count keep
  // their value. With 8 nodes and 13 column scales, 8 are copied and 5 remain. A.colScale must
  // arrive with at least its trailing entry.
  const std::size_t copied = std::min(out.columnScale.size(), A.colScale.size() - 1);
  std::copy(out.columnScale.begin(), out.columnScale.begin() + static_cast<std::ptrdiff_t>(copied), A.colScale.begin());
  fm.part.GetParallelStructure(A);
  return {};
}

}  // namespace

DiagonalFault BuildAV(CSRFormat& matrix, AVScaling out, AssemblySlots& slots, const FieldDomain& fm,
                      const AVMaterial& mat, const AVConstraints& fixed, double s, int f) {
  // Three of the four components belong to the vector potential, hence three constraint lists.
  RequireSystem(fm, fixed, f, 4, true, 3, "A-V system");
  BlockBuild build(matrix, slots, f);
  build.rec.ownBoundaryList = false;
  // The record borrows the caller's row lists by pointer; they have to stay alive until the build
  // returns.
  build.rec.boundaryIndex2 = &fixed.vectorRows;
  // The field solver's full-wave terms with the step s, no conductive scaling.
  const FullWaveMaterial material{{mat.elementSigma, mat.elementPermittivity, mat.sigma, mat.sigmaAux, s, false, 1.0},
                                  mat.blend};
  DiagonalFault fault = BuildFullWave(build.rec, fm, material, &fixed.potentialRows);
  // Build.Scale is not called here: the lists are taken from the record as BuildFullWave left
  // them, also when it reports a fault.
  out.rootDiagonal = build.rec.workA;
  out.rowScale = build.rec.workB;
  out.columnScale = build.rec.workC;
  return fault;
}

// Components 0 to 2 hold P and 3 to 5 hold Q. The P rows get the lumped term minus a times curl Q,
// the Q rows the same lumped term plus b times curl P. The conductivity enters regardless of
// mat.blend, which this builder does not read.
DiagonalFault BuildAV3(CSRFormat& matrix, AVScaling out, AssemblySlots& slots, const FieldDomain& fm,
                       const AVMaterial& mat, const AVConstraints& fixed, double s, int f) {
  RequireSystem(fm, fixed, f, 6, true, 3, "curl system");
  BlockBuild build(matrix, slots, f);
  MatrixConfig& rec = build.rec;
  const auto [m, ix, n, pm] = build.Start(fm, mat);
  const double a = s / kPerm, b = s;
  const double* G[3] = {m.rowBasisGradTerms[0].data(), m.rowBasisGradTerms[1].data(), m.rowBasisGradTerms[2].data()};
  for (std::size_t i = 0; i < n; ++i) {
    std::array<double*, 6> R{};
    for (std::size_t k = 0; k < 6; ++k) R[k] = rec.matrix.rowValues[k * n + i].data();
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      // The lumped term goes onto the diagonal alone and is the same for the six components. With
      // a conductivity of 2, s = 0.5 and a permittivity of 3, the factor on the basis integral is
      // 2 * 0.5 + 3 = 4.
      const double lumped = m.rowBasisIntegrals[pair] * (pm.Sigma(i, pair) * s + pm.Eps(pair));
      for (int k = 0; k < 6; ++k) R[static_cast<std::size_t>(k)][BlockDiagonalSlot(rec, i, k)] += lumped;
      for (std::size_t e = ix.pairStart[pair]; e < ix.pairStart[pair + 1]; ++e) {
        std::uint32_t sl[6];
        for (int k = 0; k < 6; ++k) sl[k] = BlockSlot(rec, e, k);
        const double gx = G[0][e], gy = G[1][e], gz = G[2][e];
        // Row 0 carries -a (dQz/dy - dQy/dz), where Qz is component 5 and Qy component 4; the next
        // two rows follow by cyclic permutation. Rows 3 to 5 repeat the pattern on P with the
        // opposite sign and factor b, so a changed sign or slot in one line breaks the curl.
        R[0][sl[5]] -= a * gy, R[0][sl[4]] += a * gz;
        R[1][sl[3]] -= a * gz, R[1][sl[5]] += a * gx;
        R[2][sl[4]] -= a * gx, R[2][sl[3]] += a * gy;
        R[3][sl[2]] += b * gy, R[3][sl[1]] -= b * gz;
        R[4][sl[0]] += b * gz, R[4][sl[2]] -= b * gx;
        R[5][sl[1]] += b * gx, R[5][sl[0]] -= b * gy;
      }
    }
  }
  // P and Q share the constraint lists: component 4 uses list 4 % 3 = 1, just as component 1 does.
  // The rows are fixed after assembly so that no term lands on an identity row, and before scaling
  // so that their diagonal is 1.
  for (int c = 0; c < f; ++c)
    for (int p : fixed.vectorRows[static_cast<std::size_t>(c % 3)]) FixBlockRow(rec, static_cast<std::size_t>(p), c);
  return build.Scale(fm, out);
}

DiagonalFault BuildAV4(CSRFormat& matrix, AVScaling out, AssemblySlots& slots, const FieldDomain& fm,
                       const AVMaterial& mat, const AVConstraints& fixed, double s, int f) {
  // Tested before the matrix is taken over, because eps / s below would otherwise fill the
  // coupling entries with non-finite values.
  if (s == 0.0) throw std::logic_error("two-potential system: its cross coupling divides by s = 0");
  // Zero vector lists are required, since this system fixes its rows only through the potential's
  // node list and potentialRows.
  RequireSystem(fm, fixed, f, 2, false, 0, "two-potential system");
  BlockBuild build(matrix, slots, f);
  MatrixConfig& rec = build.rec;
  const auto [m, ix, n, pm] = build.Start(fm, mat);
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < n; ++i) {
    double* U = rec.matrix.rowValues[i].data();
    double* W = rec.matrix.rowValues[n + i].data();
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const double rho = pm.Sigma(i, pair), eps = pm.Eps(pair);
      const PairGradGrad S = gradGrad.Pair(pair);
      for (std::size_t e = ix.pairStart[pair]; e < ix.pairStart[pair + 1]; ++e) {
        const double K = S.Trace(e - ix.pairStart[pair]);
        // The U row weighs the gradient product K with s * rho + eps, and the coupling in the W
        // row is that weight divided by -s. With s = 0.5, rho = 2 and eps = 1, U receives 2K and
        // the coupling -(1 / 0.5 + 2)K = -4K.
        U[BlockSlot(rec, e, 0)] += K * (s * rho + eps);
        W[BlockSlot(rec, e, 1)] += K;
        W[BlockSlot(rec, e, 0)] -= K * (eps / s + rho);
      }
    }
  }
  // Component 0 is fixed at the potential's listed nodes, the others at potentialRows. Components
  // from 2 up receive no terms, so a node missing from potentialRows leaves a zero diagonal there,
  // which Scale reports as a fault.
  for (std::size_t i = 0; i < fixed.fixed.count; ++i) FixBlockRow(rec, static_cast<std::size_t>(fixed.fixed.rows[i]), 0);
  for (int c = 1; c < f; ++c)
    for (int p : fixed.potentialRows) FixBlockRow(rec, static_cast<std::size_t>(p), c);
  return build.Scale(fm, out);
}

DiagonalFault BuildA3(std::vector<CSRFormat>& matrices, AVScaling out, const FieldDomain& fm, const AVMaterial& mat,
                      const AVConstraints& fixed, double s) {
  const char* what = "three-matrix system";
  if (matrices.size() != 3)
    throw std::logic_error(std::string(what) + ": " + std::to_string(matrices.size()) + " matrices, not 3");
  // The first matrix sets the layout. The other two must match it, because one slot lookup serves
  // all three in the assembly loop.
  const int d = matrices[0].layoutIndex;
  RequireLayout(fm, d, 1, what);
  RequireLists(fm, fixed, 3, what);
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size();
  for (const CSRFormat& A : matrices)
    if (!A.patternMode || A.layoutIndex != d || A.unknownsPerNode != 1 || A.rowValues.size() != n)
      throw std::logic_error(std::string(what) + ": the matrices are not shaped on one one-value layout " +
                             std::to_string(d) + " of this rank's " + std::to_string(n) + " nodes");
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  if (ix.Rows() != n) throw std::logic_error(std::string(what) + ": the element rows do not match the owned nodes");
  const ColumnSlotRows& rows = fm.part.columnSlots[static_cast<std::size_t>(d)];
  const PairMaterial pm(fm, mat, n);
  const double curl = s * s / kPerm;
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      // Mass factor: with a conductivity of 2, s = 0.5 and a permittivity of 3 it is 4 with blend
      // on and 3 with blend off.
      const double u = (mat.blend ? pm.Sigma(i, pair) : 0.0) * s + pm.Eps(pair);
      // The q-th entry of the pair belongs to the q-th node of this element, so the element's node
      // order decides which column a term goes to.
      const std::vector<int>& nodes = m.volumeElements.at(static_cast<std::size_t>(m.nodeElements[i][j]));
      const PairGradGrad S = gradGrad.Pair(pair);
      for (std::size_t q = 0; q < ix.Nodes(pair); ++q) {
        const std::size_t e = ix.Entry(pair, q);
        const double value = m.rowMassTerms[e] * u + curl * S.Trace(q);
        const std::size_t slot = Slot(rows, i, nodes[q], owned[i], what);
        // Terms are added to what the matrices already hold, so values left from an earlier build
        // would stay in the sum.
        for (CSRFormat& A : matrices) A.rowValues[i].at(slot) += value;
      }
    }
  out.rootDiagonal.assign(3, {});
  out.rowScale.assign(3, {});
  out.columnScale.assign(3, {});
  // The three matrices differ only from here on, through the fixed rows of their own component. A
  // fault ends the loop at once, leaving later components without fixed rows and scaling.
  for (std::size_t c = 0; c < 3; ++c) {
    CSRFormat& A = matrices[c];
    for (std::size_t i = 0; i < fixed.vectorNodes[c].size(); ++i) {
      const int node = fixed.vectorNodes[c][i];
      // RST takes the global node, while the write below takes the owned position; RequireLists
      // has matched the two.
      A.RST(node);
      A.rowValues[static_cast<std::size_t>(fixed.vectorRows[c][i])]
                 [Slot(rows, static_cast<std::size_t>(fixed.vectorRows[c][i]), node, node, what)] = 1.0;
    }
    if (DiagonalFault fault = ScaleOneValue(A, fm, rows, {out.rootDiagonal[c], out.rowScale[c], out.columnScale[c]}))
      return fault;
  }
  return {};
}

DiagonalFault BuildAV2(CSRFormat& matrix, AVScaling1 out, const FieldDomain& fm, const EdgeInputs& edges,
                       const FixedNodes& fixed, double s) {
  const char* what = "edge system";
  const int layout = fm.part.nodeLayout;
  RequireLayout(fm, layout, 1, what);
  {
    // A temporary record lends the matrix to StartBuild, which shapes it on the node layout; the
    // matrix is then moved back for direct assembly.
    MatrixConfig rec;
    rec.layout = layout;
    rec.matrix = std::move(matrix);
    StartBuild(rec, fm);
    matrix = std::move(rec.matrix);
  }
  matrix.rowScale.assign(matrix.rowValues.size(), 1.0);
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size(), N = fm.mesh.meshNodeCoords.size();
  // The row count is the edge count; every column of the node pattern keeps a scale.
  matrix.rowCount = static_cast<std::int32_t>(edges.edgeNodes.size());
  // Sized for the larger of edges and nodes plus a trailing entry: 5 edges and 8 nodes give 9
  // scales, 12 edges and 8 nodes give 13.
  matrix.colScale.assign(std::max<std::size_t>(edges.edgeNodes.size(), N) + 1, 1.0);
  const ColumnSlotRows& rows = fm.part.columnSlots[static_cast<std::size_t>(layout)];
  if (edges.nodeEdges.size() < n)
    throw std::logic_error(std::string(what) + ": edges listed for " + std::to_string(edges.nodeEdges.size()) + " of " +
                           std::to_string(n) + " owned nodes");
  // Bounds-checked read of one edge term: k is the owned node, q the edge's place in that node's
  // list, r the node's place in the edge. Tables count from 0 here and from 1 in the message.
  auto term = [&](int t, std::size_t k, std::size_t q, std::size_t r, int E) {
    const auto& T = edges.terms[static_cast<std::size_t>(t)];
    if (k >= T.size() || q >= T[k].size() || r >= T[k][q].size())
      throw std::out_of_range(std::string(what) + ": term table " + std::to_string(t + 1) + " has no entry for node " +
                              std::to_string(owned[k]) + ", edge " + std::to_string(E) + ", edge node " + std::to_string(r));
    return T[k][q][r];
  };
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<double>& row = matrix.rowValues.at(k);
    for (std::size_t q = 0; q < edges.nodeEdges[k].size(); ++q) {
      const int E = edges.nodeEdges[k][q];
      const auto e = static_cast<std::size_t>(E);
      if (E < 0 || e >= edges.edgeNodes.size() || e >= edges.coefficientA.size() || e >= edges.coefficientB.size())
        throw std::out_of_range(std::string(what) + ": edge " + std::to_string(E) + " of node " + std::to_string(owned[k]) +
                                " has no nodes or coefficients");
      const double alpha = edges.coefficientA[e], beta = edges.coefficientB[e];
      // Here w equals s * v: alpha = 1, beta = 2 and s = 0.5 give v = 2 and w = 1.
      const double v = alpha + s * beta, w = s * alpha + s * s * beta;
      const std::vector<int>& nodes = edges.edgeNodes[e];
      // Stops before the trailing entry, which is no node. Writing the test as r + 1 also keeps an
      // empty list from wrapping around at size() - 1.
      for (std::size_t r = 0; r + 1 < nodes.size(); ++r)
        row[Slot(rows, k, nodes[r], owned[k], what)] += term(0, k, q, r, E) * v + term(1, k, q, r, E) * w +
                                                        s * s * term(2, k, q, r, E) / kPerm + term(3, k, q, r, E) * v;
    }
  }
  if (fixed.count > fixed.nodes.size() || fixed.count > fixed.rows.size() || edges.extraNodes.size() != edges.extraRows.size())
    throw std::logic_error(std::string(what) + ": the fixed-node lists do not match their rows");
  // Both fixed lists are applied after the edge terms. A node in both ends up with the same
  // identity row, so overlap does no harm.
  for (std::size_t i = 0; i < fixed.count; ++i) {
    RequireOwned(fm, fixed.rows[i], fixed.nodes[i], what);
    FixOneValueRow(matrix, rows, static_cast<std::size_t>(fixed.rows[i]), fixed.nodes[i], what);
  }
  for (std::size_t i = 0; i < edges.extraNodes.size(); ++i) {
    RequireOwned(fm, edges.extraRows[i], edges.extraNodes[i], what);
    FixOneValueRow(matrix, rows, static_cast<std::size_t>(edges.extraRows[i]), edges.extraNodes[i], what);
  }
  return ScaleOneValue(matrix, fm, rows, out);
}

}  // namespace tarrow
