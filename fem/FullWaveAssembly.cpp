#include "fem/FullWaveAssembly.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/SourceAssembly.h"
#include "mesh/PairTraces.h"

namespace tarrow {

namespace {

constexpr int kValues = 4;  // V, Ax, Ay, Az

void CheckThree(const std::vector<parvector<double>>& set, const FieldDomain& fm, std::size_t n, const char* what) {
  if (set.size() < 3) throw std::logic_error(std::string("full-wave: ") + what + " has fewer than 3 components");
  for (std::size_t k = 0; k < 3; ++k) OwnedValues(set[k], fm, n, what);
}

// The conductivity an A row takes from one element: the blend of the
// element's and the node's, scaled and capped under conductive scaling. The
// matrix and the sources take the same value, so that a vector potential at
// rest stays at rest.
template <bool kScaled>
double BlendedSigma(const FullWaveMaterial& mat, double w, double nodeSigma, std::size_t owner, std::size_t at) {
  double s = (1.0 - w) * mat.elementSigma.slots[owner][at] + w * nodeSigma;
  if constexpr (kScaled) s = std::min(kScaledSigmaCap, s * mat.subStepRatio);
  return s;
}

template <bool kScaled>
void FullWaveLoop(MatrixConfig& rec, const FieldDomain& fm, const FullWaveMaterial& mat) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::size_t n = ix.Rows();
  const double* w = OwnedValues(mat.sigmaAux, fm, n, "the conductivity weight");
  const double* sn = OwnedValues(mat.sigma, fm, n, "the nodal conductivity");
  const std::uint32_t* slots = rec.blockSlots.entrySlot.data();
  const double* mass = m.rowMassTerms.data();
  const double* gx = m.rowBasisGradTerms[0].data();
  const double* gy = m.rowBasisGradTerms[1].data();
  const double* gz = m.rowBasisGradTerms[2].data();
  const double curl = mat.dt * mat.dt / kPerm;
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < n; ++i) {
    std::array<double*, kValues> R{};
    for (std::size_t k = 0; k < kValues; ++k) R[k] = rec.matrix.rowValues[k * n + i].data();
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
      const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
      const double eps = mat.elementPermittivity.slots[owner][at];
      const double s = mat.conduction ? BlendedSigma<kScaled>(mat, w[i], sn[i], owner, at) : 0.0;
      const double massFactor = mat.dt * s + eps;
      const std::size_t first = ix.pairStart[pair];
      // Inlined by force: the compiler declines this body at the walk's five
      // call sites.
      ForEachTrace(gradGrad.Pair(pair), ix.pairStart[pair + 1] - first,
                   [&](std::size_t q, double K) __attribute__((always_inline)) {
        const std::size_t e = first + q;
        const std::uint32_t* sl = slots + e * kValues;
        const double G[3] = {gx[e], gy[e], gz[e]};
        const double Am = massFactor * mass[e];
        for (std::size_t k = 1; k < kValues; ++k) R[k][sl[k]] += Am;
        R[0][sl[0]] += K;
        for (std::size_t a = 0; a < 3; ++a) {
          R[0][sl[a + 1]] -= G[a];
          R[a + 1][sl[0]] -= G[a] * eps;
          R[a + 1][sl[a + 1]] += K * curl;
        }
      });
    }
  }
}

}  // namespace

DiagonalFault BuildFullWave(MatrixConfig& rec, const FieldDomain& fm, const FullWaveMaterial& mat,
                            const std::unordered_set<int>* potentialRows) {
  if (rec.components != kValues)
    throw std::logic_error("full-wave: the record needs 4 values per node, not " + std::to_string(rec.components));
  StartBlockBuild(rec, fm);
  if (mat.conductiveScaling)
    FullWaveLoop<true>(rec, fm, mat);
  else
    FullWaveLoop<false>(rec, fm, mat);
  const std::size_t n = fm.mesh.rowTermIndex.Rows();
  if (rec.ownBoundaryList) {
    if (rec.boundaryIndex)
      for (int p : *rec.boundaryIndex) FixBlockRow(rec, static_cast<std::size_t>(p), 0);
  } else if (potentialRows && n > 0) {
    for (int r : *potentialRows) {
      const auto u = static_cast<std::size_t>(r);
      FixBlockRow(rec, u % n, static_cast<int>(u / n));
    }
  }
  if (rec.boundaryIndex2)
    for (std::size_t k = 1; k < kValues && k - 1 < rec.boundaryIndex2->size(); ++k)
      for (int p : (*rec.boundaryIndex2)[k - 1]) FixBlockRow(rec, static_cast<std::size_t>(p), static_cast<int>(k));
  return ScaleBlockDiagonal(rec, fm);
}

namespace {

// Per owned row, unscaled, into rhs[1..3]: the time history of A, the
// conduction current sigma E and the imposed currents, all times dt^2 as
// the A rows are. The potential's own displacement current eps dE/dt is no
// source: the grad div part of the vector Laplacian balances it (the gauge
// the nodal A rows imply), and driving A with it as well would count the
// potential's field twice.
template <bool kScaled>
void SourceRows(MatrixConfig& rec, const FieldDomain& fm, const VectorSourceInputs& in) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::size_t n = ix.Rows();
  const FullWaveMaterial& mat = in.material;
  const double* w = OwnedValues(mat.sigmaAux, fm, n, "the conductivity weight");
  const double* sn = OwnedValues(mat.sigma, fm, n, "the nodal conductivity");
  const double c2 = in.dt * in.dt;
  const auto* J = in.currents.elementCurrents;
  const std::array<const parvector<double>*, 3>& S = in.currents.spatialCurrents;
  std::array<const double*, 3> text{};
  for (std::size_t a = 0; a < 3; ++a)
    if (S[a]) text[a] = OwnedValues(*S[a], fm, n, "a text current");
  for (std::size_t i = 0; i < n; ++i) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
      const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
      const double eps = mat.elementPermittivity.slots[owner][at];
      const double sig = BlendedSigma<kScaled>(mat, w[i], sn[i], owner, at);
      const double history = eps + (mat.conduction ? in.dt * sig : 0.0);
      const std::size_t end = ix.pairStart[pair + 1];
      for (std::size_t e = ix.pairStart[pair]; e < end; ++e) {
        const double M = m.rowMassTerms[e];
        const auto ro = static_cast<std::size_t>(m.rowNodeOwners[e]);
        const auto rs = static_cast<std::size_t>(m.rowNodeSlots[e]);
        for (std::size_t a = 0; a < 3; ++a) {
          const double old = in.aOld[a].slots[ro][rs];
          double x = (history * old + eps * (old - in.aOlder[a].slots[ro][rs])) * M;
          x += c2 * sig * in.grad[a].slots[ro][rs] * M;
          if (text[a]) x += c2 * M * text[a][i];
          sum[a] += x;
        }
      }
      if (J) {
        const double W = m.rowBasisIntegrals[pair];
        for (std::size_t a = 0; a < 3; ++a) sum[a] += c2 * W * (*J)[a].slots[owner][at];
      }
    }
    for (std::size_t a = 0; a < 3; ++a) rec.rhs[a + 1][i] = sum[a];
  }
}

// Row i's share of the mass part of the A rows, (eps + dt sigma) int N_i:
// the A rows times a uniform A.
template <bool kScaled>
double RowMass(const FieldDomain& fm, const FullWaveMaterial& mat, const double* w, const double* sn, std::size_t i) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  double total = 0.0;
  for (std::size_t j = 0; j < ix.Elements(i); ++j) {
    const std::size_t pair = ix.Pair(i, j);
    const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
    const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
    const double s = mat.conduction ? BlendedSigma<kScaled>(mat, w[i], sn[i], owner, at) : 0.0;
    double M = 0.0;
    for (std::size_t e = ix.pairStart[pair]; e < ix.pairStart[pair + 1]; ++e) M += m.rowMassTerms[e];
    total += (mat.elementPermittivity.slots[owner][at] + mat.dt * s) * M;
  }
  return total;
}

// The gauge of the uniform part of A. With natural conditions on every side
// the curl rows hold no restoring term for a uniform A (the gradient of a
// linear function, so no B): only eps/dt^2, a factor (h / c dt)^2 below the
// rest, 1e-12 at engineering scale, which leaves the system singular to
// rounding. A uniform field is the potential's: the uniform part of the
// sources of every component without fixed rows is taken out, so that its
// solution has none either. Twice, since the first subtraction leaves the
// rounding of a sum that may have cancelled. Collective.
template <bool kScaled>
void RemoveUniformPart(MatrixConfig& rec, const FieldDomain& fm, const FullWaveMaterial& mat) {
  const std::size_t n = fm.mesh.rowTermIndex.Rows();
  const double* w = OwnedValues(mat.sigmaAux, fm, n, "the conductivity weight");
  const double* sn = OwnedValues(mat.sigma, fm, n, "the nodal conductivity");
  // Sums of x, y, z, of the row masses and of the fixed rows per component;
  // on the second pass the sums of x, y, z alone.
  std::vector<double> totals(7, 0.0);
  for (std::size_t k = 0; rec.boundaryIndex2 && k < 3 && k < rec.boundaryIndex2->size(); ++k)
    totals[4 + k] = static_cast<double>((*rec.boundaryIndex2)[k].size());
  double mass = 0.0;
  bool fixed[3] = {false, false, false};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) totals.assign(3, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t a = 0; a < 3; ++a) totals[a] += rec.rhs[a + 1][i];
      if (pass == 0) totals[3] += RowMass<kScaled>(fm, mat, w, sn, i);
    }
    fm.part.MinimalMerge(totals);
    if (pass == 0) {
      mass = totals[3];
      for (std::size_t a = 0; a < 3; ++a) fixed[a] = totals[4 + a] > 0.0;
    }
    if (!(mass > 0.0)) return;
    double shift[3] = {0.0, 0.0, 0.0};
    for (std::size_t a = 0; a < 3; ++a)
      if (!fixed[a]) shift[a] = totals[a] / mass;
    if (shift[0] == 0.0 && shift[1] == 0.0 && shift[2] == 0.0) return;
    for (std::size_t i = 0; i < n; ++i) {
      const double m = RowMass<kScaled>(fm, mat, w, sn, i);
      for (std::size_t a = 0; a < 3; ++a) rec.rhs[a + 1][i] -= shift[a] * m;
    }
  }
}

}  // namespace

void VecSourceAssembly(MatrixConfig& rec, const FieldDomain& fm, const VectorSourceInputs& in) {
  const std::size_t n = fm.mesh.rowTermIndex.Rows();
  const std::vector<int>& owned = OwnedNodes(fm);
  if (rec.workC.size() < kValues)
    throw std::logic_error("full-wave sources: the record is not scaled for 4 values per node");
  CheckThree(in.aOld, fm, n, "the old vector potential");
  CheckThree(in.aOlder, fm, n, "the older vector potential");
  CheckThree(in.grad, fm, n, "the potential gradient");
  rec.rhs.resize(kValues);
  for (std::size_t k = 1; k < kValues; ++k) rec.rhs[k].assign(n, 0.0);
  if (in.material.conductiveScaling) {
    SourceRows<true>(rec, fm, in);
    RemoveUniformPart<true>(rec, fm, in.material);
  } else {
    SourceRows<false>(rec, fm, in);
    RemoveUniformPart<false>(rec, fm, in.material);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto g = static_cast<std::size_t>(owned[i]);
    for (std::size_t a = 1; a < kValues; ++a) rec.rhs[a][i] *= rec.workC[a][g];
  }
}

void SpatialVecSource(const FieldDomain& fm, std::array<std::vector<TextSource>, 3>& sources,
                      const std::array<parvector<double>*, 3>& spatial) {
  const init_parvector& nodes = fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout));
  for (parvector<double>* v : spatial) v->resize(nodes, 0.0);
  const std::size_t N = fm.mesh.meshNodeCoords.size();
  const std::vector<int>& owned = OwnedNodes(fm);
  std::vector<std::int32_t> position(N, -1);
  for (std::size_t t = 0; t < owned.size(); ++t) position[static_cast<std::size_t>(owned[t])] = static_cast<std::int32_t>(t);
  const auto me = static_cast<std::size_t>(fm.rank);
  std::vector<double> values(owned.size(), 0.0);
  for (std::size_t a = 0; a < 3; ++a) {
    if (sources[a].empty()) continue;
    ReadTextBlock(sources[a], position, values);
    std::vector<double>& slots = spatial[a]->slots[me];
    for (std::size_t t = 0; t < values.size(); ++t) slots[t] += values[t];
  }
  for (parvector<double>* v : spatial) fm.part.SendRecv(*v);
}

SolveOutcome SolveFullWave(MatrixConfig& rec, FemMatrix& part, const FieldDomain& fm,
                           const std::vector<std::vector<double>>& vectorValues, parvector<double>& v,
                           std::vector<parvector<double>>& a) {
  const std::size_t n = fm.mesh.rowTermIndex.Rows();
  const auto me = static_cast<std::size_t>(fm.rank);
  if (!rec.solution || rec.rhs.size() < kValues || rec.workA.size() < kValues)
    throw std::logic_error("full-wave solve: the record is not built");
  CheckThree(a, fm, n, "the vector potential");
  OwnedValues(v, fm, n, "the scalar potential");
  for (std::size_t k = 1; k < kValues; ++k)
    if (rec.rhs[k].size() < n) throw std::logic_error("full-wave solve: the sources are not assembled");
  parvector<double>& x = *rec.solution;
  x.resize(fm.part.layouts.at(static_cast<std::size_t>(rec.layout)), 0.0);
  // Values of the fixed A rows: identity rows, so the scale is that of the row.
  if (rec.boundaryNodes2 && rec.boundaryIndex2)
    for (std::size_t k = 1; k < kValues && k - 1 < rec.boundaryIndex2->size(); ++k) {
      const std::vector<int>& nodes = (*rec.boundaryNodes2)[k - 1];
      const std::vector<int>& rows = (*rec.boundaryIndex2)[k - 1];
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double value = k - 1 < vectorValues.size() && i < vectorValues[k - 1].size() ? vectorValues[k - 1][i] : 0.0;
        rec.rhs[k][static_cast<std::size_t>(rows[i])] = rec.workC[k][static_cast<std::size_t>(nodes[i])] * value;
      }
    }
  std::vector<double> b(kValues * n, 0.0);
  std::vector<double>& own = x.slots[me];
  for (std::size_t i = 0; i < n; ++i) own[i] = v.slots[me][i] * rec.workA[0][i];
  for (std::size_t k = 1; k < kValues; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      b[k * n + i] = rec.rhs[k][i];
      own[k * n + i] = a[k - 1].slots[me][i] * rec.workA[k][i];
    }
  // Fixed rows start at their values: a start whose residual lies on the
  // fixed rows alone leaves BiCGStab's shadow residual orthogonal to every
  // other row, and its recurrence breaks down at once.
  if (rec.boundaryIndex2)
    for (std::size_t k = 1; k < kValues && k - 1 < rec.boundaryIndex2->size(); ++k)
      for (int r : (*rec.boundaryIndex2)[k - 1]) {
        const std::size_t row = k * n + static_cast<std::size_t>(r);
        own[row] = b[row];
      }
  const SolveOutcome out = part.useGMRES ? part.GMRES(rec.matrix, x, b, part.gmresRestart)
                                         : part.BicGStabSolveLP(rec.matrix, x, b, part.polynomialOrder);
  for (std::size_t i = 0; i < n; ++i) v.slots[me][i] = rec.workB[0][i] * own[i];
  for (std::size_t k = 1; k < kValues; ++k)
    for (std::size_t i = 0; i < n; ++i) a[k - 1].slots[me][i] = rec.workB[k][i] * own[k * n + i];
  part.SendRecv(v);
  for (std::size_t k = 0; k < 3; ++k) part.SendRecv(a[k]);
  return out;
}

void FullWaveField(const FieldDomain& fm, double dt, const std::vector<parvector<double>>& grad,
                   const std::vector<parvector<double>>& a, const std::vector<parvector<double>>& aOld,
                   std::vector<parvector<double>>& e) {
  const std::size_t n = OwnedNodes(fm).size();
  CheckThree(grad, fm, n, "the potential gradient");
  CheckThree(a, fm, n, "the vector potential");
  CheckThree(aOld, fm, n, "the old vector potential");
  CheckThree(e, fm, n, "the field");
  const auto me = static_cast<std::size_t>(fm.rank);
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t i = 0; i < n; ++i)
      e[j].slots[me][i] = grad[j].slots[me][i] - (a[j].slots[me][i] - aOld[j].slots[me][i]) / dt;
}

void CurlOfA(const FieldDomain& fm, const std::vector<parvector<double>>& a, const std::vector<double>& nodalVolume,
             std::vector<parvector<double>>& b) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::size_t n = ix.Rows();
  CheckThree(a, fm, n, "the vector potential");
  if (nodalVolume.size() < n) throw std::logic_error("curl of A: the nodal volumes do not cover the owned nodes");
  const init_parvector& nodes = fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout));
  b.assign(3, parvector<double>{});
  for (auto& v : b) v.resize(nodes, 0.0);
  const auto me = static_cast<std::size_t>(fm.rank);
  for (std::size_t i = 0; i < n; ++i) {
    double bx = 0.0, by = 0.0, bz = 0.0;
    const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
    for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < end; ++e) {
      const double gx = m.rowBasisGradTerms[0][e], gy = m.rowBasisGradTerms[1][e], gz = m.rowBasisGradTerms[2][e];
      const auto ro = static_cast<std::size_t>(m.rowNodeOwners[e]);
      const auto rs = static_cast<std::size_t>(m.rowNodeSlots[e]);
      const double ax = a[0].slots[ro][rs], ay = a[1].slots[ro][rs], az = a[2].slots[ro][rs];
      bx += gy * az - gz * ay;
      by += gz * ax - gx * az;
      bz += gx * ay - gy * ax;
    }
    b[0].slots[me][i] = bx / nodalVolume[i];
    b[1].slots[me][i] = by / nodalVolume[i];
    b[2].slots[me][i] = bz / nodalVolume[i];
  }
}

}  // namespace tarrow
