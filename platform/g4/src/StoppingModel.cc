#include "StoppingModel.hh"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "G4Element.hh"
#include "G4Material.hh"
#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"
#include "Randomize.hh"

namespace g4standin {

const PhysicsData& GetPhysicsData() {
  static const PhysicsData data = [] {
    PhysicsData d;
    d.ionisationEv.push_back(0.0);
    std::istringstream text(PhysicsDataText());
    int lineNo = 0;
    auto fault = [&lineNo](const std::string& what) {
      return std::logic_error("physics.txt:" + std::to_string(lineNo) + ": " + what);
    };
    for (std::string line; std::getline(text, line);) {
      ++lineNo;
      std::istringstream is(line);
      std::string key;
      if (!(is >> key) || key[0] == '#') continue;
      if (key == "ionisation") {
        for (double v; is >> v;) d.ionisationEv.push_back(v);
      } else if (key == "proton") {
        int z = 0;
        ProtonFit f{};
        if (!(is >> z >> f.a1 >> f.a2 >> f.a3 >> f.a4 >> f.a5)) throw fault("malformed proton row");
        d.proton[z] = f;
      } else if (key == "sternheimer") {
        SternheimerRow r;
        if (!(is >> r.material >> r.cbar >> r.x0 >> r.x1 >> r.a >> r.m >> r.delta0))
          throw fault("malformed sternheimer row");
        // A row must be continuous at X0 (delta0 there) within its rounding.
        const double atX0 = r.a * std::pow(r.x1 - r.x0, r.m) + 4.60517 * r.x0 - r.cbar;
        if (std::fabs(atX0 - r.delta0) > 0.01) throw fault("sternheimer row of " + r.material + " is not continuous");
        d.sternheimer.push_back(r);
      } else {
        throw fault("unknown key " + key);
      }
    }
    if (d.ionisationEv.size() != 93) throw std::logic_error("physics.txt: the ionisation table needs Z = 1 ... 92");
    return d;
  }();
  return data;
}

namespace {

constexpr double kTwoLn10 = 4.605170185988091;
constexpr double ln2 = 0.6931471805599453;
constexpr double kJoinEnergy = 2.0 * MeV;  // proton-equivalent energy of the fit-to-Bethe join
const double kThomson = 8.0 * pi * classic_electr_radius * classic_electr_radius / 3.0;

// Tsai's radiation logarithms and Coulomb correction: 4 alpha r_e^2 times
// this is the element's contribution per atom to 1/X0.
double TsaiTerm(int z) {
  const double a = fine_structure_const * z;
  const double a2 = a * a;
  const double fz = a2 * (1.0 / (1.0 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
  double lrad, lprad;
  switch (z) {
    case 1:
      lrad = 5.31;
      lprad = 6.144;
      break;
    case 2:
      lrad = 4.79;
      lprad = 5.621;
      break;
    case 3:
      lrad = 4.74;
      lprad = 5.805;
      break;
    case 4:
      lrad = 4.71;
      lprad = 5.924;
      break;
    default:
      lrad = std::log(184.15 * std::pow(z, -1.0 / 3.0));
      lprad = std::log(1194.0 * std::pow(z, -2.0 / 3.0));
  }
  return z * z * (lrad - fz) + z * lprad;
}

DensityEffect GeneralDensityEffect(double cbar, double ionisation, bool gas) {
  DensityEffect d;
  d.cbar = cbar;
  d.m = 3.0;
  if (gas) {
    if (cbar < 10.0)
      d.x0 = 1.6, d.x1 = 4.0;
    else if (cbar < 10.5)
      d.x0 = 1.7, d.x1 = 4.0;
    else if (cbar < 11.0)
      d.x0 = 1.8, d.x1 = 4.0;
    else if (cbar < 11.5)
      d.x0 = 1.9, d.x1 = 4.0;
    else if (cbar < 12.25)
      d.x0 = 2.0, d.x1 = 4.0;
    else if (cbar < 13.804)
      d.x0 = 2.0, d.x1 = 5.0;
    else
      d.x0 = 0.326 * cbar - 2.5, d.x1 = 5.0;
  } else if (ionisation < 100 * eV) {
    d.x1 = 2.0;
    d.x0 = cbar < 3.681 ? 0.2 : 0.326 * cbar - 1.0;
  } else {
    d.x1 = 3.0;
    d.x0 = cbar < 5.215 ? 0.2 : 0.326 * cbar - 1.5;
  }
  d.a = (cbar - kTwoLn10 * d.x0) / std::pow(d.x1 - d.x0, 3.0);
  return d;
}

double FitPerAtom(const ProtonFit& f, double protonKinetic) {
  const double t = protonKinetic / keV;
  if (t < 10.0) return f.a1 * std::sqrt(t);
  const double low = f.a2 * std::pow(t, 0.45);
  const double high = f.a3 / t * std::log(1.0 + f.a4 / t + f.a5 * t);
  return low * high / (low + high);
}

}  // namespace

double DensityEffect::operator()(double x) const {
  if (x >= x1) return kTwoLn10 * x - cbar;
  if (x >= x0) return kTwoLn10 * x - cbar + a * std::pow(x1 - x, m);
  return delta0 > 0 ? delta0 * std::pow(10.0, 2.0 * (x - x0)) : 0.0;
}

MaterialModel::MaterialModel(const G4Material* material) : material_(material) {
  const PhysicsData& data = GetPhysicsData();
  const G4double* atoms = material->GetVecNbOfAtomsPerVolume();
  double electrons = 0, logSum = 0, atomSum = 0, zSum = 0, invX0 = 0;
  for (std::size_t i = 0; i < material->GetNumberOfElements(); ++i) {
    const G4Element* el = material->GetElement(static_cast<G4int>(i));
    Element e{el, el->GetZasInt(), atoms[i], 0.0, nullptr};
    if (e.z >= 1 && e.z < static_cast<int>(data.ionisationEv.size())) e.ionisation = data.ionisationEv[e.z] * eV;
    auto fit = data.proton.find(e.z);
    if (fit != data.proton.end()) e.fit = &fit->second;
    elements_.push_back(e);
    const double ne = e.atomsPerVolume * e.z;
    electrons += ne;
    if (e.ionisation > 0) logSum += ne * std::log(e.ionisation);
    atomSum += e.atomsPerVolume;
    zSum += e.atomsPerVolume * e.z;
    invX0 += e.atomsPerVolume * 4.0 * alpha_rcl2 * TsaiTerm(e.z);
    bremsUnscreened_ += e.atomsPerVolume * e.z * (e.z + 1.0) * alpha_rcl2;
  }
  for (const Element& e : elements_)
    if (e.ionisation <= 0 && !unknownElement_) unknownElement_ = &e;
  electronDensity_ = material->GetElectronDensity();
  meanZ_ = atomSum > 0 ? zSum / atomSum : 0;
  radiationLength_ = invX0 > 0 ? 1.0 / invX0 : DBL_MAX;
  meanExcitation_ = material->GetIonisation()->GetMeanExcitationEnergy();
  if (meanExcitation_ <= 0 && electrons > 0 && !unknownElement_) meanExcitation_ = std::exp(logSum / electrons);
  if (meanExcitation_ <= 0 || electronDensity_ <= 0) return;

  const double plasma = std::sqrt(4.0 * pi * electronDensity_ * classic_electr_radius) * hbarc;
  const double cbar = 2.0 * std::log(meanExcitation_ / plasma) + 1.0;
  for (const SternheimerRow& row : data.sternheimer) {
    // The published row holds only for the density and composition it was made for.
    if (row.material == material->GetName() && std::fabs(row.cbar - cbar) < 0.01) {
      delta_ = {row.cbar, row.x0, row.x1, row.a, row.m, row.delta0, true};
      return;
    }
  }
  const bool gas = material->GetState() == kStateGas ||
                   (material->GetState() == kStateUndefined && material->GetDensity() < kGasThreshold);
  delta_ = GeneralDensityEffect(cbar, meanExcitation_, gas);
}

const MaterialModel::Element* MaterialModel::ElementWithoutProtonData() const {
  for (const Element& e : elements_)
    if (!e.fit) return &e;
  return nullptr;
}

double MaterialModel::ElectronCollision(double kinetic, bool positron) const {
  const double tau = kinetic / electron_mass_c2;
  const double gamma = tau + 1.0;
  const double beta2 = tau * (tau + 2.0) / (gamma * gamma);
  const double x = std::log10(std::sqrt(tau * (tau + 2.0)));
  const double y = meanExcitation_ / electron_mass_c2;
  double f;
  if (positron) {
    const double t2 = tau + 2.0;
    f = 2.0 * ln2 - beta2 / 12.0 * (23.0 + 14.0 / t2 + 10.0 / (t2 * t2) + 4.0 / (t2 * t2 * t2));
  } else {
    f = 1.0 - beta2 + (tau * tau / 8.0 - (2.0 * tau + 1.0) * ln2) / (gamma * gamma);
  }
  // Held positive below the formula's range of validity (a few keV in heavy elements).
  const double bracket = std::max(std::log(tau * tau * (tau + 2.0) / (2.0 * y * y)) + f - delta_(x), 0.05);
  return twopi_mc2_rcl2 * electronDensity_ / beta2 * bracket;
}

double MaterialModel::ElectronRadiative(double kinetic) const {
  const double total = kinetic + electron_mass_c2;
  const double unscreened = bremsUnscreened_ * total * (4.0 * std::log(2.0 * total / electron_mass_c2) - 4.0 / 3.0);
  const double screened = total / radiationLength_;
  return std::max(0.0, std::min(unscreened, screened));
}

double MaterialModel::ProtonFitStopping(double protonKinetic) const {
  double s = 0;
  for (const Element& e : elements_)
    if (e.fit) s += e.atomsPerVolume * FitPerAtom(*e.fit, protonKinetic);
  return s * 1.0e-15 * eV * cm2;
}

double MaterialModel::BetheUnitCharge(double kinetic, double mass) const {
  const double gamma = 1.0 + kinetic / mass;
  const double beta2 = 1.0 - 1.0 / (gamma * gamma);
  const double bg2 = beta2 * gamma * gamma;
  const double ratio = electron_mass_c2 / mass;
  const double tmax = 2.0 * electron_mass_c2 * bg2 / (1.0 + 2.0 * gamma * ratio + ratio * ratio);
  const double x = 0.5 * std::log10(bg2);
  const double l = 0.5 * std::log(2.0 * electron_mass_c2 * bg2 * tmax / (meanExcitation_ * meanExcitation_)) - beta2 -
                   0.5 * delta_(x);
  return 2.0 * twopi_mc2_rcl2 * electronDensity_ / beta2 * l;
}

double MaterialModel::EffectiveChargeSquared(double protonKinetic, double beta, const HeavyParticle& p) const {
  const double z2 = p.charge * p.charge;
  switch (p.screening) {
    case EffectiveCharge::kBare:
      return z2;
    case EffectiveCharge::kHelium: {
      // Ziegler, Biersack and Littmark (1985): helium fractional effective charge.
      const double b = std::log(std::max(protonKinetic / keV, 1.0));
      const double a = 0.2865 + b * (0.1266 + b * (-0.001429 + b * (0.02402 + b * (-0.01135 + b * 0.001475))));
      const double fraction = 1.0 - std::exp(-std::min(a, 30.0));
      const double c = 7.6 - std::max(0.0, b);
      const double correction = 1.0 + (0.007 + 0.00005 * meanZ_) * std::exp(-c * c);
      return z2 * fraction * correction * correction;
    }
    case EffectiveCharge::kHeavyIon: {
      // Barkas (1963): z_eff = z (1 - exp(-125 beta z^(-2/3))).
      const double z = std::fabs(p.charge);
      const double zeff = z * (1.0 - std::exp(-125.0 * beta * std::pow(z, -2.0 / 3.0)));
      return zeff * zeff;
    }
  }
  return z2;
}

double MaterialModel::Heavy(double kinetic, const HeavyParticle& p) const {
  const double protonKinetic = kinetic * proton_mass_c2 / p.mass;
  const double gamma = 1.0 + kinetic / p.mass;
  const double beta = std::sqrt(1.0 - 1.0 / (gamma * gamma));
  const double zeff2 = EffectiveChargeSquared(protonKinetic, beta, p);
  if (protonKinetic <= kJoinEnergy) return zeff2 * ProtonFitStopping(protonKinetic);
  // The Bethe formula is shell-free; its gap to the fit at the join decays as 1/T.
  const double atJoin = BetheUnitCharge(kJoinEnergy * p.mass / proton_mass_c2, p.mass);
  const double join = ProtonFitStopping(kJoinEnergy) / atJoin - 1.0;
  return zeff2 * BetheUnitCharge(kinetic, p.mass) * (1.0 + join * kJoinEnergy / protonKinetic);
}

double MaterialModel::Photoelectric(double photon) const {
  // Heitler: the Born K-shell cross section, non-relativistic below
  // k = 1.7005 and in its high-energy form above (equal there), times 5/4
  // for the outer shells. No absorption edges.
  const double k = photon / electron_mass_c2;
  const double alpha4 = std::pow(fine_structure_const, 4);
  const double shape = k < 1.7005 ? 4.0 * std::sqrt(2.0) * std::pow(k, -3.5) : 1.5 / k;
  double s = 0;
  for (const Element& e : elements_) s += e.atomsPerVolume * std::pow(e.z, 5.0);
  return 1.25 * alpha4 * kThomson * shape * s;
}

double MaterialModel::Compton(double photon) const { return electronDensity_ * KleinNishinaPerElectron(photon); }

double MaterialModel::PairProduction(double photon) const {
  const double k = photon / electron_mass_c2;
  if (k <= 2.0) return 0.0;
  double s = 0;
  for (const Element& e : elements_) {
    const double zz = e.z * (e.z + 1.0);  // nuclear and electron fields
    double sigma;
    if (k < 4.0) {
      // Maximon (1968), near threshold.
      const double eps = (2.0 * k - 4.0) / (2.0 + k + 2.0 * std::sqrt(2.0 * k));
      const double r = (k - 2.0) / k;
      sigma = 2.0 * pi / 3.0 * alpha_rcl2 * zz * r * r * r *
              (1.0 + eps / 2.0 + 23.0 * eps * eps / 40.0 + 11.0 * std::pow(eps, 3) / 60.0 +
               29.0 * std::pow(eps, 4) / 960.0);
    } else {
      // Maximon's high-energy expansion without screening, capped by the
      // complete-screening limit 7/9 of the per-atom inverse radiation length.
      const double l = std::log(2.0 * k);
      const double q = 2.0 / k;
      const double zeta3 = 1.2020569031595942;
      const double unscreened =
          alpha_rcl2 * zz *
          (28.0 / 9.0 * l - 218.0 / 27.0 +
           q * q * (6.0 * l - 3.5 + 2.0 / 3.0 * l * l * l - l * l - pi * pi / 3.0 * l + 2.0 * zeta3 + pi * pi / 6.0) -
           std::pow(q, 4) * (3.0 / 16.0 * l + 0.125) - std::pow(q, 6) * (29.0 / 2304.0 * l - 77.0 / 13824.0));
      const double screened = 7.0 / 9.0 * 4.0 * alpha_rcl2 * TsaiTerm(e.z);
      sigma = std::min(unscreened, screened);
    }
    s += e.atomsPerVolume * std::max(sigma, 0.0);
  }
  return s;
}

double MaterialModel::HighlandWidth(double x, double betaTimesMomentum, double beta, double charge) const {
  if (x <= 0 || betaTimesMomentum <= 0 || radiationLength_ >= DBL_MAX) return 0.0;
  const double t = x / radiationLength_;
  const double z = std::fabs(charge);
  const double width =
      13.6 * MeV / betaTimesMomentum * z * std::sqrt(t) * (1.0 + 0.038 * std::log(t * z * z / (beta * beta)));
  return std::max(width, 0.0);
}

namespace {

// p^2 c^2, beta^2 and the Rutherford factor (r_e m c^2 / (p beta c))^2,
// e^4 / (p v)^2, of an electron or positron.
struct ElectronKinematics {
  double pc2, beta2, rutherford;
  explicit ElectronKinematics(double kinetic) {
    pc2 = kinetic * (kinetic + 2.0 * electron_mass_c2);
    const double total = kinetic + electron_mass_c2;
    beta2 = pc2 / (total * total);
    rutherford = classic_electr_radius * classic_electr_radius * electron_mass_c2 * electron_mass_c2 * total * total /
                 (pc2 * pc2);
  }
  // Moliere (1947): A = (hbar / (2 p a))^2 (1.13 + 3.76 (alpha Z / beta)^2),
  // a = 0.885 a0 Z^(-1/3) the Thomas-Fermi radius.
  double Screening(int z) const {
    const double a = 0.885 * Bohr_radius / std::cbrt(static_cast<double>(z));
    const double az = fine_structure_const * z;
    return hbarc * hbarc / (4.0 * pc2 * a * a) * (1.13 + 3.76 * az * az / beta2);
  }
};

// dsigma/dOmega = Z (Z + 1) r / (u + 2 A)^2 in u = 1 - cos, the atomic
// electrons counted with the nucleus: its integral over u from uCut to 2.
double ScreenedRutherfordAbove(double screening, double uCut) {
  return std::max(0.0, 1.0 / (uCut + 2.0 * screening) - 1.0 / (2.0 + 2.0 * screening));
}

}  // namespace

double MaterialModel::ElectronTransportCrossSection(double kinetic) const {
  return ElectronTransportBelow(kinetic, 2.0);
}

double MaterialModel::ElectronTransportBelow(double kinetic, double uCut) const {
  if (kinetic <= 0 || uCut <= 0) return 0.0;
  const ElectronKinematics k(kinetic);
  double s = 0;
  for (const Element& e : elements_) {
    // The integral of u over the screened Rutherford distribution up to uCut.
    const double twoA = 2.0 * k.Screening(e.z);
    s += e.atomsPerVolume * e.z * (e.z + 1.0) * (std::log1p(uCut / twoA) - uCut / (uCut + twoA));
  }
  return twopi * k.rutherford * s;
}

double MaterialModel::ElectronScatteringAbove(double kinetic, double uCut) const {
  if (kinetic <= 0 || uCut >= 2.0) return 0.0;
  const ElectronKinematics k(kinetic);
  double s = 0;
  for (const Element& e : elements_)
    s += e.atomsPerVolume * e.z * (e.z + 1.0) * ScreenedRutherfordAbove(k.Screening(e.z), uCut);
  return twopi * k.rutherford * s;
}

double MaterialModel::SampleElectronScatteringAbove(double kinetic, double uCut, double r1, double r2) const {
  const ElectronKinematics k(kinetic);
  double total = 0;
  for (const Element& e : elements_)
    total += e.atomsPerVolume * e.z * (e.z + 1.0) * ScreenedRutherfordAbove(k.Screening(e.z), uCut);
  // The element by its share of the cross section, then u by inverting the
  // cumulative 1 / (uCut + 2A) - 1 / (u + 2A).
  double pick = r1 * total, screening = 0;
  for (const Element& e : elements_) {
    screening = k.Screening(e.z);
    pick -= e.atomsPerVolume * e.z * (e.z + 1.0) * ScreenedRutherfordAbove(screening, uCut);
    if (pick <= 0) break;
  }
  const double lo = 1.0 / (uCut + 2.0 * screening), hi = 1.0 / (2.0 + 2.0 * screening);
  return std::clamp(1.0 / (lo - r2 * (lo - hi)) - 2.0 * screening, uCut, 2.0);
}

double KleinNishinaPerElectron(double photon) {
  const double k = photon / electron_mass_c2;
  if (k < 1.0e-3) return kThomson * (1.0 - 2.0 * k + 5.2 * k * k);
  const double l = std::log(1.0 + 2.0 * k);
  const double r2 = classic_electr_radius * classic_electr_radius;
  return twopi * r2 *
         ((1.0 + k) / (k * k) * (2.0 * (1.0 + k) / (1.0 + 2.0 * k) - l / k) + l / (2.0 * k) -
          (1.0 + 3.0 * k) / ((1.0 + 2.0 * k) * (1.0 + 2.0 * k)));
}

double SampleComptonFraction(double photon) {
  // Butcher and Messel (1960): sample from the two parts of the
  // Klein-Nishina density, accept with the remaining factor.
  const double k = photon / electron_mass_c2;
  const double eps0 = 1.0 / (1.0 + 2.0 * k);
  const double eps0sq = eps0 * eps0;
  const double alpha1 = -std::log(eps0);
  const double alpha2 = 0.5 * (1.0 - eps0sq);
  for (;;) {
    double eps, epssq;
    if (alpha1 > (alpha1 + alpha2) * G4UniformRand()) {
      eps = std::exp(-alpha1 * G4UniformRand());
      epssq = eps * eps;
    } else {
      epssq = eps0sq + (1.0 - eps0sq) * G4UniformRand();
      eps = std::sqrt(epssq);
    }
    const double onecost = (1.0 - eps) / (eps * k);
    const double sint2 = onecost * (2.0 - onecost);
    const double g = 1.0 - eps * sint2 / (1.0 + epssq);
    if (g >= G4UniformRand()) return eps;
  }
}

}  // namespace g4standin
