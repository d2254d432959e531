// Net environment current density into one surface element: photoemission
// under its barrier, and per species the incident current with the secondary,
// proton-induced and backscattered electrons it releases.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceConstants.h"

namespace tarrow {

namespace {

// What the current of one element reads besides its potential and records.
struct ElementView {
  const std::vector<SMAX>& species;
  double field, length, radius;  // curField, curLength, curRadius
  double totalArea, potentialLow;
  bool chargeLimitActs, photoBarrier;
  YieldLaw secondaryLaw;
};

struct CurrentParts {
  double photo = 0.0, incident = 0.0, secondary = 0.0, proton = 0.0, backscatter = 0.0;
};

struct Limited {
  double potential;
  double barrier;  // the shift recorded, 0 when the limit does not act
};

// The potential that the space charge of the plasma electrons lets the field
// build over a Debye length (the last qualifying species decides).
Limited ChargeLimit(const ElementView& e, double t, double phi) {
  Limited out{phi, 0.0};
  if (e.field <= 0.0) return out;
  double acc = -1.0;
  for (const SMAX& s : e.species) {
    if (s.species != 1 || s.ZetaGaussFunc(t) >= kThresh || s.ZetaPowerFunc(t) >= kThresh) continue;
    // The Debye length of the species' values at t: the constants of a
    // parameter that follows its table were never read.
    const double T = std::max(s.TempFunc(t), 0.0), n = s.DensityAt(t);
    const double debye = n > 0.0 ? 7.43 * std::sqrt(T) / std::sqrt(1e-6 * n) : std::numeric_limits<double>::infinity();
    const double lambda = std::min({debye, std::sqrt(e.totalArea), e.length});
    if (e.field > acc) acc = e.field * lambda;
    const double x = std::min(phi - e.potentialLow, acc);
    acc = x;
    if (phi < 0.0) {
      if (x < 0.0) {
        out.potential = phi;
      } else if (x > 0.0) {
        out.potential = x;
        out.barrier = x;
      } else {
        out.potential = 0.0;
      }
    } else if (x < 0.0) {
      out.potential = phi;
    } else if (x == 0.0) {
      out.potential = 0.0;
    } else if (x > phi) {
      out.potential = x;
      out.barrier = x - phi;
    } else {
      out.potential = phi;
      out.barrier = 0.0;
    }
  }
  return out;
}

// The closed form and the averages of one spectrum kind. The Maxwellian and
// kappa secondaries (and proton-induced electrons) leave over the barrier V;
// the Gaussian and power-law ones at the element potential, without protons.
struct KindModel {
  double (NumericalIntegrator::*incident)(double, const SMAX&) const;
  double (NumericalIntegrator::*secondary)(const SMAX&, PROPERTY&, double, YieldLaw);
  double (NumericalIntegrator::*proton)(const SMAX&, PROPERTY&, double);
  double (NumericalIntegrator::*backscatter)(const SMAX&, PROPERTY&, double);
  bool overBarrier;
};

const KindModel& ModelOf(SpectrumKind kind) {
  using N = NumericalIntegrator;
  static const KindModel maxwellian{&N::AnalyticalMaxw, &N::SeyBasicFunc, &N::PeyBasic, &N::BsyBasic, true};
  static const KindModel kappa{&N::AnalyticalKappa, &N::SeyBasicKappa, &N::PeyBasicKappa, &N::BsyBasicKappa, true};
  static const KindModel gaussian{&N::AnalyticalGauss, &N::SeyBasicGauss, nullptr, &N::BsyGauss, false};
  static const KindModel power{&N::AnalyticalPower, &N::SeyBasicPower, nullptr, &N::BsyPower, false};
  switch (kind) {
    case SpectrumKind::kKappa: return kappa;
    case SpectrumKind::kGaussian: return gaussian;
    case SpectrumKind::kPowerLaw: return power;
    case SpectrumKind::kMaxwellian: break;
  }
  return maxwellian;
}

double Current(const ElementView& e, NumericalIntegrator& q, SpeciesWarnings& warnings, double phi,
               PROPERTY& material, LPROPERTY& element, std::array<double, 5>& photoState, CurrentParts& parts,
               double& barrier) {
  const double t = q.surfaceTime;
  const Limited limited = ChargeLimit(e, t, phi);
  barrier = limited.barrier;
  const double phiL = e.chargeLimitActs ? limited.potential : phi;

  double ne = 0.0;
  for (const SMAX& s : e.species)
    if (s.species == 1) ne += s.DensityAt(t);
  photoState = {1.0, std::max(ne, 1.0), e.radius, e.field, 0.0};
  const double phiMax = std::max(phi, phiL);
  double photo = q.PhotoElectric(material, element, phi, photoState, e.photoBarrier ? 0 : 1);
  const double B = photoState[4];
  // Secondaries of the Maxwellian and kappa kinds leave over the barrier V.
  double V;
  if (B > phiMax && phiMax > phi && B > 1e-6) {
    V = B;
    photo *= phi > 0.0 ? std::exp(-(B - phi) / 2.0) : std::exp(-B / 2.0);
  } else {
    V = phiMax;
    if (phiMax > phi && phi > 0.0)
      photo *= std::exp(-(phiMax - phi) / 2.0);
    else if (phiMax > 0.0)
      photo *= std::exp(-phiMax / 2.0);
  }
  parts = CurrentParts{};
  parts.photo = photo;
  double total = photo;
  const YieldLaw Y = e.secondaryLaw ? e.secondaryLaw : &NumericalIntegrator::SEYBaseDeform;
  for (std::size_t k = 0; k < e.species.size(); ++k) {
    const SMAX& s = e.species[k];
    const SpectrumKind kind = KindAt(s, t);
    std::string why;
    if (!InSpectrumDomain(s, kind, t, &why)) {
      if (warnings.FirstAt(k, t))
        *kGCout << "Environment " << k + 1 << ": " << why << " at surface time " << t
                << " s is outside its spectrum's domain; its current is left out\n";
      continue;
    }
    const KindModel& model = ModelOf(kind);
    const double Ii = (q.*model.incident)(phi, s);
    double IV = Ii, Ys, Yp = 0.0;
    if (model.overBarrier) {
      // V != phi also holds when either is not a number.
      if (V != phi) IV = (q.*model.incident)(V, s);
      Ys = (q.*model.secondary)(s, material, V, Y);
      Yp = (q.*model.proton)(s, material, V);
    } else {
      Ys = (q.*model.secondary)(s, material, phi, Y);
    }
    const double Yb = (q.*model.backscatter)(s, material, phi);
    // Only the low-energy Maxwellian secondaries that clear the photo barrier leave.
    const double escaping = kind == SpectrumKind::kMaxwellian ? photoState[0] : 1.0;
    total += escaping * IV * (-Ys - Yp) + (1.0 - Yb) * Ii;
    parts.incident += Ii;
    parts.secondary -= Ys * IV;
    parts.proton -= Yp * IV;
    parts.backscatter -= Yb * Ii;
  }
  return total;
}

// The solver's inputs of the element under evaluation.
ElementView ViewOf(const SurfaceUtilities& s) {
  if (!s.quadrature) throw std::logic_error("the surface current model has no quadrature member");
  return {s.environments, s.curField,         s.curLength,         s.curRadius, s.totalArea,
          s.potentialLow, s.fieldDuravaLimit, s.photoBarrierLimit, s.seyBase};
}

}  // namespace

double SurfaceUtilities::DuravaLimit(double phi) {
  const Limited limited = ChargeLimit(ViewOf(*this), quadrature->surfaceTime, phi);
  barrierCurrent = limited.barrier;
  return limited.potential;
}

double SurfaceUtilities::EnvTerm(double phi, PROPERTY& material, LPROPERTY& element) {
  if (environmentCurrent) return environmentCurrent(phi, material, element);
  const ElementView view = ViewOf(*this);
  CurrentParts parts;
  const double total =
      Current(view, *quadrature, speciesWarnings, phi, material, element, photoState, parts, barrierCurrent);
  photoCurrent = parts.photo;
  incidentCurrent = parts.incident;
  secondaryCurrent = parts.secondary;
  protonCurrent = parts.proton;
  backscatterCurrent = parts.backscatter;
  return total;
}

}  // namespace tarrow
