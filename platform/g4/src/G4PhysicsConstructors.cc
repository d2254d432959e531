// The toolkit's physics constructors and reference lists. Every
// electromagnetic constructor registers the same standard set of processes
// (they differ in the toolkit by models; here all map onto the one bundled
// model set); the hadronic ones register nothing.
#include "FTFP_BERT.hh"
#include "FTFP_BERT_HP.hh"
#include "G4BaryonConstructor.hh"
#include "G4BosonConstructor.hh"
#include "G4ComptonScattering.hh"
#include "G4EmLivermorePhysics.hh"
#include "G4EmLowEPPhysics.hh"
#include "G4EmPenelopePhysics.hh"
#include "G4EmStandardPhysics.hh"
#include "G4EmStandardPhysicsGS.hh"
#include "G4EmStandardPhysicsSS.hh"
#include "G4EmStandardPhysicsWVI.hh"
#include "G4EmStandardPhysics_option1.hh"
#include "G4EmStandardPhysics_option2.hh"
#include "G4EmStandardPhysics_option3.hh"
#include "G4EmStandardPhysics_option4.hh"
#include "G4GammaConversion.hh"
#include "G4HadronElasticPhysics.hh"
#include "G4IonConstructor.hh"
#include "G4LeptonConstructor.hh"
#include "G4MesonConstructor.hh"
#include "G4MuBremsstrahlung.hh"
#include "G4MuIonisation.hh"
#include "G4MuMultipleScattering.hh"
#include "G4MuPairProduction.hh"
#include "G4NuclearStopping.hh"
#include "G4PhotoElectricEffect.hh"
#include "G4PhysicsListHelper.hh"
#include "G4ShortLivedConstructor.hh"
#include "G4SystemOfUnits.hh"
#include "G4eBremsstrahlung.hh"
#include "G4eIonisation.hh"
#include "G4eMultipleScattering.hh"
#include "G4eplusAnnihilation.hh"
#include "G4hBremsstrahlung.hh"
#include "G4hIonisation.hh"
#include "G4hMultipleScattering.hh"
#include "G4hPairProduction.hh"
#include "G4ionIonisation.hh"
#include "ModelSet.hh"

namespace {

// RegisterPhysics and ReplacePhysics of the modular list compare these codes: a positive type that
// is already held blocks a second constructor of that type. The two values must stay different, or
// the second registration in BuildReferenceList would be refused.
constexpr G4int kElectromagneticType = 2;
constexpr G4int kHadronElasticType = 3;

// Run by every constructor here, so a list that holds both an electromagnetic and the elastic one
// goes through it twice and the particle constructors must bear repeated calls. It has to run
// before ConstructStandardSet, which only sees particles already in the table.
void ConstructAllParticles() {
  G4BosonConstructor::ConstructParticle();
  G4LeptonConstructor::ConstructParticle();
  G4MesonConstructor::ConstructParticle();
  G4BaryonConstructor::ConstructParticle();
  G4IonConstructor::ConstructParticle();
  G4ShortLivedConstructor::ConstructParticle();
}

// The standard electromagnetic set, by particle name.
void ConstructStandardSet(G4ParticleTable::G4PTblDicIterator* it) {
  G4PhysicsListHelper* ph = G4PhysicsListHelper::GetPhysicsListHelper();
  // The iterator comes from the particle table and may still stand where an earlier walk ended.
  // Without the rewind the loop could skip particles or visit none.
  it->reset();
  while ((*it)()) {
    G4ParticleDefinition* p = it->value();
    const G4String& name = p->GetParticleName();
    if (name == "gamma") {
      // A new process object is made for each particle. No ordering is given here, because the
      // helper looks it up from the type and sub-type of the process.
      ph->RegisterProcess(new G4PhotoElectricEffect, p);
      ph->RegisterProcess(new G4ComptonScattering, p);
      ph->RegisterProcess(new G4GammaConversion, p);
    } else if (name == "e-" || name == "e+") {
      ph->RegisterProcess(new G4eMultipleScattering, p);
      ph->RegisterProcess(new G4eIonisation, p);
      ph->RegisterProcess(new G4eBremsstrahlung, p);
      // Annihilation is the one difference between the two signs; its row in the helper's table
      // also has an at-rest slot, so a stopped positron is covered.
      if (name == "e+") ph->RegisterProcess(new G4eplusAnnihilation, p);
    } else if (name == "mu+" || name == "mu-") {
      ph->RegisterProcess(new G4MuMultipleScattering, p);
      ph->RegisterProcess(new G4MuIonisation, p);
      ph->RegisterProcess(new G4MuBremsstrahlung, p);
      ph->RegisterProcess(new G4MuPairProduction, p);
    } else if (name == "pi+" || name == "pi-" || name == "kaon+" || name == "kaon-" || name == "proton" ||
               name == "anti_proton") {
      // Only these named hadrons get bremsstrahlung and pair production. Other charged hadrons
      // fall through to the last branch.
      ph->RegisterProcess(new G4hMultipleScattering, p);
      ph->RegisterProcess(new G4hIonisation, p);
      ph->RegisterProcess(new G4hBremsstrahlung, p);
      ph->RegisterProcess(new G4hPairProduction, p);
    } else if (name == "alpha" || name == "He3") {
      ph->RegisterProcess(new G4hMultipleScattering("ionmsc"), p);
      ph->RegisterProcess(new G4ionIonisation, p);
      ph->RegisterProcess(new G4NuclearStopping, p);
    } else if (name == "GenericIon") {
      ph->RegisterProcess(new G4hMultipleScattering("ionmsc"), p);
      ph->RegisterProcess(new G4ionIonisation, p);
    } else if (p->GetPDGCharge() != 0.0 && !p->IsShortLived() && p->GetPDGMass() > MeV && name != "chargedgeantino") {
      // Reached by charged particles that no name above has matched. A deuteron, with charge +1
      // and a mass of about 1876 MeV, ends here, while a neutron fails the charge test and gets no
      // process at all.
      ph->RegisterProcess(new G4hMultipleScattering, p);
      ph->RegisterProcess(new G4hIonisation, p);
    }
  }
}

}  // namespace

// Params is a whole parenthesised parameter list, so its commas do not split the macro arguments,
// and its names are in scope where VerboseArg and NameExpr expand. The log receives the class
// name, not the physics name: G4EmStandardPhysics_option1 is logged as such but is called
// G4EmStandard_opt1 by default.
#define TD_G4_EM_CONSTRUCTOR(Class, Params, VerboseArg, NameExpr)               \
  Class::Class Params : G4VPhysicsConstructor(NameExpr, kElectromagneticType) { \
    SetVerboseLevel(VerboseArg);                                                \
    g4standin::LogBundled(#Class);                                              \
  }                                                                             \
  Class::~Class() = default;                                                    \
  void Class::ConstructParticle() { ConstructAllParticles(); }                  \
  void Class::ConstructProcess() { ConstructStandardSet(GetParticleIterator()); }

// Relies on a constructor parameter called name at the place of use. Constructors that take only
// the verbosity must therefore pass a G4String directly.
#define TD_G4_NAMED(DefaultName) (name.empty() ? G4String(DefaultName) : name)

// All classes generated below share type 2, so a modular list takes only the first one registered.
// To go from this one to option4, for instance, use ReplacePhysics; RegisterPhysics would warn and
// keep the old one.
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysics, (G4int ver, const G4String& name), ver, TD_G4_NAMED("G4EmStandard"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysics_option1, (G4int ver, const G4String& name), ver,
                     TD_G4_NAMED("G4EmStandard_opt1"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysics_option2, (G4int ver, const G4String& name), ver,
                     TD_G4_NAMED("G4EmStandard_opt2"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysics_option3, (G4int ver, const G4String& name), ver,
                     TD_G4_NAMED("G4EmStandard_opt3"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysics_option4, (G4int ver, const G4String& name), ver,
                     TD_G4_NAMED("G4EmStandard_opt4"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysicsGS, (G4int ver, const G4String& name), ver, TD_G4_NAMED("G4EmStandardGS"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysicsSS, (G4int ver), ver, G4String("G4EmStandardSS"))
TD_G4_EM_CONSTRUCTOR(G4EmStandardPhysicsWVI, (G4int ver), ver, G4String("G4EmStandardWVI"))
TD_G4_EM_CONSTRUCTOR(G4EmPenelopePhysics, (G4int ver, const G4String& name), ver, TD_G4_NAMED("G4EmPenelope"))
TD_G4_EM_CONSTRUCTOR(G4EmLowEPPhysics, (G4int ver, const G4String& name), ver, TD_G4_NAMED("G4EmLowEP"))
TD_G4_EM_CONSTRUCTOR(G4EmLivermorePhysics, (G4int ver, const G4String& name), ver, TD_G4_NAMED("G4EmLivermore"))

G4HadronElasticPhysics::G4HadronElasticPhysics(G4int ver, const G4String& nam)
    : G4VPhysicsConstructor(nam, kHadronElasticType) {
  SetVerboseLevel(ver);
  g4standin::LogBundled("G4HadronElasticPhysics");
}
G4HadronElasticPhysics::~G4HadronElasticPhysics() = default;
void G4HadronElasticPhysics::ConstructParticle() { ConstructAllParticles(); }
// Adds no process, yet the constructor still fills the type 3 place in a modular list.
void G4HadronElasticPhysics::ConstructProcess() {
  g4standin::LogOnce("bundled simplified physics: no hadronic interactions");
}

namespace {
// Has to run in the PreInit state, since RegisterPhysics refuses constructors in any other and the
// list would stay empty.
void BuildReferenceList(G4VModularPhysicsList& list, G4int ver, const char* name) {
  g4standin::LogBundled(name);
  g4standin::LogOnce("bundled simplified physics: no hadronic interactions");
  g4standin::LogOnce("bundled simplified physics: no decays");
  // This reaches only constructors already in the list, and there are none yet, so ver is also
  // handed to each constructor below.
  list.SetVerboseLevel(ver);
  list.SetDefaultCutValue(0.7 * mm);
  // The list keeps the pointers and deletes them in its destructor. Types 2 and 3 differ, so
  // neither registration blocks the other.
  list.RegisterPhysics(new G4EmStandardPhysics(ver));
  list.RegisterPhysics(new G4HadronElasticPhysics(ver));
}
}  // namespace

// Both reference lists get the same contents and differ only in the name that is logged.
FTFP_BERT::FTFP_BERT(G4int ver) { BuildReferenceList(*this, ver, "FTFP_BERT"); }
FTFP_BERT::~FTFP_BERT() = default;
FTFP_BERT_HP::FTFP_BERT_HP(G4int ver) { BuildReferenceList(*this, ver, "FTFP_BERT_HP"); }
FTFP_BERT_HP::~FTFP_BERT_HP() = default;
