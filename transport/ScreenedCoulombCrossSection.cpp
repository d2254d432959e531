#include "transport/ScreenedCoulombCrossSection.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "G4Element.hh"
#include "G4IonTable.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4ParticleDefinition.hh"
#include "G4StableIsotopes.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "transport/C2Interpolating.h"

namespace {

constexpr G4double kAmuC2 = 931.494028;                     // MeV
constexpr G4double kCoulomb = 1.4399645470586227e-12;       // e^2 / (4 pi eps0), MeV mm
constexpr G4double kGramPerMole = 1.6021766340000003e-22;   // the toolkit's mole / gram
constexpr unsigned long kScreeningPoints = 200;
constexpr G4double kScreeningRadius = 5e-6;                 // mm: 50 Angstrom
constexpr int kEnergies = 200;

void Fatal(const char* origin, const std::string& text) { G4Exception(origin, "em0003", FatalException, text.c_str()); }

}  // namespace

const std::array<G4double, 117> G4ScreenedCoulombCrossSection::massmap = {
    0, 1.00794, 4.002602, 6.941, 9.012182, 10.811, 12.0107, 14.0067, 15.9994, 18.998403, 20.1797, 22.98977,
    24.305, 26.981538, 28.0855, 30.973761, 32.065, 35.453, 39.948, 39.0983, 40.078, 44.95591, 47.867,
    50.9415, 51.9961, 54.938049, 55.845, 58.9332, 58.6934, 63.546, 65.409, 69.723, 72.64, 74.9216, 78.96,
    79.904, 83.798, 85.4678, 87.62, 88.90585, 91.224, 92.90638, 95.94, 98, 101.07, 102.9055, 106.42,
    107.8682, 112.411, 114.818, 118.71, 121.76, 127.6, 126.90447, 131.293, 132.90545, 137.327, 138.9055,
    140.116, 140.90765, 144.24, 145, 150.36, 151.964, 157.25, 158.92534, 162.5, 164.93032, 167.259,
    168.93421, 173.04, 174.967, 178.49, 180.9479, 183.84, 186.207, 190.23, 192.217, 195.078, 196.96655,
    200.59, 204.3833, 207.2, 208.98038, 209, 210, 222, 223, 226, 227, 232.0381, 231.03588, 238.02891, 237,
    244, 243, 247, 247, 251, 252, 257, 258, 259, 262, 261, 262, 266, 264, 277, 268, 281, 272, 285, 282.5,
    289, 287.5, 292
};

G4ScreenedCoulombCrossSection::~G4ScreenedCoulombCrossSection() {
  screeningData.clear();
  sigmaMap.clear();
  MFPTables.clear();
}

void G4ScreenedCoulombCrossSection::BuildMFPTables() {
  const std::size_t n = G4Material::GetNumberOfMaterials();
  for (std::size_t i = 0; i < n; ++i) BuildMFPTable(i);
}

void G4ScreenedCoulombCrossSection::BuildMFPTable(std::size_t materialIndex) {
  const G4Material* material = (*G4Material::GetMaterialTable())[materialIndex];
  if (!material) return;  // deleted: its slot stays empty
  const std::size_t nElements = material->GetNumberOfElements();
  const G4double* atoms = material->GetVecNbOfAtomsPerVolume();
  const auto zOf = [material](std::size_t k) {
    return static_cast<G4int>(std::floor(material->GetElement(static_cast<G4int>(k))->GetZ() + 0.5));
  };
  // A material made after the last load gets the sigma of its new elements.
  for (std::size_t k = 0; k < nElements && lastLoad.made; ++k)
    if (!sigmaMap.count(zOf(k))) {
      LoadData(lastLoad.key, lastLoad.z1, lastLoad.a1, lastLoad.cutoff);
      break;
    }
  std::vector<const c2_function<G4double>*> sigma(nElements);
  G4double lo = 0, hi = 0;
  for (std::size_t k = 0; k < nElements; ++k) {
    const auto found = sigmaMap.find(zOf(k));
    if (found == sigmaMap.end()) throw c2_exception("c2_ptr accessed uninitialized");
    sigma[k] = &found->second.get();
    lo = k == 0 ? sigma[k]->xmin() : std::max(lo, sigma[k]->xmin());
    hi = k == 0 ? sigma[k]->xmax() : std::min(hi, sigma[k]->xmax());
  }
  if (nElements == 0) return;
  std::vector<G4double> energies(kEnergies), lambda(kEnergies);
  for (int l = 0; l < kEnergies; ++l) {
    const G4double e = l == 0 ? lo : l == kEnergies - 1 ? hi : lo * std::exp(l * std::log(hi / lo) / (kEnergies - 1));
    G4double sum = 0;
    for (std::size_t k = 0; k < nElements; ++k) sum += atoms[k] * (*sigma[k])(e);
    energies[l] = e;
    lambda[l] = 1 / sum;
  }
  auto* mfp = new log_log_interpolating_function_p<G4double>;
  MFPTables[static_cast<G4int>(materialIndex)].set_function(&mfp->load(energies, lambda, true, 0));
}

const c2_const_ptr<G4double>& G4ScreenedCoulombCrossSection::operator[](G4int materialIndex) {
  static const c2_const_ptr<G4double> none;
  const auto found = MFPTables.find(materialIndex);
  if (found != MFPTables.end()) return found->second;
  const G4MaterialTable& table = *G4Material::GetMaterialTable();
  if (materialIndex < 0 || static_cast<std::size_t>(materialIndex) >= table.size() || !table[materialIndex]) {
    std::ostringstream s;
    s << "No material of index " << materialIndex << " in the material table";
    Fatal("G4ScreenedCoulombCrossSection::operator[]", s.str());
    return none;
  }
  BuildMFPTable(static_cast<std::size_t>(materialIndex));
  return MFPTables[materialIndex];
}

G4ParticleDefinition* G4ScreenedCoulombCrossSection::SelectRandomUnweightedTarget(const G4MaterialCutsCouple* couple) {
  const G4Material* material = couple ? couple->GetMaterial() : nullptr;
  if (!material || material->GetNumberOfElements() == 0) {
    Fatal("G4ScreenedCoulombCrossSection::SelectRandomUnweightedTarget", "A collision without a target material");
    return nullptr;
  }
  const std::size_t nElements = material->GetNumberOfElements();
  const G4Element* element = material->GetElement(0);
  if (nElements > 1) {
    const G4double* atoms = material->GetVecNbOfAtomsPerVolume();
    const G4double target = G4UniformRand() * material->GetTotNbOfAtomsPerVolume();
    G4double sum = 0;
    element = material->GetElement(static_cast<G4int>(nElements - 1));
    for (std::size_t k = 0; k < nElements; ++k) {
      sum += atoms[k];
      if (sum >= target) {
        element = material->GetElement(static_cast<G4int>(k));
        break;
      }
    }
  }

  const G4int Z = element->GetZasInt();
  // Without isotope data (and for Z > 92) the rounded effective nucleon number.
  G4int N = static_cast<G4int>(std::floor(element->GetN() + 0.5));
  if (element->GetNumberOfIsotopes() == 0) {
    G4UniformRand();  // one draw, unused, as for an element with isotopes
  } else if (Z <= 92) {
    static G4StableIsotopes stable;  // its accessors are not const
    const G4int count = stable.GetNumberOfIsotopes(Z);
    if (count > 0) {
      const G4double v = 100 * G4UniformRand();
      const G4int first = stable.GetFirstIsotope(Z);
      G4double sum = 0;
      for (G4int i = first; i < first + count; ++i) {
        sum += stable.GetAbundance(i);
        N = stable.GetIsotopeNucleonCount(i);
        if (sum >= v) break;
      }
    }
  }

  const G4int key = Z * 1000 + N;
  if (const auto cached = targetMap.find(key); cached != targetMap.end()) return cached->second;
  G4ParticleDefinition* ion = G4IonTable::GetIonTable()->GetIon(Z, N, 0.0, 0);
  if (!ion) {
    std::ostringstream s;
    s << "No ion Z = " << Z << ", N = " << N << " for the target of a collision (is GenericIon constructed?)";
    Fatal("G4ScreenedCoulombCrossSection::SelectRandomUnweightedTarget", s.str());
    return nullptr;
  }
  targetMap[key] = ion;
  return ion;
}

// ---- native handler ----

G4NativeScreenedCoulombCrossSection::G4NativeScreenedCoulombCrossSection() {
  SetVerbosity(1);
  phiMap["zbl"] = &ZBLScreening;
  phiMap["lj"] = &LJScreening;
  phiMap["mol"] = &MoliereScreening;
  phiMap["ljzbl"] = &LJZBLScreening;
}

G4NativeScreenedCoulombCrossSection::~G4NativeScreenedCoulombCrossSection() = default;

std::vector<G4String> G4NativeScreenedCoulombCrossSection::GetScreeningKeys() const {
  std::vector<G4String> keys;
  for (const auto& [key, generator] : phiMap) keys.push_back(key);
  return keys;
}

void G4NativeScreenedCoulombCrossSection::LoadData(G4String screeningKey, G4int z1, G4double a1, G4double cutoff) {
  if (z1 < 1) {
    std::ostringstream s;
    s << "No cross sections for a projectile of atomic number " << z1;
    Fatal("G4NativeScreenedCoulombCrossSection::LoadData", s.str());
    return;
  }
  lastLoad = {true, screeningKey, z1, a1, cutoff};
  const G4double m1 = z1 <= 116 ? massmap[static_cast<std::size_t>(z1)] : 2.5 * z1;
  const G4double M1 = m1 * kAmuC2;

  for (const G4Material* material : *G4Material::GetMaterialTable()) {
    if (!material) continue;
    for (std::size_t k = 0; k < material->GetNumberOfElements(); ++k) {
      const G4Element* element = material->GetElement(static_cast<G4int>(k));
      const G4int Z = element->GetZasInt();
      const G4double m2 = element->GetA() * kGramPerMole;
      if (sigmaMap.count(Z)) continue;

      const auto generator = phiMap.find(screeningKey);
      if (generator == phiMap.end()) {
        Fatal("G4NativeScreenedCoulombCrossSection::LoadData", "No such screening key <" + screeningKey + ">");
        return;
      }
      G4double au = 0;
      const c2_ptr<G4double> phi(*generator->second(z1, Z, kScreeningPoints, kScreeningRadius, &au));

      // phi(au x) / (eps x) = 2t - t^2 gives the reduced apsis x0 of the
      // collision that deflects by the cut-off angle theta = t pi (eps, the
      // reduced energy, set per energy on the line).
      auto* epsLine = new c2_linear_p<G4double>(0, 0, 1);
      auto* phiAu = new c2_composed_function_p<G4double>(phi.get(), *new c2_linear_p<G4double>(0, 0, au));
      const c2_ptr<G4double> q(*new c2_ratio_p<G4double>(*phiAu, *epsLine));
      const G4double qLo = 1e-13 / au, qHi = 0.9999 * phi.get().xmax() / au;
      q.get().set_domain(qLo, qHi);
      const c2_ptr<G4double> Q(*new c2_inverse_function_p<G4double>(q.get()));

      const G4double M2 = m2 * kAmuC2;
      const G4double rho = 2 * cutoff * M2 / ((M1 + M2) * (M1 + M2));
      const G4double Ec = rho * (M1 + M2) / (std::sqrt(1 + rho) + 1);
      const G4double q0 = cutoff * cutoff / Ec;
      const G4double kappa = 0.9999 * 4 * m1 * m2 / ((m1 + m2) * (m1 + m2));
      const G4double eMin = q0 / kappa, eMax = M1;

      if (verbosity > 0)
        G4cout << "Native Screening: " << screeningKey << " " << z1 << " " << m1 << " " << Z << " " << m2 << " "
               << cutoff << G4endl;

      std::vector<G4double> energies(kEnergies), sigma(kEnergies);
      const G4double lnMin = std::log(eMin), lnStep = (std::log(eMax) - lnMin) / kEnergies;
      for (int j = 0; j < kEnergies; ++j) {
        const G4double e = std::exp(lnMin + j * lnStep);
        const G4double m1g = (e / M1 + 1) * m1;
        const G4double theta = 2 * std::asin(std::sqrt((m2 + m1g) * (m2 + m1g) / (4 * m1g * m2) * q0 / e));
        const G4double rhoE = 2 * e * M2 / ((M1 + M2) * (M1 + M2));
        const G4double eps = rhoE * (M1 + M2) / (std::sqrt(1 + rhoE) + 1) / (z1 * Z * kCoulomb / au);
        epsLine->set_slope(eps);
        const G4double t = theta / std::numbers::pi;
        const G4double target = 2 * t - t * t;
        G4double x0 = 0;
        bool solved = false;
        try {
          // Checked here: the root finder keeps the ends' values of its last bracket.
          const G4double hiValue = q.get()(qLo), loValue = q.get()(qHi);
          if (target >= loValue && target <= hiValue) {
            x0 = Q.get()(target);
            solved = std::isfinite(x0);
          }
        } catch (const c2_exception&) {
        }
        const G4double s = (x0 * x0 - x0 * phi.get()(au * x0) / eps) * std::numbers::pi * au * au;
        if (!solved || !(s > 0) || !std::isfinite(s)) {
          Fatal("G4ScreenedNuclearRecoil::LoadData", "failure in inverse solution to generate MFP tables");
          return;
        }
        energies[j] = e;
        sigma[j] = s;
      }

      screeningData[Z] = {static_cast<G4double>(z1), static_cast<G4double>(Z), m1, m2, au, cutoff, phi};
      auto* table = new log_log_interpolating_function_p<G4double>;
      sigmaMap[Z].set_function(&table->load(energies, sigma, true, 0));
    }
  }
}
