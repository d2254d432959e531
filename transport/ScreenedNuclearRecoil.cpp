#include "transport/ScreenedNuclearRecoil.h"

#include <cfloat>
#include <cmath>

#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4ParticleChange.hh"
#include "G4ParticleDefinition.hh"
#include "G4Proton.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "transport/NielPartition.h"
#include "transport/NielTables.h"
#include "transport/RunNotes.h"
#include "transport/ScreenedCoulombCrossSection.h"

namespace {

constexpr G4double kAmuC2 = 931.494028;  // MeV
constexpr G4int kCoulombScatteringSubType = 1;

bool IsMuon(const G4String& n) { return n == "muon" || n == "mu+" || n == "mu-"; }

}  // namespace

G4ScreenedNuclearRecoil::G4ScreenedNuclearRecoil(const G4String& processName, const G4String& key,
                                                 G4bool recoils, G4double recoilCut, G4double physicsCut)
    : G4VDiscreteProcess(processName, fElectromagnetic),
      lowEnergyLimit(physicsCut),
      screeningKey(key),
      generateRecoils(recoils),
      recoilCutoff(recoilCut),
      physicsCutoff(physicsCut),
      NIELPartitionFunction(std::make_unique<G4LindhardRobinsonPartition>()) {
  if (!NielTables::kDataFilled) NielTables::AssignData();
  collisionStages.push_back(std::make_unique<G4ScreenedCoulombClassicalKinematics>());
  collisionStages.push_back(std::make_unique<G4SingleScatter>());
  SetProcessSubType(kCoulombScatteringSubType);
}

G4ScreenedNuclearRecoil::~G4ScreenedNuclearRecoil() { ResetTables(); }

void G4ScreenedNuclearRecoil::ResetTables() {
  for (auto& [z1, handler] : crossSectionHandlers) delete handler;
  crossSectionHandlers.clear();
}

void G4ScreenedNuclearRecoil::SetNIELPartitionFunction(G4VNIELPartition* partition) {
  NIELPartitionFunction.reset(partition);
}

G4bool G4ScreenedNuclearRecoil::IsApplicable(const G4ParticleDefinition& p) {
  const G4String& name = p.GetParticleName();
  const G4String& type = p.GetParticleType();
  return name == "e-" || type == "proton" || name == "neutron" || name == "photon" || name == "gamma" ||
         IsMuon(name) || name == "pion" || name == "pi+" || name == "pi-" || &p == G4Proton::Proton() ||
         type == "nucleus" || type == "static_nucleus";
}

void G4ScreenedNuclearRecoil::BuildPhysicsTable(const G4ParticleDefinition& p) {
  const G4String& name = p.GetParticleName();
  if (name == "GenericIon" || name == "proton" || name == "deuteron" || name == "triton" || name == "alpha" ||
      name == "He3")
    G4cout << G4endl << GetProcessName() << ":   for  " << name << "    SubType= " << GetProcessSubType()
           << "    maxEnergy(MeV)= " << processMaxEnergy << G4endl;
}

void G4ScreenedNuclearRecoil::StartTracking(G4Track* track) {
  G4VDiscreteProcess::StartTracking(track);
  cachedTrack = 0;
  cachedMeanFreePath = 0;
}

G4double G4ScreenedNuclearRecoil::GetMeanFreePath(const G4Track& track, G4double, G4ForceCondition* condition) {
  if (cachedTrack != 0 && cachedTrack == track.GetTrackID()) return cachedMeanFreePath;
  const G4DynamicParticle* particle = track.GetDynamicParticle();
  const G4ParticleDefinition* def = particle->GetDefinition();
  const G4String& name = def->GetParticleName();
  const G4double energy = particle->GetKineticEnergy();
  if (IsMuon(name) || name == "e-") return energy * energy * 7.91174e14 * 1e-12;
  *condition = NotForced;
  const bool gamma = name == "gamma";
  G4double a1 = 1.007, z = 1;
  if (!gamma && def->GetPDGCharge() / eplus > 0) {
    a1 = def->GetPDGMass() / kAmuC2;
    z = def->GetPDGCharge() / eplus;
  }
  if (energy < lowEnergyLimit || (!gamma && energy < recoilCutoff * a1)) {
    *condition = Forced;
    return 1 * nm;
  }
  if (energy > processMaxEnergy * a1) return DBL_MAX;
  G4double lookup = highEnergyLimit * a1;
  if (!gamma) lookup = std::min(lookup, energy);
  const auto z1 = static_cast<G4int>(z + 0.5);
  G4ScreenedCoulombCrossSection*& handler = crossSectionHandlers[z1];
  if (!handler) {
    handler = GetNewCrossSectionHandler();
    handler->LoadData(screeningKey, z1, a1, physicsCutoff);
    handler->BuildMFPTables();
  }
  const G4Material* material = track.GetStep() && track.GetStep()->GetPreStepPoint()->GetMaterial()
                                   ? track.GetStep()->GetPreStepPoint()->GetMaterial()
                                   : track.GetMaterial();
  const c2_const_ptr<G4double>& mfp = (*handler)[static_cast<G4int>(material->GetIndex())];
  const c2_function<G4double>& f = mfp.get();
  const G4double e = std::clamp(lookup, f.xmin(), f.xmax());
  cachedTrack = track.GetTrackID();
  cachedMeanFreePath = f(e) * MFPScale;
  return cachedMeanFreePath;
}

G4bool G4ScreenedNuclearRecoil::CheckNuclearCollision(G4double A, G4double a1, G4double apsis) {
  return avoidReactions && apsis < (1.1 * (std::cbrt(A) + std::cbrt(a1)) + 1.4) * fermi;
}

G4ScreenedCoulombCrossSection* G4ScreenedNuclearRecoil::GetNewCrossSectionHandler() {
  G4ScreenedCoulombCrossSection* h = externalCrossSectionConstructor ? externalCrossSectionConstructor->create()
                                                                     : new G4NativeScreenedCoulombCrossSection;
  h->SetVerbosity(verboseLevel);
  return h;
}

void G4ScreenedNuclearRecoil::DepositEnergy(G4int z1, G4double a1, const G4Material* material, G4double energy) {
  if (!NIELPartitionFunction) {
    IonizingLoss += energy;
    return;
  }
  const G4double p = NIELPartitionFunction->PartitionNIEL(z1, a1, material, energy);
  IonizingLoss += (1 - p) * energy;
  NIEL += p * energy;
}

G4VParticleChange* G4ScreenedNuclearRecoil::PostStepDoIt(const G4Track& track, const G4Step& step) {
  aParticleChange.Initialize(track);
  const G4DynamicParticle* particle = track.GetDynamicParticle();
  const G4ParticleDefinition* def = particle->GetDefinition();
  const G4String& name = def->GetParticleName();
  const G4double energy = particle->GetKineticEnergy();
  const G4StepPoint* pre = step.GetPreStepPoint();
  const G4Material* material = pre->GetMaterial();

  if (name == "e-" || name == "gamma" || name == "neutron" || kIonizingSwitch) {
    const G4double length = step.GetStepLength() / cm;
    // keV cm^2/g times g/cm^3 times cm, in MeV; taken from the kinetic
    // energy so that the step conserves it.
    const G4double density = material ? material->GetDensity() / (g / cm3) : 0.0;
    const G4double deposit = length > 0 ? NielTables::dEValue(name, energy) * density * length / 1000.0 : 0.0;
    if (deposit > 0) aParticleChange.ProposeEnergy(std::max(0.0, energy - deposit));
    aParticleChange.ProposeLocalEnergyDeposit(deposit);
    aParticleChange.ProposeNonIonizingEnergyDeposit(deposit);
    return G4VDiscreteProcess::PostStepDoIt(track, step);
  }

  validCollision = true;
  IonizingLoss = NIEL = 0;
  const G4double a1 = def->GetPDGMass() / kAmuC2;
  const auto z1 = static_cast<G4int>(def->GetPDGCharge() / eplus + 0.5);
  const G4MaterialCutsCouple* couple = pre->GetMaterialCutsCouple();
  collisionRecord = G4ScreenedCollisionRecord{};
  collisionRecord.targetMaterial = material;
  collisionRecord.amu1 = a1;

  const auto found = crossSectionHandlers.find(z1);
  if (energy < recoilCutoff * a1) {
    DepositEnergy(z1, a1, material, energy);
    aParticleChange.ProposeEnergy(0.0);
    validCollision = false;
  } else if (found == crossSectionHandlers.end() || !found->second) {
    // A projectile class without tables (a neutral one): no collision.
    validCollision = false;
  } else {
    const G4double n = material->GetTotNbOfAtomsPerVolume();
    const G4double lattice = 0.5 / std::cbrt(n);
    const G4double s = 1.0 / (CLHEP::pi * n * GetCurrentInteractionLength());
    const G4double u = G4UniformRand();
    G4double P = lattice * lattice > s ? std::sqrt(-std::log(u) * s) : std::sqrt(u) * lattice;
    if (hardeningFraction != 0 && hardeningFraction > G4UniformRand()) P /= std::sqrt(hardeningFactor);
    if (P * P > s) {
      validCollision = false;
    } else {
      G4ScreenedCoulombCrossSection* handler = found->second;
      G4ParticleDefinition* target = handler->SelectRandomUnweightedTarget(couple);
      collisionRecord.crossSection = handler;
      collisionRecord.recoilIon = target;
      collisionRecord.impactParameter = P;
      collisionRecord.amu2 = target->GetPDGMass() / kAmuC2;
    }
  }
  try {
    for (const auto& stage : collisionStages) stage->DoCollisionStep(this, track, step);
  } catch (const c2_exception& e) {
    // An apsis that cannot be bracketed: this collision does not happen.
    if (std::string(e.what()) != "Failed root find") throw;
    kTransportRunNotes.FailedRootFind();
    aParticleChange.Initialize(track);
    validCollision = false;
    IonizingLoss = NIEL = 0;
  }
  if (registerDepositedEnergy) {
    aParticleChange.ProposeLocalEnergyDeposit(IonizingLoss + NIEL);
    aParticleChange.ProposeNonIonizingEnergyDeposit(NIEL);
  }
  return G4VDiscreteProcess::PostStepDoIt(track, step);
}
