#include "fem/SourceAssembly.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "core/Globals.h"
#include "core/NumberWords.h"
#include "mesh/PairTraces.h"

namespace tarrow {

namespace {

// Row i, element j: the pair's element value of an element-layout vector.
struct PairWalk {
  const FieldTables& m;
  const RowTermIndex& ix;
  template <class T>
  T At(const parvector<T>& v, std::size_t pair) const {
    return v.slots[m.rowElementOwners[pair]][m.rowElementSlots[pair]];
  }
};

// The row scale of each owned row: 1 unless the inputs give a table.
struct RowScale {
  const std::vector<double>* table;
  const std::vector<int>& owned;
  double operator()(std::size_t i) const {
    return table ? table->at(static_cast<std::size_t>(owned[i])) : 1.0;
  }
};

// eps_e phi_old_q (G_xx + G_yy + G_zz) over every element-node entry of the
// owned rows: the history of the implicit step.
void AddHistory(const FieldDomain& fm, const SourceInputs& in, const RowScale& scale, std::vector<double>& rhs) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::uint64_t* owner = m.rowNodeOwners.data();
  const std::uint64_t* slot = m.rowNodeSlots.data();
  const std::vector<std::vector<double>>& phi = in.potentialOld->slots;
  const std::vector<std::vector<double>>& eps = in.permittivity->slots;
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double sum = 0.0;
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
      const double e = eps[m.rowElementOwners[pair]][m.rowElementSlots[pair]];
      double inner = 0.0;
      const std::size_t first = ix.pairStart[pair];
      ForEachTrace(gradGrad.Pair(pair), ix.pairStart[pair + 1] - first, [&](std::size_t k, double trace) {
        inner += phi[owner[first + k]][slot[first + k]] * trace;
      });
      sum += e * inner;
    }
    rhs[i] += scale(i) * sum;
  }
}

std::size_t Index(int k, const std::vector<double>& table) {
  return k >= 0 && static_cast<std::size_t>(k) < table.size() ? static_cast<std::size_t>(k) : table.size();
}
double Value(int k, const std::vector<double>& table) {
  const std::size_t j = Index(k, table);
  return j < table.size() ? table[j] : 0.0;
}

void AddPicSource(const FieldDomain& fm, const SourceInputs& in, const RowScale& scale, std::vector<double>& rhs) {
  const SourceInputs::PicSource& p = *in.picSource;
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const PairWalk w{m, ix};
  const std::size_t n = ix.Rows();
  const double* Q = OwnedValues(*p.charge, fm, n, "the deposited node charge");
  const double* Q0 = OwnedValues(*p.chargeOld, fm, n, "the previous node charge");
  const double* a = OwnedValues(*p.nodeVolumes, fm, n, "the mean element volume");
  const double* f = OwnedValues(*p.nodeFactors, fm, n, "the element count");
  for (std::size_t i = 0; i < n; ++i) {
    const double density = (Q[i] - Q0[i]) * 4.0 / (a[i] * f[i]);
    double sum = 0.0;
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair)
      sum += m.rowBasisIntegrals[pair] * w.At(*p.flag, pair) * w.At(*p.reduction, pair);
    rhs[i] += scale(i) * in.h * sum * density;
  }
}

}  // namespace

double AddSources(const FieldDomain& fm, const SourceInputs& in, std::vector<double>& rhs) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  if (rhs.size() != ix.Rows())
    throw std::logic_error("source assembly: " + std::to_string(rhs.size()) + " right-hand-side rows for " +
                           std::to_string(ix.Rows()) + " owned rows");
  const PairWalk w{m, ix};
  const auto me = static_cast<std::size_t>(fm.rank);
  const double hdt = in.h * in.dt;
  double charge = 0.0;

  const RowScale scale{in.rowScale, OwnedNodes(fm)};
  // Empty surface lists (no surface model yet) add nothing.
  const bool surface = in.surfaceSource && in.surfaceSlope && in.potential && !in.surfaceSource->empty() &&
                       !in.surfaceSlope->empty();
  if (surface && (in.surfaceSource->size() < m.volumeElements.size() ||
                  in.surfaceSlope->size() < m.volumeElements.size()))
    throw std::logic_error("source assembly: the surface currents do not cover the " +
                           std::to_string(m.volumeElements.size()) + " volume elements");
  const bool nonlinear = in.nonlinearTerms && in.potential;
  const double* phi = surface || nonlinear ? OwnedValues(*in.potential, fm, ix.Rows(), "the potential") : nullptr;
  const double* N[4] = {};
  if (nonlinear)
    for (std::size_t k = 0; k < 4; ++k)
      N[k] = OwnedValues((*in.nonlinearTerms)[k], fm, ix.Rows(), "a nonlinear plasma term");
  if (in.potentialOld && in.permittivity) AddHistory(fm, in, scale, rhs);
  if (in.picSource) AddPicSource(fm, in, scale, rhs);
  const bool fluid = in.fluidCharge && in.fluidChargeTaken && in.fluidFlag;
  const double* fluidNow = fluid ? OwnedValues(*in.fluidCharge, fm, ix.Rows(), "the fluid charge") : nullptr;
  if (fluid && in.fluidChargeTaken->size() < ix.Rows())
    throw std::logic_error("source assembly: the fluid charge taken covers " +
                           std::to_string(in.fluidChargeTaken->size()) + " of " + std::to_string(ix.Rows()) +
                           " owned rows");

  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double sum = 0.0;
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
      const double W = m.rowBasisIntegrals[pair];
      const int e = m.nodeElements[i][pair - ix.rowStart[i]];
      if (in.analyticSource) {
        const double q = hdt * W * w.At(*in.analyticSource, pair);
        sum += q;
        charge += q;
      }
      if (in.textValues) {
        double mass = 0.0;
        for (std::size_t k = ix.pairStart[pair]; k < ix.pairStart[pair + 1]; ++k) mass += m.rowMassTerms[k];
        sum += hdt * mass * (*in.textValues)[i];
      }
      if (in.coupledFlag && in.depositedDensity)
        sum += hdt * w.At(*in.coupledFlag, pair) * (*in.depositedDensity)[static_cast<std::size_t>(e)] * W;
      // Charge the walls collected is charge present, not a rate: no dt.
      if (in.particlePicFlag && in.particlePicDensity)
        sum += in.h * W * w.At(*in.particlePicFlag, pair) * w.At(*in.particlePicDensity, pair);
      if (fluid) {
        const double reduce = in.fluidReduction ? w.At(*in.fluidReduction, pair) : 1.0;
        sum += W * w.At(*in.fluidFlag, pair) * reduce * (fluidNow[i] - (*in.fluidChargeTaken)[i]);
      }
      if (in.fileSourceIndex && in.fileSourceFlag && in.fileSourceValues) {
        const double q =
            hdt * W * Value(w.At(*in.fileSourceIndex, pair), *in.fileSourceValues) * w.At(*in.fileSourceFlag, pair);
        sum += q;
        charge += q;
      }
      // Node sources: a weight of 1 / (source nodes x node elements) and
      // W n_e / V_e (1 for a linear element) share each node's part of the
      // source among its elements.
      const bool circuit = in.circuitWeight && in.circuitBoundary && in.circuitValues;
      const bool nodal = in.nodeSourceWeight && in.nodeSourceIndex && in.nodeSourceValues;
      if (circuit || nodal) {
        const double share =
            hdt * W * static_cast<double>(ix.Nodes(pair)) / m.elementVolumes.at(static_cast<std::size_t>(e));
        if (circuit)
          sum += in.circuitWeight->slots[me][i] * share * Value(in.circuitBoundary->slots[me][i], *in.circuitValues);
        if (nodal)
          sum += in.nodeSourceWeight->slots[me][i] * share *
                 Value(in.nodeSourceIndex->slots[me][i], *in.nodeSourceValues);
      }
      // The surface currents linearised about the present potential; the
      // matrix carries the slope's share of the new one.
      if (surface) {
        const auto k = static_cast<std::size_t>(e);
        sum += in.dt * W * ((*in.surfaceSource)[k] - (*in.surfaceSlope)[k] * phi[i]);
      }
      // The plasma charge linearised about the present potential: the
      // matrix carries N3 times the new one on every element, so N3 phi
      // enters unmasked too, and a converged step holds the masked charge
      // alone.
      if (nonlinear) {
        const std::array<double, 3>& c = in.nonlinearWeights;
        const double mask = in.nonlinearFlag ? w.At(*in.nonlinearFlag, pair) : 0.0;
        sum += W * (mask * (c[0] * N[0][i] + c[1] * N[1][i] + c[2] * N[2][i]) + N[3][i] * phi[i]);
      }
    }
    rhs[i] += scale(i) * sum;
  }
  return charge;
}

namespace {

// The next whitespace-separated token of `src`, counting line ends; false at
// the end of the stream.
bool NextToken(TextSource& src, std::string& token) {
  token.clear();
  std::istream& in = *src.stream;
  int c;
  while ((c = in.get()) != EOF) {
    if (c == '\n') {
      ++src.line;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
    token.push_back(static_cast<char>(c));
    break;
  }
  if (token.empty()) return false;
  while ((c = in.peek()) != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
    token.push_back(static_cast<char>(in.get()));
  return true;
}

double Number(const TextSource& src, const std::string& token) {
  double v = 0.0;
  if (!tarrow::ParseNumber(token, v))
    throw std::runtime_error(src.file + ", line " + std::to_string(src.line) + ": \"" + token +
                             "\" is not a number");
  return v;
}

}  // namespace

void ReadTextBlock(std::vector<TextSource>& sources, const std::vector<std::int32_t>& position,
                   std::vector<double>& values) {
  std::fill(values.begin(), values.end(), 0.0);
  std::string token;
  for (TextSource& src : sources) {
    if (src.exhausted || !src.stream) continue;
    for (std::size_t n = 0; n < position.size(); ++n) {
      if (!NextToken(src, token)) {
        src.exhausted = true;
        if (kGCout)
          *kGCout << "Source text file " << src.file << " has no values left after line " << src.line
                  << ": it adds 0 from now on\n";
        break;
      }
      const double v = Number(src, token);
      if (position[n] >= 0) values.at(static_cast<std::size_t>(position[n])) += v;
    }
  }
}

}  // namespace tarrow
