#include "fem/PlasmaTerms.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Globals.h"

namespace tarrow {

namespace {

void CheckScreening(const ScreeningInputs& in, const FieldDomain& fm, std::size_t n) {
  OwnedValues(in.potential, fm, n, "the potential");
  if (in.eField.size() < 3) throw std::logic_error("plasma terms: the field has fewer than 3 components");
  for (const auto& e : in.eField) OwnedValues(e, fm, n, "the field");
  if (in.wake.size() < in.species.size())
    throw std::logic_error("plasma terms: " + std::to_string(in.wake.size()) + " wake densities for " +
                           std::to_string(in.species.size()) + " species");
  for (std::size_t k = 0; k < in.species.size(); ++k) OwnedValues(in.wake[k], fm, n, "a wake density");
}

// Shifts the history and writes the new charge and slope; then the ghosts,
// charge and slope first.
void Store(const FieldDomain& fm, std::array<parvector<double>, 4>& terms, std::size_t i, double charge, double slope) {
  const auto me = static_cast<std::size_t>(fm.rank);
  terms[3].slots[me][i] = slope;
  terms[2].slots[me][i] = terms[1].slots[me][i];
  terms[1].slots[me][i] = terms[0].slots[me][i];
  terms[0].slots[me][i] = charge;
}

void Refresh(const FieldDomain& fm, std::array<parvector<double>, 4>& terms) {
  for (int k : {0, 3, 1, 2}) fm.part.SendRecv(terms[static_cast<std::size_t>(k)]);
}

void CheckTerms(const std::array<parvector<double>, 4>& terms, const FieldDomain& fm, std::size_t n) {
  for (const auto& t : terms) OwnedValues(t, fm, n, "a plasma term");
}

}  // namespace

double DebyeLength(double temperature, double density) {
  const double T = temperature + 1e-12;
  return 7.43 * std::sqrt(T) / std::sqrt((density + 1e-12) * 1e-6);
}

void BuildNonlinearTerms(const FieldDomain& fm, const ScreeningInputs& in, std::array<parvector<double>, 4>& terms) {
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = OwnedNodes(fm).size();
  CheckScreening(in, fm, n);
  CheckTerms(terms, fm, n);
  const double root4pi = std::sqrt(4.0 * std::numbers::pi);
  for (std::size_t i = 0; i < n; ++i) {
    const double phi = in.potential.slots[me][i];
    const double ex = in.eField[0].slots[me][i], ey = in.eField[1].slots[me][i], ez = in.eField[2].slots[me][i];
    const double E = std::sqrt(ex * ex + ey * ey + ez * ez);
    double charge = 0.0, slope = 0.0;
    for (std::size_t k = 0; k < in.species.size(); ++k) {
      const EnvironmentSpecies& s = in.species[k];
      if (s.gaussCurrent > 0.0 || s.powerLawCurrent > 0.0) continue;
      const double T = s.temperature + 1e-12;
      const double lambda = DebyeLength(s.temperature, s.density);
      const double f = in.wake[k].slots[me][i];
      const double A = 2.29 * std::pow(E * lambda / T, 1.262) * std::pow(std::abs(T / phi), -0.509);
      const double P = std::pow(std::abs(phi / T), 1.5);
      const double R = 3.545 * P < A ? 3.545 * P : A;
      const double U = 1.0 + root4pi * P;
      const double S = kVacPerm * f / (lambda * lambda);
      double q;
      if (R > 1.0) {
        q = R * S / U;
        charge -= kVacPerm * phi * f / (lambda * lambda) * R / U;
      } else {
        q = S / U;
        charge -= kVacPerm * phi * f / (lambda * lambda) / U;
      }
      slope += std::max((1.0 - 1.5 * root4pi * P / U) * q, std::abs(q));
    }
    Store(fm, terms, i, charge, slope);
  }
  Refresh(fm, terms);
}

void BuildBarometricTerms(const FieldDomain& fm, const ScreeningInputs& in,
                          const std::vector<parvector<double>>* hybrid, std::size_t hybridCount,
                          std::array<parvector<double>, 4>& terms) {
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = OwnedNodes(fm).size();
  CheckScreening(in, fm, n);
  CheckTerms(terms, fm, n);
  const std::size_t extra = hybrid && hybridCount > 1 ? std::min(hybridCount, hybrid->size()) : 0;
  for (std::size_t m = 1; m < extra; ++m) OwnedValues((*hybrid)[m], fm, n, "a particle node density");
  for (std::size_t i = 0; i < n; ++i) {
    const double phi = in.potential.slots[me][i];
    double ions = 0.0;
    for (std::size_t k = 0; k < in.species.size(); ++k)
      if (in.species[k].code != 1) ions += in.wake[k].slots[me][i] * in.species[k].density;
    for (std::size_t m = 1; m < extra; ++m) ions += (*hybrid)[m].slots[me][i];
    double total = 0.0, g = 0.0;
    for (std::size_t k = 0; k < in.species.size(); ++k) {
      if (in.species[k].code != 1) continue;
      const double f = in.wake[k].slots[me][i];
      // A shadowed node holds no Boltzmann electrons of this species: ln 0
      // would make its terms infinite.
      if (!(f > 0.0)) continue;
      const double T = in.species[k].temperature + 1e-12;
      const double L = std::log(f);
      const double arg = (phi - L * T) / T;
      if (phi >= L * T) {
        // The exponential continued linearly above argument 0.
        total -= (arg + 1.0) * ions;
        g -= ions / T;
      } else {
        const double x = std::exp(arg);
        total -= x * ions;
        g -= x / T * ions;
      }
    }
    Store(fm, terms, i, keDurava * (ions + total), -keDurava * g);
  }
  Refresh(fm, terms);
}

std::pair<double, double> SourceImplicit(MatrixConfig& rec, const FieldDomain& fm, int& calls, const ImplicitSources& in) {
  if (calls == 0) {
    calls = 1;
    return {0.0, 0.0};
  }
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = ix.Rows();
  if (rec.rhs.empty() || rec.rhs[0].size() < n)
    throw std::logic_error("implicit source: the right-hand side is not sized");
  std::vector<double>& b = rec.rhs[0];
  const int d = calls;
  const double* D = OwnedValues(d % 2 ? in.secondCharge : in.firstCharge, fm, n, "the deposited charge");
  const double* a = OwnedValues(in.nodeVolumes, fm, n, "the mean element volume");
  const double* f = OwnedValues(in.nodeFactors, fm, n, "the element count");
  double particle = 0.0, fluid = 0.0;
  const bool cclf = !in.ecsim && rec.form == Formulation::kCclf;
  for (std::size_t i = 0; i < n; ++i) {
    const double volume = cclf ? 4.0 / (a[i] * f[i]) : 1.0;
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const double R = in.reduction.slots[m.rowElementOwners[pair]][m.rowElementSlots[pair]];
      const double W = m.rowBasisIntegrals[pair];
      if (in.ecsim || cclf) {
        const double x = R * volume * W * D[i];
        b[i] += x;
        particle += x;
      }
      if (in.fluidCharge) {
        const double x = R * W * in.fluidCharge->slots[me][i];
        b[i] += x;
        fluid += x;
      }
    }
  }
  calls = d + 1;
  return {particle, fluid};
}

}  // namespace tarrow
