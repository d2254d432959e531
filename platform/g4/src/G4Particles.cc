// Particle definitions, the particle and ion tables, the particle singletons
// and the family constructors.
#include <cmath>
#include <cstdio>
#include <vector>

#include "G4Alpha.hh"
#include "G4AntiNeutrinoE.hh"
#include "G4AntiNeutrinoMu.hh"
#include "G4AntiNeutrinoTau.hh"
#include "G4AntiProton.hh"
#include "G4BaryonConstructor.hh"
#include "G4BosonConstructor.hh"
#include "G4ChargedGeantino.hh"
#include "G4Deuteron.hh"
#include "G4Electron.hh"
#include "G4Gamma.hh"
#include "G4Geantino.hh"
#include "G4GenericIon.hh"
#include "G4He3.hh"
#include "G4IonConstructor.hh"
#include "G4IonTable.hh"
#include "G4LeptonConstructor.hh"
#include "G4MesonConstructor.hh"
#include "G4MuonMinus.hh"
#include "G4MuonPlus.hh"
#include "G4Neutron.hh"
#include "G4NeutrinoE.hh"
#include "G4NeutrinoMu.hh"
#include "G4NeutrinoTau.hh"
#include "G4OpticalPhoton.hh"
#include "G4ParticleTable.hh"
#include "G4PhysicalConstants.hh"
#include "G4PionMinus.hh"
#include "G4PionPlus.hh"
#include "G4Positron.hh"
#include "G4ProcessManager.hh"
#include "G4Proton.hh"
#include "G4ShortLivedConstructor.hh"
#include "G4SystemOfUnits.hh"
#include "G4Triton.hh"
#include "MaterialData.hh"

// ---------------------------------------------------------------- definition

G4ParticleDefinition::G4ParticleDefinition(const G4String& aName, G4double mass, G4double width, G4double charge,
                                           G4int iSpin, G4int iParity, G4int, G4int, G4int, G4int,
                                           const G4String& pType, G4int lepton, G4int baryon, G4int encoding,
                                           G4bool stable, G4double lifetime, G4DecayTable* decaytable,
                                           G4bool shortlived, const G4String& subType, G4int anti_encoding,
                                           G4double magneticMoment)
    : theParticleName(aName), thePDGMass(mass), thePDGWidth(width), thePDGCharge(charge), thePDGiSpin(iSpin),
      thePDGiParity(iParity), thePDGMagneticMoment(magneticMoment), theParticleType(pType),
      theParticleSubType(subType), thePDGEncoding(encoding), theAntiPDGEncoding(anti_encoding),
      theLeptonNumber(lepton), theBaryonNumber(baryon), thePDGStable(stable), thePDGLifeTime(lifetime),
      theDecayTable(decaytable), fShortLivedFlag(shortlived) {
  G4ParticleTable::GetParticleTable()->Insert(this);
}

G4ParticleDefinition::~G4ParticleDefinition() { G4ParticleTable::GetParticleTable()->Remove(this); }

G4ParticleTable* G4ParticleDefinition::GetParticleTable() const { return G4ParticleTable::GetParticleTable(); }

void G4ParticleDefinition::DumpTable() const {
  G4cout << "\n--- G4ParticleDefinition ---\n Particle Name : " << theParticleName
         << "\n PDG particle code : " << thePDGEncoding << "\n Mass [GeV/c2] : " << thePDGMass / GeV
         << "\n Charge [e]: " << thePDGCharge / eplus << "\n Particle type : " << theParticleType << " ["
         << theParticleSubType << "]\n Stable : " << (thePDGStable ? "stable" : "unstable")
         << "\n Short lived : " << (fShortLivedFlag ? "ON" : "OFF") << G4endl;
}

G4Ions::G4Ions(const G4String& aName, G4double mass, G4double width, G4double charge, G4int iSpin, G4int iParity,
               G4int iConjugation, G4int iIsospin, G4int iIsospinZ, G4int gParity, const G4String& pType,
               G4int lepton, G4int baryon, G4int encoding, G4bool stable, G4double lifetime,
               G4DecayTable* decaytable, G4bool shortlived, const G4String& subType, G4int anti_encoding,
               G4double excitation, G4int isomer)
    : G4ParticleDefinition(aName, mass, width, charge, iSpin, iParity, iConjugation, iIsospin, iIsospinZ, gParity,
                           pType, lepton, baryon, encoding, stable, lifetime, decaytable, shortlived, subType,
                           anti_encoding),
      theExcitationEnergy(excitation), isomerLevel(isomer) {
  if (encoding > 1000000000) {
    SetAtomicNumber((encoding / 10000) % 1000);
    SetAtomicMass((encoding / 10) % 1000);
  } else if (aName == "GenericIon") {
    SetAtomicNumber(1);
    SetAtomicMass(1);
  }
}

// --------------------------------------------------------------------- table

G4ParticleTable::G4ParticleTable()
    : fIterator(new G4PTblDicIterator(fDictionary)), fIonTable(new G4IonTable) {}

G4ParticleTable* G4ParticleTable::GetParticleTable() {
  static G4ParticleTable* instance = new G4ParticleTable;
  return instance;
}

G4ParticleDefinition* G4ParticleTable::Insert(G4ParticleDefinition* particle) {
  auto [it, added] = fDictionary.emplace(particle->GetParticleName(), particle);
  if (!added) {
    G4ExceptionDescription ed;
    ed << "The particle " << particle->GetParticleName() << " is already in the table.";
    G4Exception("G4ParticleTable::Insert()", "PART105", JustWarning, ed);
    return it->second;
  }
  if (particle->GetPDGEncoding() != 0) fEncodingDictionary.emplace(particle->GetPDGEncoding(), particle);
  if (particle->GetParticleName() == "GenericIon") genericIon = particle;
  return particle;
}

G4ParticleDefinition* G4ParticleTable::Remove(G4ParticleDefinition* particle) {
  auto it = fDictionary.find(particle->GetParticleName());
  if (it == fDictionary.end() || it->second != particle) return nullptr;
  fDictionary.erase(it);
  auto e = fEncodingDictionary.find(particle->GetPDGEncoding());
  if (e != fEncodingDictionary.end() && e->second == particle) fEncodingDictionary.erase(e);
  if (genericIon == particle) genericIon = nullptr;
  return particle;
}

G4ParticleDefinition* G4ParticleTable::FindParticle(const G4String& name) {
  auto it = fDictionary.find(name);
  return it == fDictionary.end() ? nullptr : it->second;
}

G4ParticleDefinition* G4ParticleTable::FindParticle(G4int code) {
  auto it = fEncodingDictionary.find(code);
  return it == fEncodingDictionary.end() ? nullptr : it->second;
}

G4ParticleDefinition* G4ParticleTable::FindParticle(const G4ParticleDefinition* particle) {
  return particle ? FindParticle(particle->GetParticleName()) : nullptr;
}

G4ParticleDefinition* G4ParticleTable::GetParticle(G4int index) const {
  if (index < 0 || index >= entries()) return nullptr;
  return std::next(fDictionary.begin(), index)->second;
}

const G4String& G4ParticleTable::GetParticleName(G4int index) const {
  static const G4String none;
  const G4ParticleDefinition* p = GetParticle(index);
  return p ? p->GetParticleName() : none;
}

void G4ParticleTable::DumpTable(const G4String& name) {
  for (auto& [key, p] : fDictionary)
    if (name == "ALL" || name == "all" || name == key) p->DumpTable();
}

// ----------------------------------------------------------------- ion table

G4IonTable* G4IonTable::GetIonTable() { return G4ParticleTable::GetParticleTable()->GetIonTable(); }

G4bool G4IonTable::IsIon(const G4ParticleDefinition* particle) {
  const G4String& type = particle->GetParticleType();
  return type == "nucleus" || particle->GetParticleName() == "proton";
}

G4int G4IonTable::GetNucleusEncoding(G4int Z, G4int A, G4double E, G4int lvl) {
  if (Z == 1 && A == 1 && E == 0.0) return 2212;
  return 1000000000 + Z * 10000 + A * 10 + (lvl > 0 && lvl < 10 ? lvl : (E > 0 ? 9 : 0));
}

G4String G4IonTable::GetIonName(G4int Z, G4int A, G4double E) const {
  const auto& symbols = g4standin::GetMaterialData().symbols;
  G4String name = (Z > 0 && Z < static_cast<G4int>(symbols.size())) ? G4String(symbols[Z]) : "Z" + std::to_string(Z) + "_";
  name += std::to_string(A);
  if (E > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%.3f]", E / keV);
    name += buf;
  }
  return name;
}

G4double G4IonTable::GetIonMass(G4int Z, G4int A, G4int, G4int) const {
  // Weizsaecker semi-empirical binding energy (volume, surface, Coulomb,
  // asymmetry and pairing terms).
  const double a = A, z = Z, n = A - Z;
  double binding = 15.75 * a - 17.8 * std::cbrt(a * a) - 0.711 * z * (z - 1) / std::cbrt(a) -
                   23.7 * (a - 2 * z) * (a - 2 * z) / a;
  const double pairing = 11.18 / std::sqrt(a);
  if (Z % 2 == 0 && (A - Z) % 2 == 0) binding += pairing;
  else if (Z % 2 == 1 && (A - Z) % 2 == 1) binding -= pairing;
  if (A <= 1) binding = 0;
  return z * proton_mass_c2 + n * neutron_mass_c2 - binding * MeV;
}

G4ParticleDefinition* G4IonTable::FindIon(G4int Z, G4int A, G4double E, G4int) {
  const G4double tolerance = 2.0 * keV;
  auto range = fIonList.equal_range(GetNucleusEncoding(Z, A));
  for (auto it = range.first; it != range.second; ++it) {
    auto* ion = static_cast<G4Ions*>(it->second);
    if (std::fabs(ion->GetExcitationEnergy() - E) < tolerance) return ion;
  }
  return nullptr;
}

G4ParticleDefinition* G4IonTable::GetIon(G4int Z, G4int A, G4double E, G4int J) {
  if (Z < 1 || A < Z || A > 999 || Z > 999 || E < 0) {
    G4ExceptionDescription ed;
    ed << "Invalid ion: Z = " << Z << ", A = " << A << ", E = " << E / keV << " keV";
    G4Exception("G4IonTable::GetIon()", "PART105", JustWarning, ed);
    return nullptr;
  }
  if (E == 0.0) {
    if (Z == 1 && A == 1) return G4Proton::Definition();
    if (Z == 1 && A == 2) return G4Deuteron::Definition();
    if (Z == 1 && A == 3) return G4Triton::Definition();
    if (Z == 2 && A == 3) return G4He3::Definition();
    if (Z == 2 && A == 4) return G4Alpha::Definition();
  }
  if (G4ParticleDefinition* found = FindIon(Z, A, E, J)) return found;
  G4ParticleDefinition* generic = G4ParticleTable::GetParticleTable()->GetGenericIon();
  if (!generic) {
    G4Exception("G4IonTable::GetIon()", "PART105", JustWarning,
                "GenericIon is not constructed: ions can not be created.");
    return nullptr;
  }
  auto* ion = new G4Ions(GetIonName(Z, A, E), GetIonMass(Z, A) + E, 0.0, Z * eplus, J, +1, 0, 0, 0, 0, "nucleus", 0,
                         A, GetNucleusEncoding(Z, A), true, -1.0, nullptr, false, "generic", 0, E,
                         E > 0 ? 9 : 0);
  ion->isGeneralIon = true;
  ion->SetProcessManager(generic->GetProcessManager());
  fIonList.emplace(GetNucleusEncoding(Z, A), ion);
  return ion;
}

// ---------------------------------------------------------------- singletons

namespace {

struct Props {
  const char* name;
  double mass, width, charge;
  int iSpin, parity;
  const char* type;
  int lepton, baryon, encoding;
  bool stable;
  double lifetime;
  bool shortLived;
  const char* subType;
};

template <class T>
T* Make(const Props& p) {
  if (auto* found = G4ParticleTable::GetParticleTable()->FindParticle(p.name)) return static_cast<T*>(found);
  return new T(p.name, p.mass, p.width, p.charge, p.iSpin, p.parity, 0, 0, 0, 0, p.type, p.lepton, p.baryon,
               p.encoding, p.stable, p.lifetime, nullptr, p.shortLived, p.subType, -p.encoding);
}

}  // namespace

#define G4_DEFINE_PARTICLE(Class, Short, MAKE, ...)                    \
  Class* Class::Definition() {                                         \
    static Class* instance = nullptr;                                  \
    if (!instance) instance = MAKE<Class>(Props{__VA_ARGS__});         \
    return instance;                                                   \
  }                                                                    \
  Class* Class::Short##Definition() { return Definition(); }           \
  Class* Class::Short() { return Definition(); }

G4_DEFINE_PARTICLE(G4Electron, Electron, Make, "e-", electron_mass_c2, 0, -eplus, 1, 0, "lepton", 1, 0, 11, true, -1,
                   false, "e")
G4_DEFINE_PARTICLE(G4Positron, Positron, Make, "e+", electron_mass_c2, 0, +eplus, 1, 0, "lepton", -1, 0, -11, true,
                   -1, false, "e")
G4_DEFINE_PARTICLE(G4Gamma, Gamma, Make, "gamma", 0, 0, 0, 2, -1, "gamma", 0, 0, 22, true, -1, false, "photon")
G4_DEFINE_PARTICLE(G4OpticalPhoton, OpticalPhoton, Make, "opticalphoton", 0, 0, 0, 2, -1, "opticalphoton", 0, 0, -22,
                   true, -1, false, "photon")
G4_DEFINE_PARTICLE(G4Geantino, Geantino, Make, "geantino", 0, 0, 0, 0, 0, "geantino", 0, 0, 0, true, -1, false,
                   "geantino")
G4_DEFINE_PARTICLE(G4ChargedGeantino, ChargedGeantino, Make, "chargedgeantino", 0, 0, +eplus, 0, 0, "geantino", 0, 0,
                   0, true, -1, false, "geantino")
G4_DEFINE_PARTICLE(G4Proton, Proton, Make, "proton", proton_mass_c2, 0, +eplus, 1, +1, "baryon", 0, 1, 2212, true, -1,
                   false, "nucleon")
G4_DEFINE_PARTICLE(G4AntiProton, AntiProton, Make, "anti_proton", proton_mass_c2, 0, -eplus, 1, +1, "baryon", 0, -1,
                   -2212, true, -1, false, "nucleon")
G4_DEFINE_PARTICLE(G4Neutron, Neutron, Make, "neutron", neutron_mass_c2, 0, 0, 1, +1, "baryon", 0, 1, 2112, false,
                   878.4 * second, false, "nucleon")
G4_DEFINE_PARTICLE(G4NeutrinoE, NeutrinoE, Make, "nu_e", 0, 0, 0, 1, 0, "lepton", 1, 0, 12, true, -1, false, "e")
G4_DEFINE_PARTICLE(G4AntiNeutrinoE, AntiNeutrinoE, Make, "anti_nu_e", 0, 0, 0, 1, 0, "lepton", -1, 0, -12, true, -1,
                   false, "e")
G4_DEFINE_PARTICLE(G4NeutrinoMu, NeutrinoMu, Make, "nu_mu", 0, 0, 0, 1, 0, "lepton", 1, 0, 14, true, -1, false, "mu")
G4_DEFINE_PARTICLE(G4AntiNeutrinoMu, AntiNeutrinoMu, Make, "anti_nu_mu", 0, 0, 0, 1, 0, "lepton", -1, 0, -14, true,
                   -1, false, "mu")
G4_DEFINE_PARTICLE(G4NeutrinoTau, NeutrinoTau, Make, "nu_tau", 0, 0, 0, 1, 0, "lepton", 1, 0, 16, true, -1, false,
                   "tau")
G4_DEFINE_PARTICLE(G4AntiNeutrinoTau, AntiNeutrinoTau, Make, "anti_nu_tau", 0, 0, 0, 1, 0, "lepton", -1, 0, -16, true,
                   -1, false, "tau")
G4_DEFINE_PARTICLE(G4MuonMinus, MuonMinus, Make, "mu-", 105.6583755 * MeV, 0, -eplus, 1, 0, "lepton", 1, 0, 13, false,
                   2196.9811 * ns, false, "mu")
G4_DEFINE_PARTICLE(G4MuonPlus, MuonPlus, Make, "mu+", 105.6583755 * MeV, 0, +eplus, 1, 0, "lepton", -1, 0, -13, false,
                   2196.9811 * ns, false, "mu")
G4_DEFINE_PARTICLE(G4PionPlus, PionPlus, Make, "pi+", 139.57039 * MeV, 0, +eplus, 0, -1, "meson", 0, 0, 211, false,
                   26.033 * ns, false, "pi")
G4_DEFINE_PARTICLE(G4PionMinus, PionMinus, Make, "pi-", 139.57039 * MeV, 0, -eplus, 0, -1, "meson", 0, 0, -211, false,
                   26.033 * ns, false, "pi")
G4_DEFINE_PARTICLE(G4Deuteron, Deuteron, Make, "deuteron", 1875.613 * MeV, 0, +eplus, 2, +1, "nucleus", 0, 2,
                   1000010020, true, -1, false, "static")
G4_DEFINE_PARTICLE(G4Triton, Triton, Make, "triton", 2808.921 * MeV, 0, +eplus, 1, +1, "nucleus", 0, 3, 1000010030,
                   false, 12.32 * year / 0.693147, false, "static")
G4_DEFINE_PARTICLE(G4He3, He3, Make, "He3", 2808.391 * MeV, 0, +2 * eplus, 1, +1, "nucleus", 0, 3, 1000020030, true,
                   -1, false, "static")
G4_DEFINE_PARTICLE(G4Alpha, Alpha, Make, "alpha", 3727.379 * MeV, 0, +2 * eplus, 0, +1, "nucleus", 0, 4,
                   1000020040, true, -1, false, "static")
G4_DEFINE_PARTICLE(G4GenericIon, GenericIon, Make, "GenericIon", 0.9382723 * GeV, 0, +eplus, 1, +1, "nucleus", 0,
                   1, 0, true, -1, false, "generic")

// ------------------------------------------------------ family constructors

namespace {
void MakeAll(const std::vector<Props>& list) {
  for (const auto& p : list) Make<G4ParticleDefinition>(p);
}
}  // namespace

void G4BosonConstructor::ConstructParticle() {
  G4Geantino::Definition();
  G4ChargedGeantino::Definition();
  G4Gamma::Definition();
  G4OpticalPhoton::Definition();
}

void G4LeptonConstructor::ConstructParticle() {
  G4Electron::Definition();
  G4Positron::Definition();
  G4MuonMinus::Definition();
  G4MuonPlus::Definition();
  G4NeutrinoE::Definition();
  G4AntiNeutrinoE::Definition();
  G4NeutrinoMu::Definition();
  G4AntiNeutrinoMu::Definition();
  G4NeutrinoTau::Definition();
  G4AntiNeutrinoTau::Definition();
  MakeAll({{"tau-", 1776.86 * MeV, 0, -eplus, 1, 0, "lepton", 1, 0, 15, false, 290.3e-6 * ns, false, "tau"},
           {"tau+", 1776.86 * MeV, 0, +eplus, 1, 0, "lepton", -1, 0, -15, false, 290.3e-6 * ns, false, "tau"}});
}

void G4MesonConstructor::ConstructParticle() {
  G4PionPlus::Definition();
  G4PionMinus::Definition();
  MakeAll({{"pi0", 134.9768 * MeV, 0, 0, 0, -1, "meson", 0, 0, 111, false, 8.43e-8 * ns, false, "pi"},
           {"kaon+", 493.677 * MeV, 0, +eplus, 0, -1, "meson", 0, 0, 321, false, 12.38 * ns, false, "kaon"},
           {"kaon-", 493.677 * MeV, 0, -eplus, 0, -1, "meson", 0, 0, -321, false, 12.38 * ns, false, "kaon"},
           {"kaon0", 497.611 * MeV, 0, 0, 0, -1, "meson", 0, 0, 311, false, 0, false, "kaon"},
           {"anti_kaon0", 497.611 * MeV, 0, 0, 0, -1, "meson", 0, 0, -311, false, 0, false, "kaon"},
           {"kaon0L", 497.611 * MeV, 0, 0, 0, -1, "meson", 0, 0, 130, false, 51.16 * ns, false, "kaon"},
           {"kaon0S", 497.611 * MeV, 0, 0, 0, -1, "meson", 0, 0, 310, false, 0.08954 * ns, false, "kaon"},
           {"eta", 547.862 * MeV, 0, 0, 0, -1, "meson", 0, 0, 221, false, 5.0e-10 * ns, false, "eta"}});
}

void G4BaryonConstructor::ConstructParticle() {
  G4Proton::Definition();
  G4AntiProton::Definition();
  G4Neutron::Definition();
  MakeAll({{"anti_neutron", neutron_mass_c2, 0, 0, 1, +1, "baryon", 0, -1, -2112, false, 878.4 * second, false,
            "nucleon"},
           {"lambda", 1115.683 * MeV, 0, 0, 1, +1, "baryon", 0, 1, 3122, false, 0.2632 * ns, false, "lambda"},
           {"sigma+", 1189.37 * MeV, 0, +eplus, 1, +1, "baryon", 0, 1, 3222, false, 0.08018 * ns, false, "sigma"},
           {"sigma-", 1197.449 * MeV, 0, -eplus, 1, +1, "baryon", 0, 1, 3112, false, 0.1479 * ns, false, "sigma"},
           {"xi-", 1321.71 * MeV, 0, -eplus, 1, +1, "baryon", 0, 1, 3312, false, 0.1639 * ns, false, "xi"},
           {"omega-", 1672.45 * MeV, 0, -eplus, 3, +1, "baryon", 0, 1, 3334, false, 0.0821 * ns, false, "omega"}});
}

void G4IonConstructor::ConstructParticle() {
  G4Deuteron::Definition();
  G4Triton::Definition();
  G4He3::Definition();
  G4Alpha::Definition();
  G4GenericIon::Definition();
}

void G4ShortLivedConstructor::ConstructParticle() {
  MakeAll({{"delta++", 1232 * MeV, 117 * MeV, +2 * eplus, 3, +1, "baryon", 0, 1, 2224, false, 0, true, "delta"},
           {"delta+", 1232 * MeV, 117 * MeV, +eplus, 3, +1, "baryon", 0, 1, 2214, false, 0, true, "delta"},
           {"delta0", 1232 * MeV, 117 * MeV, 0, 3, +1, "baryon", 0, 1, 2114, false, 0, true, "delta"},
           {"delta-", 1232 * MeV, 117 * MeV, -eplus, 3, +1, "baryon", 0, 1, 1114, false, 0, true, "delta"},
           {"rho+", 775.11 * MeV, 149.1 * MeV, +eplus, 2, -1, "meson", 0, 0, 213, false, 0, true, "rho"},
           {"rho0", 775.26 * MeV, 147.8 * MeV, 0, 2, -1, "meson", 0, 0, 113, false, 0, true, "rho"},
           {"rho-", 775.11 * MeV, 149.1 * MeV, -eplus, 2, -1, "meson", 0, 0, -213, false, 0, true, "rho"},
           {"omega", 782.65 * MeV, 8.49 * MeV, 0, 2, -1, "meson", 0, 0, 223, false, 0, true, "omega"}});
}
