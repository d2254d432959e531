#include "fem/FieldAssembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "mesh/PairTraces.h"

namespace tarrow {

namespace {

// Slot of every element-node entry of the owned rows, and of each row's own
// node: binary searches here, once per pattern, none in the assembly.
void TakeSlots(MatrixConfig& rec, const FieldDomain& fm) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::size_t entries = m.rowGradGradTerms.size();
  const std::uint64_t build = static_cast<std::size_t>(rec.layout) < m.patternBuilds.size()
                                  ? m.patternBuilds[static_cast<std::size_t>(rec.layout)]
                                  : 0;
  if (rec.slots.Valid(build, entries)) return;
  const std::vector<int>& owned = OwnedNodes(fm);
  const ColumnSlotRows& rows = fm.part.columnSlots.at(static_cast<std::size_t>(rec.layout));
  if (ix.Rows() != owned.size() || rows.size() < owned.size())
    throw std::logic_error("field assembly: " + std::to_string(owned.size()) + " owned nodes, " +
                           std::to_string(ix.Rows()) + " element rows, " + std::to_string(rows.size()) +
                           " pattern rows");
  rec.slots.entrySlot.assign(entries, 0);
  rec.slots.diagonalSlot.assign(owned.size(), 0);
  for (std::size_t i = 0; i < owned.size(); ++i) {
    const ColumnSlotRow row = rows[i];
    rec.slots.diagonalSlot[i] = static_cast<std::uint32_t>(row.at(owned[i]));
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::vector<int>& nodes = m.volumeElements[static_cast<std::size_t>(m.nodeElements[i][j])];
      for (std::size_t k = 0; k < ix.Nodes(pair); ++k)
        rec.slots.entrySlot[ix.Entry(pair, k)] = static_cast<std::uint32_t>(row.at(nodes[k]));
    }
  }
  rec.slots.patternBuild = build;
  rec.slots.entries = entries;
}

template <bool kScaled>
void PotentialLoop(MatrixConfig& rec, const FieldDomain& fm, const PotentialMaterial& mat) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::vector<double>& w = mat.sigmaAux.slots.at(me);
  const std::vector<double>& sn = mat.sigma.slots.at(me);
  const std::uint32_t* slot = rec.slots.entrySlot.data();
  // The tables are reached through references, which the stores into the
  // rows would make the compiler reload at every term.
  const std::uint64_t* owners = m.rowElementOwners.data();
  const std::uint64_t* elementSlots = m.rowElementSlots.data();
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double* row = rec.matrix.rowValues[i].data();
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const auto owner = static_cast<std::size_t>(owners[pair]);
      const auto at = static_cast<std::size_t>(elementSlots[pair]);
      double s = (1.0 - w[i]) * mat.elementSigma.slots[owner][at] + w[i] * sn[i];
      if constexpr (kScaled) s = std::min(s * mat.subStepRatio, kScaledSigmaCap);
      const double c = s * mat.dt + mat.elementPermittivity.slots[owner][at];
      const std::uint32_t* slots = slot + ix.pairStart[pair];
      ForEachTrace(gradGrad.Pair(pair), ix.pairStart[pair + 1] - ix.pairStart[pair],
                   [&](std::size_t k, double trace) { row[slots[k]] += c * trace; });
    }
  }
}

}  // namespace

void StartBuild(MatrixConfig& rec, const FieldDomain& fm) {
  if (rec.components != 1)
    throw std::logic_error("field assembly: " + std::to_string(rec.components) +
                           " unknowns per node are not assembled here");
  rec.matrix.layoutIndex = rec.layout;
  rec.matrix.unknownsPerNode = rec.components;
  if (!rec.matrix.patternMode) rec.matrix.Initialize(0, false);
  rec.matrix.RST();
  const std::size_t n = OwnedNodes(fm).size();
  const std::size_t N = fm.mesh.meshNodeCoords.size();
  rec.workA.assign(1, std::vector<double>(n, 0.0));
  rec.workB.assign(1, std::vector<double>(n, 0.0));
  rec.workC.assign(1, std::vector<double>(N, 0.0));
  TakeSlots(rec, fm);
}

void AddPotentialTerms(MatrixConfig& rec, const FieldDomain& fm, const PotentialMaterial& mat) {
  FaultPoint("potential assembly");
  if (mat.conductiveScaling)
    PotentialLoop<true>(rec, fm, mat);
  else
    PotentialLoop<false>(rec, fm, mat);
}

void AddMassTerms(MatrixConfig& rec, const FieldDomain& fm) {
  const RowTermIndex& ix = fm.mesh.rowTermIndex;
  const std::uint32_t* slot = rec.slots.entrySlot.data();
  const double* mass = fm.mesh.rowMassTerms.data();
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double* row = rec.matrix.rowValues[i].data();
    const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
    for (std::size_t k = ix.pairStart[ix.rowStart[i]]; k < end; ++k) row[slot[k]] += mass[k];
  }
}

void AddNodeDiagonal(MatrixConfig& rec, const FieldDomain& fm, const parvector<double>& p) {
  const RowTermIndex& ix = fm.mesh.rowTermIndex;
  const double* value = OwnedValues(p, fm, ix.Rows(), "a nodal diagonal term");
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double W = 0.0;
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) W += fm.mesh.rowBasisIntegrals[pair];
    rec.matrix.rowValues[i][rec.slots.diagonalSlot[i]] += W * value[i];
  }
}

void AddSlopeDiagonal(MatrixConfig& rec, const FieldDomain& fm, const std::vector<double>& slope, double dt) {
  if (slope.empty()) return;
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  if (slope.size() < m.volumeElements.size())
    throw std::logic_error("field assembly: " + std::to_string(slope.size()) + " surface slopes for " +
                           std::to_string(m.volumeElements.size()) + " volume elements");
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double d = 0.0;
    for (std::size_t j = 0; j < ix.Elements(i); ++j)
      d += m.rowBasisIntegrals[ix.Pair(i, j)] * dt * slope[static_cast<std::size_t>(m.nodeElements[i][j])];
    rec.matrix.rowValues[i][rec.slots.diagonalSlot[i]] -= d;
  }
}

void FixRows(MatrixConfig& rec, const FieldDomain& fm) {
  if (!rec.boundaryNodes || !rec.boundaryIndex) return;
  const std::vector<int>& nodes = *rec.boundaryNodes;
  const std::vector<int>& index = *rec.boundaryIndex;
  if (nodes.size() != index.size())
    throw std::logic_error("field assembly: " + std::to_string(nodes.size()) + " fixed nodes but " +
                           std::to_string(index.size()) + " fixed rows");
  rec.fixedDiagonal.assign(nodes.size(), 1.0);
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    const auto p = static_cast<std::size_t>(index[j]);
    if (index[j] < 0 || p >= rec.slots.diagonalSlot.size())
      throw std::logic_error("field assembly: fixed node " + std::to_string(nodes[j]) + " has row " +
                             std::to_string(index[j]) + ", which this rank does not own");
    const double a = std::abs(rec.matrix.rowValues[p][rec.slots.diagonalSlot[p]]);
    if (a > 0.0 && std::isfinite(a)) rec.fixedDiagonal[j] = a;
    std::fill(rec.matrix.rowValues[p].begin(), rec.matrix.rowValues[p].end(), 0.0);
    rec.matrix.rowValues[p][rec.slots.diagonalSlot[p]] = 1.0;
  }
  (void)fm;
}

bool SplitDiagonal(double a, int node, double& badNode, double& badKind, double& A, double& B, double& C) {
  if (a == 0.0 || !std::isfinite(a)) {
    if (node < badNode) {
      badNode = node;
      badKind = std::isfinite(a) ? 0.0 : 1.0;
    }
    return false;
  }
  const double root = std::sqrt(std::abs(a));
  A = a / root;
  B = 1.0 / A;
  C = 1.0 / root;
  return true;
}

DiagonalFault ScaleDiagonal(MatrixConfig& rec, const FieldDomain& fm) {
  const std::vector<int>& owned = OwnedNodes(fm);
  double badNode = std::numeric_limits<double>::infinity();
  double badKind = 0.0;  // 1: not finite
  std::vector<double>& A = rec.workA[0];
  std::vector<double>& B = rec.workB[0];
  std::vector<double>& C = rec.workC[0];
  for (std::size_t t = 0; t < owned.size(); ++t)
    SplitDiagonal(rec.matrix.rowValues[t][rec.slots.diagonalSlot[t]], owned[t], badNode, badKind, A[t], B[t],
                  C[static_cast<std::size_t>(owned[t])]);
  rec.matrix.rowScale.assign(B.begin(), B.end());
  // An identity row next to rows of size eps/h would leave its column scale
  // at 1 and the interior coupled to the fixed values by ~sqrt(eps/h): the
  // solve would meet its tolerance on the fixed rows alone. Scaling the row
  // by the diagonal it replaced keeps the coupling of order 1; the scaled
  // diagonal stays 1 and the matrix keeps its identity row.
  if (rec.boundaryIndex && rec.fixedDiagonal.size() == rec.boundaryIndex->size())
    for (std::size_t j = 0; j < rec.fixedDiagonal.size(); ++j) {
      const auto t = static_cast<std::size_t>((*rec.boundaryIndex)[j]);
      const double a = rec.matrix.rowValues[t][rec.slots.diagonalSlot[t]];
      if (a == 0.0 || !std::isfinite(a)) continue;
      const double root = std::sqrt(rec.fixedDiagonal[j]);
      A[t] = a > 0 ? root : -root;
      B[t] = 1.0 / A[t];
      C[static_cast<std::size_t>(owned[t])] = 1.0 / root;
      rec.matrix.rowScale[t] = a / (std::abs(a) * C[static_cast<std::size_t>(owned[t])]);
    }
  if (DiagonalFault fault = AgreeOnFault(fm, badNode, badKind != 0.0)) return fault;
  fm.part.MinimalMerge(C);
  rec.matrix.colScale.assign(C.size() + 1, 1.0);
  std::copy(C.begin(), C.end(), rec.matrix.colScale.begin());
  fm.part.GetParallelStructure(rec.matrix);
  return {};
}

DiagonalFault AgreeOnFault(const FieldDomain& fm, double badNode, bool notFinite) {
  const double mine = badNode;
  fm.part.MinDoubleToZero(badNode);
  if (!std::isfinite(badNode)) return {};
  // Only the node's owner knows its kind.
  double kind = mine == badNode && notFinite ? 1.0 : 0.0;
  fm.part.MaxDoubleToZero(kind);
  return {static_cast<int>(badNode), kind == 0.0};
}

const double* OwnedValues(const parvector<double>& v, const FieldDomain& fm, std::size_t n, const char* what) {
  const auto me = static_cast<std::size_t>(fm.rank);
  if (v.slots.size() <= me || v.slots[me].size() < n)
    throw std::logic_error(std::string("field solver: ") + what + " does not cover the owned entries");
  return v.slots[me].data();
}

int BodyOfNode(const FieldTables& mesh, int node) {
  for (const std::vector<int>& row : mesh.volumeElements)
    if (row.size() > 1 && std::find(row.begin(), row.end() - 1, node) != row.end() - 1) return row.back();
  return -1;
}

SolveOutcome SolveScaled(MatrixConfig& rec, FemMatrix& part, std::vector<double>& b, bool allowGMRES) {
  parvector<double>& x = *rec.solution;
  std::vector<double>& own = x.slots.at(static_cast<std::size_t>(kMyRank));
  const std::vector<double>& A = rec.workA[0];
  const std::vector<double>& B = rec.workB[0];
  if (own.size() != A.size() || b.size() != A.size())
    throw std::logic_error("scaled solve: " + std::to_string(own.size()) + " owned values, " +
                           std::to_string(b.size()) + " right-hand-side rows, " + std::to_string(A.size()) +
                           " scaled rows");
  // Fixed rows are identity rows: their start is their value. A start that
  // leaves the residual only on the fixed rows also makes the shadow residual
  // of BiCGStab vanish on every other row, and the recurrence breaks down.
  if (rec.boundaryIndex)
    for (int r : *rec.boundaryIndex) own.at(static_cast<std::size_t>(r)) = b.at(static_cast<std::size_t>(r));
  // With R the row scales and C the column scales (C = |workB| on owned
  // rows), y = C^-1 x solves (R A C) y = R b, so x solves A x = b whatever
  // the signs of the diagonals.
  const std::vector<double>& R = rec.matrix.rowScale;
  for (std::size_t i = 0; i < own.size(); ++i) {
    own[i] *= std::abs(A[i]);
    b[i] *= R[i];
  }
  const SolveOutcome out = part.useGMRES && allowGMRES ? part.GMRES(rec.matrix, x, b, part.gmresRestart)
                                         : part.BicGStabSolveLP(rec.matrix, x, b, part.polynomialOrder);
  for (std::size_t i = 0; i < own.size(); ++i) own[i] *= std::abs(B[i]);
  part.SendRecv(x);
  return out;
}

void SetFixedValues(const MatrixConfig& rec, std::vector<double>& b, const std::vector<double>& values) {
  if (!rec.boundaryIndex) return;
  const std::vector<int>& index = *rec.boundaryIndex;
  if (values.size() != index.size())
    throw std::logic_error("fixed values: " + std::to_string(values.size()) + " values for " +
                           std::to_string(index.size()) + " fixed rows");
  for (std::size_t i = 0; i < index.size(); ++i) b.at(static_cast<std::size_t>(index[i])) = values[i];
}

}  // namespace tarrow
