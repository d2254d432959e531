// The electromagnetic process and model classes, all carried out by the
// bundled simplified model set (ModelSet.hh, StoppingModel.hh).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "CrossSectionTable.hh"
#include "G4ComptonScattering.hh"
#include "G4CoulombScattering.hh"
#include "G4DynamicParticle.hh"
#include "G4Electron.hh"
#include "G4EmParameters.hh"
#include "G4EmProcessSubType.hh"
#include "G4Gamma.hh"
#include "G4GammaConversion.hh"
#include "G4IonCoulombScatteringModel.hh"
#include "G4IonParametrisedLossModel.hh"
#include "G4KleinNishinaModel.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4MuBremsstrahlung.hh"
#include "G4MuIonisation.hh"
#include "G4MuMultipleScattering.hh"
#include "G4MuPairProduction.hh"
#include "G4NuclearStopping.hh"
#include "G4PhotoElectricEffect.hh"
#include "G4PhysicalConstants.hh"
#include "G4Positron.hh"
#include "G4ProcessManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4eBremsstrahlung.hh"
#include "G4eCoulombScatteringModel.hh"
#include "G4eIonisation.hh"
#include "G4eMultipleScattering.hh"
#include "G4eSingleCoulombScatteringModel.hh"
#include "G4eplusAnnihilation.hh"
#include "G4hBremsstrahlung.hh"
#include "G4hCoulombScatteringModel.hh"
#include "G4hIonisation.hh"
#include "G4hMultipleScattering.hh"
#include "G4hPairProduction.hh"
#include "G4ionIonisation.hh"
#include "LossTable.hh"
#include "ModelSet.hh"
#include "Randomize.hh"

namespace g4standin {

// The loss tables of one particle type, by material index.
struct LossTableSet {
  bool electron = false;
  bool positron = false;
  bool radiative = false;
  HeavyParticle heavy{proton_mass_c2, 1.0, EffectiveCharge::kBare};
  std::vector<std::unique_ptr<LossTable>> byMaterial;

  const LossTable* Get(const G4Material* m) {
    const std::size_t i = m->GetIndex();
    if (i < byMaterial.size() && byMaterial[i]) return byMaterial[i].get();
    if (i >= byMaterial.size()) byMaterial.resize(i + 1);
    const MaterialModel& model = ModelOf(m);
    LossTable::Function total, rad;
    if (electron) {
      const bool pos = positron, withRad = radiative;
      total = [&model, pos, withRad](double e) {
        return model.ElectronCollision(e, pos) + (withRad ? model.ElectronRadiative(e) : 0.0);
      };
      if (withRad) rad = [&model](double e) { return model.ElectronRadiative(e); };
    } else {
      const HeavyParticle p = heavy;
      total = [&model, p](double e) { return model.Heavy(e, p); };
    }
    byMaterial[i] = std::make_unique<LossTable>(TableMinEnergy(), TableMaxEnergy(), kTablePointsPerDecade, total, rad);
    return byMaterial[i].get();
  }
};

}  // namespace g4standin

using g4standin::LogBundled;
using g4standin::LogOnce;
using g4standin::ModelOf;

namespace {

bool IsElectronOrPositron(const G4ParticleDefinition& p) {
  return &p == G4Electron::Electron() || &p == G4Positron::Positron();
}

bool IsLongLivedCharged(const G4ParticleDefinition& p) { return p.GetPDGCharge() != 0.0 && !p.IsShortLived(); }

// A unit vector deflected from dir by two independent Gaussian projected
// angles of the given width (Marsaglia's polar method).
G4ThreeVector Deflect(const G4ThreeVector& dir, G4double width) {
  G4double u, v, s;
  do {
    u = 2.0 * G4UniformRand() - 1.0;
    v = 2.0 * G4UniformRand() - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  // (u, v) / sqrt(s) is uniform on the circle; the radius is Rayleigh.
  const G4double norm = std::sqrt(s);
  const G4double theta = std::min(width * std::sqrt(-2.0 * std::log(s)), pi);
  G4double sint, cost;
  if (theta < 2.0) {
    // Nearly every step deflects by less than two radians, where Taylor
    // series of the half angle (to 1e-14, by Estrin's scheme) and the double-
    // angle formulas cost a fraction of the library's sincos.
    const G4double h = 0.5 * theta, t2 = h * h, t4 = t2 * t2, t8 = t4 * t4;
    constexpr G4double s1 = -1.0 / 6, s2 = 1.0 / 120, s3 = -1.0 / 5040, s4 = 1.0 / 362880, s5 = -1.0 / 39916800,
                       s6 = 1.0 / 6227020800, s7 = -1.0 / 1307674368000;
    constexpr G4double c1 = -1.0 / 2, c2 = 1.0 / 24, c3 = -1.0 / 720, c4 = 1.0 / 40320, c5 = -1.0 / 3628800,
                       c6 = 1.0 / 479001600, c7 = -1.0 / 87178291200, c8 = 1.0 / 20922789888000;
    const G4double sh = h * ((1.0 + s1 * t2) + t4 * (s2 + s3 * t2) + t8 * ((s4 + s5 * t2) + t4 * (s6 + s7 * t2)));
    const G4double ch = (1.0 + c1 * t2) + t4 * (c2 + c3 * t2) + t8 * ((c4 + c5 * t2) + t4 * (c6 + c7 * t2) + t8 * c8);
    sint = 2.0 * sh * ch;
    cost = 1.0 - 2.0 * sh * sh;
  } else {
    sint = std::sin(theta);
    cost = std::cos(theta);
  }
  const G4double f = sint / norm;
  G4ThreeVector local(f * u, f * v, cost);
  return local.rotateUz(dir);
}

G4double HighlandOfStep(const G4StepPoint* pre, const G4Material* m, G4double length) {
  const G4double e = pre->GetKineticEnergy();
  const G4double mass = pre->GetMass();
  const G4double p = std::sqrt(e * (e + 2.0 * mass));
  const G4double beta = p / (e + mass);
  return ModelOf(m).HighlandWidth(length, beta * p, beta, pre->GetCharge() / eplus);
}

G4ThreeVector IsotropicDirection() {
  const G4double cost = 2.0 * G4UniformRand() - 1.0;
  const G4double sint = std::sqrt(std::max(0.0, 1.0 - cost * cost));
  const G4double phi = twopi * G4UniformRand();
  return {sint * std::cos(phi), sint * std::sin(phi), cost};
}

}  // namespace

// --------------------------------------------------------------- models

G4VEmModel::G4VEmModel(const G4String& nam) : name(nam) { LogBundled(nam); }
G4VEmModel::~G4VEmModel() = default;

G4KleinNishinaModel::G4KleinNishinaModel(const G4String& nam) : G4VEmModel(nam) {}
G4eCoulombScatteringModel::G4eCoulombScatteringModel(G4bool) : G4VEmModel("eCoulombScattering") {}
G4eSingleCoulombScatteringModel::G4eSingleCoulombScatteringModel(const G4String& nam) : G4VEmModel(nam) {}
G4hCoulombScatteringModel::G4hCoulombScatteringModel(G4bool) : G4VEmModel("hCoulombScattering") {}
G4IonCoulombScatteringModel::G4IonCoulombScatteringModel(const G4String& nam) : G4VEmModel(nam) {}
G4IonParametrisedLossModel::G4IonParametrisedLossModel(const G4ParticleDefinition* particle, const G4String& name)
    : G4VEmModel(name) {
  SetParticle(particle);
}

// ------------------------------------------------------- discrete base

G4VEmProcess::G4VEmProcess(const G4String& name, G4ProcessType type) : G4VDiscreteProcess(name, type) {
  pParticleChange = &fParticleChange;
  LogBundled(name);
}

G4VEmProcess::~G4VEmProcess() = default;

G4bool G4VEmProcess::IsApplicable(const G4ParticleDefinition&) { return true; }

void G4VEmProcess::SetEmModel(G4VEmModel* model, G4int index) {
  if (index < 0 || !model) return;
  if (static_cast<std::size_t>(index) >= models.size()) models.resize(index + 1);
  models[index].reset(model);
}

G4VEmModel* G4VEmProcess::EmModel(std::size_t index) const {
  return index < models.size() ? models[index].get() : nullptr;
}

void G4VEmProcess::AddEmModel(G4int, G4VEmModel* model, const G4Region*) {
  if (model) models.emplace_back(model);
}

void G4VEmProcess::PreparePhysicsTable(const G4ParticleDefinition& p) {
  if (!currentParticle) currentParticle = &p;
}

void G4VEmProcess::BuildPhysicsTable(const G4ParticleDefinition&) {
  if (!HasCrossSection()) return;
  for (const G4Material* m : g4standin::MaterialsInUse()) {
    const std::size_t i = m->GetIndex();
    if (i >= tables.size()) tables.resize(i + 1);
    if (tables[i]) continue;
    tables[i] = std::make_unique<g4standin::CrossSectionTable>(
        g4standin::TableMinEnergy(), g4standin::TableMaxEnergy(), g4standin::kTablePointsPerDecade,
        [this, m](double e) { return ComputeCrossSectionPerVolume(e, m); });
  }
}

G4double G4VEmProcess::CrossSectionPerVolume(G4double kineticEnergy, const G4Material* material) const {
  return HasCrossSection() ? ComputeCrossSectionPerVolume(kineticEnergy, material) : 0.0;
}

G4double G4VEmProcess::GetMeanFreePath(const G4Track& track, G4double, G4ForceCondition* condition) {
  *condition = NotForced;
  if (!HasCrossSection()) return DBL_MAX;
  const G4Material* m = track.GetMaterial();
  if (!m) return DBL_MAX;
  const std::size_t i = m->GetIndex();
  if (i >= tables.size() || !tables[i]) BuildPhysicsTable(*track.GetDefinition());
  G4double sigma;
  if (i < tables.size() && tables[i])
    sigma = (*tables[i])(track.GetKineticEnergy());
  else
    sigma = ComputeCrossSectionPerVolume(track.GetKineticEnergy(), m);  // a material in no volume
  return sigma > 0.0 ? 1.0 / sigma : DBL_MAX;
}

G4VParticleChange* G4VEmProcess::PostStepDoIt(const G4Track& track, const G4Step& step) {
  fParticleChange.InitializeForPostStep(track);
  return G4VDiscreteProcess::PostStepDoIt(track, step);
}

// ------------------------------------------------------------- photons

namespace {
// An electron of the given energy starting along dir, or a local deposit
// when it is below the tables.
void EmitElectron(G4ParticleChangeForGamma& change, const G4ThreeVector& dir, G4double energy) {
  if (energy <= 0.0) return;
  if (energy < g4standin::TableMinEnergy()) {
    change.ProposeLocalEnergyDeposit(change.GetLocalEnergyDeposit() + energy);
    return;
  }
  change.AddSecondary(new G4DynamicParticle(G4Electron::Electron(), dir, energy));
}

void Absorb(G4ParticleChangeForGamma& change) {
  change.SetProposedKineticEnergy(0.0);
  change.ProposeTrackStatus(fStopAndKill);
}
}  // namespace

G4PhotoElectricEffect::G4PhotoElectricEffect(const G4String& processName, G4ProcessType type)
    : G4VEmProcess(processName, type) {
  SetProcessSubType(fPhotoElectricEffect);
}
G4bool G4PhotoElectricEffect::IsApplicable(const G4ParticleDefinition& p) { return &p == G4Gamma::Gamma(); }
G4double G4PhotoElectricEffect::ComputeCrossSectionPerVolume(G4double e, const G4Material* m) const {
  return ModelOf(m).Photoelectric(e);
}
G4VParticleChange* G4PhotoElectricEffect::PostStepDoIt(const G4Track& track, const G4Step& step) {
  G4VEmProcess::PostStepDoIt(track, step);
  EmitElectron(fParticleChange, track.GetMomentumDirection(), track.GetKineticEnergy());
  Absorb(fParticleChange);
  return &fParticleChange;
}

G4ComptonScattering::G4ComptonScattering(const G4String& processName, G4ProcessType type)
    : G4VEmProcess(processName, type) {
  SetProcessSubType(fComptonScattering);
}
G4bool G4ComptonScattering::IsApplicable(const G4ParticleDefinition& p) { return &p == G4Gamma::Gamma(); }
G4double G4ComptonScattering::ComputeCrossSectionPerVolume(G4double e, const G4Material* m) const {
  return ModelOf(m).Compton(e);
}
G4VParticleChange* G4ComptonScattering::PostStepDoIt(const G4Track& track, const G4Step& step) {
  G4VEmProcess::PostStepDoIt(track, step);
  const G4double e = track.GetKineticEnergy();
  const G4double scattered = e * g4standin::SampleComptonFraction(e);
  g4standin::AddEscapedEnergy(scattered);
  EmitElectron(fParticleChange, track.GetMomentumDirection(), e - scattered);
  Absorb(fParticleChange);
  return &fParticleChange;
}

G4GammaConversion::G4GammaConversion(const G4String& processName, G4ProcessType type)
    : G4VEmProcess(processName, type) {
  SetProcessSubType(fGammaConversion);
}
G4bool G4GammaConversion::IsApplicable(const G4ParticleDefinition& p) { return &p == G4Gamma::Gamma(); }
G4double G4GammaConversion::ComputeCrossSectionPerVolume(G4double e, const G4Material* m) const {
  return ModelOf(m).PairProduction(e);
}
G4VParticleChange* G4GammaConversion::PostStepDoIt(const G4Track& track, const G4Step& step) {
  G4VEmProcess::PostStepDoIt(track, step);
  const G4double kinetic = track.GetKineticEnergy() - 2.0 * electron_mass_c2;
  if (kinetic <= 0.0) return &fParticleChange;
  const G4double share = G4UniformRand();
  const G4ThreeVector& dir = track.GetMomentumDirection();
  EmitElectron(fParticleChange, dir, kinetic * share);
  // The positron is always followed: it annihilates at rest.
  fParticleChange.AddSecondary(new G4DynamicParticle(G4Positron::Positron(), dir, kinetic * (1.0 - share)));
  Absorb(fParticleChange);
  return &fParticleChange;
}

G4eplusAnnihilation::G4eplusAnnihilation(const G4String& name) : G4VEmProcess(name, fElectromagnetic) {
  SetProcessSubType(fAnnihilation);
  enableAtRestDoIt = true;
}
G4bool G4eplusAnnihilation::IsApplicable(const G4ParticleDefinition& p) { return &p == G4Positron::Positron(); }
G4double G4eplusAnnihilation::AtRestGetPhysicalInteractionLength(const G4Track&, G4ForceCondition* condition) {
  *condition = NotForced;
  return 0.0;
}
G4VParticleChange* G4eplusAnnihilation::AtRestDoIt(const G4Track& track, const G4Step&) {
  fParticleChange.InitializeForPostStep(track);
  const G4ThreeVector dir = IsotropicDirection();
  fParticleChange.SetNumberOfSecondaries(2);
  fParticleChange.AddSecondary(new G4DynamicParticle(G4Gamma::Gamma(), dir, electron_mass_c2));
  fParticleChange.AddSecondary(new G4DynamicParticle(G4Gamma::Gamma(), -dir, electron_mass_c2));
  fParticleChange.ProposeLocalEnergyDeposit(track.GetKineticEnergy());
  Absorb(fParticleChange);
  return &fParticleChange;
}

G4CoulombScattering::G4CoulombScattering(const G4String& name) : G4VEmProcess(name, fElectromagnetic) {
  SetProcessSubType(fCoulombScattering);
}
G4bool G4CoulombScattering::IsApplicable(const G4ParticleDefinition& p) {
  return p.GetPDGCharge() != 0.0 && p.GetPDGMass() > 0.0;
}
G4double G4CoulombScattering::GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) {
  *condition = Forced;
  return DBL_MAX;
}
G4VParticleChange* G4CoulombScattering::PostStepDoIt(const G4Track& track, const G4Step& step) {
  fParticleChange.InitializeForPostStep(track);
  const G4Material* m = step.GetPreStepPoint()->GetMaterial();
  if (!g4standin::MultipleScatteringOn() || !m || step.GetStepLength() <= 0.0) return &fParticleChange;
  const G4double width = HighlandOfStep(step.GetPreStepPoint(), m, step.GetStepLength());
  if (width > 0.0) fParticleChange.ProposeMomentumDirection(Deflect(track.GetMomentumDirection(), width));
  return &fParticleChange;
}

G4NuclearStopping::G4NuclearStopping(const G4String& processName) : G4VEmProcess(processName, fElectromagnetic) {
  SetProcessSubType(fNuclearStopping);
}
G4bool G4NuclearStopping::IsApplicable(const G4ParticleDefinition& p) { return p.GetPDGCharge() != 0.0; }
G4double G4NuclearStopping::AlongStepGetPhysicalInteractionLength(const G4Track&, G4double, G4double, G4double&,
                                                                  G4GPILSelection* selection) {
  *selection = NotCandidateForSelection;
  return DBL_MAX;
}
G4VParticleChange* G4NuclearStopping::AlongStepDoIt(const G4Track& track, const G4Step&) {
  fLossChange.InitializeForAlongStep(track);
  return &fLossChange;
}

// ---------------------------------------------------------- energy loss

G4VEnergyLossProcess::G4VEnergyLossProcess(const G4String& name, G4ProcessType type)
    : G4VContinuousDiscreteProcess(name, type) {
  pParticleChange = &fParticleChange;
  LogBundled(name);
}

G4VEnergyLossProcess::~G4VEnergyLossProcess() = default;

G4bool G4VEnergyLossProcess::IsApplicable(const G4ParticleDefinition& p) { return p.GetPDGCharge() != 0.0; }

void G4VEnergyLossProcess::SetStepFunction(G4double v1, G4double v2) {
  if (v1 > 0.0 && v1 <= 1.0 && v2 > 0.0) {
    dRoverRange = v1;
    finalRange = v2;
    stepFunctionSet = true;
  }
}

void G4VEnergyLossProcess::SetEmModel(G4VEmModel* model, G4int index) {
  if (index < 0 || !model) return;
  if (static_cast<std::size_t>(index) >= models.size()) models.resize(index + 1);
  models[index].reset(model);
}

G4VEmModel* G4VEnergyLossProcess::EmModel(std::size_t index) const {
  return index < models.size() ? models[index].get() : nullptr;
}

void G4VEnergyLossProcess::AddEmModel(G4int, G4VEmModel* model, G4VEmFluctuationModel*, const G4Region*) {
  if (model) models.emplace_back(model);
}

void G4VEnergyLossProcess::PreparePhysicsTable(const G4ParticleDefinition& p) {
  if (!particle) particle = &p;
  if (!IsContinuousLoss()) return;
  LogOnce("bundled simplified physics: no delta rays");
  LogOnce("bundled simplified physics: no energy-loss straggling");
  if (!stepFunctionSet) {
    dRoverRange = 0.2;
    finalRange = IsElectronOrPositron(p) ? 1.0 * mm : 0.1 * mm;
  }
  radiative = false;
  hasAtRest = false;
  if (const G4ProcessManager* pm = p.GetProcessManager()) {
    const G4ProcessVector* list = pm->GetProcessList();
    for (std::size_t i = 0; i < list->entries(); ++i) {
      const G4VProcess* other = (*list)[static_cast<G4int>(i)];
      if (other->GetProcessType() == fElectromagnetic && other->GetProcessSubType() == fBremsstrahlung)
        radiative = true;
    }
  }
  radiative = radiative && IsElectronOrPositron(p);
  for (auto& set : tableSets) set.second->radiative = radiative;
}

const g4standin::LossTable* G4VEnergyLossProcess::TableFor(const G4ParticleDefinition* p, const G4Material* m) {
  if (p != trackParticle || !trackTables) {
    auto& set = tableSets[p];
    if (!set) {
      set = std::make_unique<g4standin::LossTableSet>();
      set->electron = IsElectronOrPositron(*p);
      set->positron = p == G4Positron::Positron();
      set->radiative = radiative;
      const G4double charge = p->GetPDGCharge() / eplus;
      const G4double z = std::fabs(charge);
      const bool ion = p->GetParticleType() == "nucleus";
      set->heavy = {p->GetPDGMass(), charge,
                    ion && z > 2.5   ? g4standin::EffectiveCharge::kHeavyIon
                    : ion && z > 1.5 ? g4standin::EffectiveCharge::kHelium
                                     : g4standin::EffectiveCharge::kBare};
    }
    trackParticle = p;
    trackTables = set.get();
  }
  return trackTables->Get(m);
}

void G4VEnergyLossProcess::BuildPhysicsTable(const G4ParticleDefinition& p) {
  if (!IsContinuousLoss()) return;
  if (const G4ProcessManager* pm = p.GetProcessManager())
    hasAtRest = pm->GetAtRestProcessVector(typeDoIt)->entries() > 0;
  const bool electron = IsElectronOrPositron(p);
  for (const G4Material* m : g4standin::MaterialsInUse()) {
    const g4standin::MaterialModel& model = ModelOf(m);
    const auto* unknown = model.ElementWithoutIonisationData();
    const auto* missing = electron ? nullptr : model.ElementWithoutProtonData();
    if (unknown || missing || model.MeanExcitation() <= 0.0) {
      const auto* e = unknown ? unknown : missing;
      G4ExceptionDescription ed;
      ed << GetProcessName() << " for " << p.GetParticleName() << ": the material " << m->GetName()
         << " has no stopping data";
      if (e) ed << " for its element " << e->element->GetName() << " (Z = " << e->z << ")";
      if (missing && !unknown) {
        ed << "; low-energy hadron stopping is known for Z =";
        for (const auto& fit : g4standin::GetPhysicsData().proton) ed << " " << fit.first;
      }
      ed << ".";
      G4Exception("G4VEnergyLossProcess::BuildPhysicsTable()", "em0011", FatalException, ed);
      return;
    }
    // Ions other than the light ones get their tables when first tracked.
    if (p.GetParticleName() != "GenericIon") TableFor(&p, m);
  }
}

void G4VEnergyLossProcess::StartTracking(G4Track* track) {
  G4VProcess::StartTracking(track);
  stepEnergy = -1.0;
  stepTable = rangeTable = nullptr;
}

G4double G4VEnergyLossProcess::GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) {
  *condition = NotForced;
  return DBL_MAX;
}

G4double G4VEnergyLossProcess::GetContinuousStepLimit(const G4Track& track, G4double, G4double, G4double&) {
  const G4Material* m = track.GetMaterial();
  if (!IsContinuousLoss() || !m) {
    stepTable = nullptr;
    return DBL_MAX;
  }
  stepTable = TableFor(track.GetDefinition(), m);
  const G4double e = track.GetKineticEnergy();
  if (e > stepTable->EMax()) {
    std::ostringstream os;
    os << GetProcessName() << ": kinetic energy above the tables' highest (" << stepTable->EMax() / MeV
       << " MeV); the last stopping power is used";
    LogOnce(os.str());
  }
  // The range is kept for this step's along-step action; the last along-step
  // action left the range of the energy it proposed, which is usually this one.
  if (e != stepEnergy || stepTable != rangeTable) {
    stepEnergy = e;
    stepRange = stepTable->Range(e, stepBin);
  }
  rangeTable = stepTable;
  return stepRange <= finalRange ? stepRange : std::max(dRoverRange * stepRange, finalRange);
}

G4double G4VEnergyLossProcess::AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                                     G4double currentMinimumStep,
                                                                     G4double& currentSafety,
                                                                     G4GPILSelection* selection) {
  *selection = IsContinuousLoss() ? CandidateForSelection : NotCandidateForSelection;
  return GetContinuousStepLimit(track, previousStepSize, currentMinimumStep, currentSafety);
}

G4VParticleChange* G4VEnergyLossProcess::AlongStepDoIt(const G4Track& track, const G4Step& step) {
  fParticleChange.InitializeForAlongStep(track);
  if (!stepTable) return &fParticleChange;
  const g4standin::LossTable& t = *stepTable;
  const G4double e0 = step.GetPreStepPoint()->GetKineticEnergy();
  // Energy after the other along-step changes (the field's work).
  const G4double available = step.GetPostStepPoint()->GetKineticEnergy();
  std::size_t bin0 = stepBin;
  const G4double range0 = e0 == stepEnergy ? stepRange : t.Range(e0, bin0);
  const G4double residual = range0 - step.GetStepLength();
  G4double final = 0.0, escaped = 0.0;
  stepEnergy = -1.0;
  if (residual > t.MinRange()) {
    std::size_t bin1 = bin0;
    // The inverse is the interpolant, not the exact power law: a short step
    // from an exactly ranged energy must not gain energy.
    const G4double e1 = std::min(t.EnergyAtRange(residual, bin1), e0);
    stepEnergy = e1;
    stepRange = residual;
    stepBin = bin1;
    const G4double loss = e0 - e1;
    escaped = std::clamp(t.RadiatedIn(e0, bin0) - t.RadiatedIn(e1, bin1), 0.0, loss);
    final = available - loss;
    if (final <= t.EMin()) {
      // Below the tables the particle stops here with what it has.
      escaped += t.Radiated(std::max(final, 0.0));
      final = 0.0;
    }
  } else {
    escaped = t.Radiated(available);
  }
  escaped = std::min(escaped, available);
  fParticleChange.SetProposedKineticEnergy(e0 + (final - available));
  fParticleChange.ProposeLocalEnergyDeposit(available - final - escaped);
  if (escaped > 0.0) g4standin::AddEscapedEnergy(escaped);
  if (final <= 0.0) fParticleChange.ProposeTrackStatus(hasAtRest ? fStopButAlive : fStopAndKill);
  return &fParticleChange;
}

G4double G4VEnergyLossProcess::PostStepGetPhysicalInteractionLength(const G4Track&, G4double,
                                                                    G4ForceCondition* condition) {
  *condition = NotForced;
  return DBL_MAX;
}

G4VParticleChange* G4VEnergyLossProcess::PostStepDoIt(const G4Track& track, const G4Step&) {
  fParticleChange.InitializeForPostStep(track);
  return &fParticleChange;
}

G4double G4VEnergyLossProcess::GetCSDARange(G4double kineticEnergy, const G4MaterialCutsCouple* couple) {
  if (!IsContinuousLoss() || !couple || !particle) return DBL_MAX;
  return TableFor(particle, couple->GetMaterial())->Range(kineticEnergy);
}

G4double G4VEnergyLossProcess::GetDEDX(G4double kineticEnergy, const G4MaterialCutsCouple* couple) {
  if (!IsContinuousLoss() || !couple || !particle) return 0.0;
  return TableFor(particle, couple->GetMaterial())->Dedx(kineticEnergy);
}

namespace {
G4bool IsMuon(const G4ParticleDefinition& p) { return p.GetParticleName() == "mu+" || p.GetParticleName() == "mu-"; }
G4bool IsHadronLike(const G4ParticleDefinition& p) { return IsLongLivedCharged(p) && p.GetPDGMass() > MeV; }
}  // namespace

G4eIonisation::G4eIonisation(const G4String& name) : G4VEnergyLossProcess(name) { SetProcessSubType(fIonisation); }
G4bool G4eIonisation::IsApplicable(const G4ParticleDefinition& p) { return IsElectronOrPositron(p); }
G4MuIonisation::G4MuIonisation(const G4String& name) : G4VEnergyLossProcess(name) { SetProcessSubType(fIonisation); }
G4bool G4MuIonisation::IsApplicable(const G4ParticleDefinition& p) { return IsMuon(p); }
G4hIonisation::G4hIonisation(const G4String& name) : G4VEnergyLossProcess(name) { SetProcessSubType(fIonisation); }
G4bool G4hIonisation::IsApplicable(const G4ParticleDefinition& p) { return IsHadronLike(p); }
G4ionIonisation::G4ionIonisation(const G4String& name) : G4VEnergyLossProcess(name) { SetProcessSubType(fIonisation); }
G4bool G4ionIonisation::IsApplicable(const G4ParticleDefinition& p) {
  return IsLongLivedCharged(p) && p.GetParticleType() == "nucleus";
}

G4eBremsstrahlung::G4eBremsstrahlung(const G4String& name) : G4VEnergyLossProcess(name) {
  SetProcessSubType(fBremsstrahlung);
}
G4bool G4eBremsstrahlung::IsApplicable(const G4ParticleDefinition& p) { return IsElectronOrPositron(p); }
G4MuBremsstrahlung::G4MuBremsstrahlung(const G4String& name) : G4VEnergyLossProcess(name) {
  SetProcessSubType(fBremsstrahlung);
  LogOnce("bundled simplified physics: no radiative loss of muons and hadrons");
}
G4bool G4MuBremsstrahlung::IsApplicable(const G4ParticleDefinition& p) { return IsMuon(p); }
G4hBremsstrahlung::G4hBremsstrahlung(const G4String& name) : G4VEnergyLossProcess(name) {
  SetProcessSubType(fBremsstrahlung);
  LogOnce("bundled simplified physics: no radiative loss of muons and hadrons");
}
G4bool G4hBremsstrahlung::IsApplicable(const G4ParticleDefinition& p) { return IsHadronLike(p); }
G4MuPairProduction::G4MuPairProduction(const G4String& name) : G4VEnergyLossProcess(name) {
  SetProcessSubType(fPairProdByCharged);
  LogOnce("bundled simplified physics: no radiative loss of muons and hadrons");
}
G4bool G4MuPairProduction::IsApplicable(const G4ParticleDefinition& p) { return IsMuon(p); }
G4hPairProduction::G4hPairProduction(const G4String& name) : G4VEnergyLossProcess(name) {
  SetProcessSubType(fPairProdByCharged);
  LogOnce("bundled simplified physics: no radiative loss of muons and hadrons");
}
G4bool G4hPairProduction::IsApplicable(const G4ParticleDefinition& p) { return IsHadronLike(p); }

// ----------------------------------------------------- multiple scattering

namespace {
// Condensed-history step limit of electrons and positrons: the range factor
// keeps the energy lost in a step small, this fraction of the transport mean
// free path the deflection (its mean square projected angle is about the
// path over the transport mean free path), and the floor, this fraction of
// the range on entering the material, bounds the steps a track takes.
constexpr G4double kTransportPathFraction = 0.05;
constexpr G4double kFloorFraction = 1.0e-3;

// e+- scatterings through more than this angle come one at a time from the
// screened Rutherford cross section, on top of the Gaussian core: the core
// is the central part of the angular distribution only, and the tail's
// single large-angle scatterings are what turns electrons back out of
// thick targets. Fixed, so that neither part depends on the steps taken.
// 0.3 rad: ten Highland widths of a 100 um silicon foil at 10 MeV, so that the
// central width stays Highland's, and small enough that the tail carries
// the large-angle part of the transport cross section at charging energies.
constexpr G4double kHardScatteringAngle = 0.3;
const G4double kHardScatteringU = 1.0 - std::cos(kHardScatteringAngle);

// Turns dir by a polar angle whose 1 - cos is u, azimuth uniform.
G4ThreeVector ScatterOnce(const G4ThreeVector& dir, G4double u) {
  const G4double sint = std::sqrt(std::max(0.0, u * (2.0 - u)));
  const G4double phi = twopi * G4UniformRand();
  G4ThreeVector local(sint * std::cos(phi), sint * std::sin(phi), 1.0 - u);
  return local.rotateUz(dir);
}

// The table of a material's cross section on the loss tables' grid, made
// on first use.
template <class Sigma>
const g4standin::CrossSectionTable* CachedTable(std::vector<std::unique_ptr<g4standin::CrossSectionTable>>& tables,
                                                const G4Material* m, Sigma sigma) {
  const std::size_t i = m->GetIndex();
  if (i < tables.size() && tables[i]) return tables[i].get();
  if (i >= tables.size()) tables.resize(i + 1);
  const g4standin::MaterialModel& model = ModelOf(m);
  tables[i] = std::make_unique<g4standin::CrossSectionTable>(
      g4standin::TableMinEnergy(), g4standin::TableMaxEnergy(), g4standin::kTablePointsPerDecade,
      [&model, sigma](double e) { return sigma(model, e); });
  return tables[i].get();
}

// Mean free paths to the next event of a Poisson process.
G4double FreePaths() { return -std::log(1.0 - G4UniformRand()); }
}  // namespace

G4VMultipleScattering::G4VMultipleScattering(const G4String& name, G4ProcessType type)
    : G4VContinuousDiscreteProcess(name, type) {
  SetProcessSubType(fMultipleScattering);
  pParticleChange = &fParticleChange;
  LogBundled(name);
}

G4VMultipleScattering::~G4VMultipleScattering() = default;

G4bool G4VMultipleScattering::IsApplicable(const G4ParticleDefinition& p) { return IsLongLivedCharged(p); }

void G4VMultipleScattering::SetIonisation(G4VEnergyLossProcess* p) { fIonisation = p; }

G4MscStepLimitType G4VMultipleScattering::StepLimitType() const {
  return G4EmParameters::Instance()->MscStepLimitType();
}

void G4VMultipleScattering::SetStepLimitType(G4MscStepLimitType val) {
  G4EmParameters::Instance()->SetMscStepLimitType(val);
}

void G4VMultipleScattering::PreparePhysicsTable(const G4ParticleDefinition& p) {
  LogOnce(
      "multiple scattering: Gaussian deflection by Highland's width, for e+- with single screened Rutherford "
      "scatterings beyond 0.3 rad and steps limited to a fraction of the range and of the transport mean free "
      "path, no lateral displacement");
  limitSteps = IsElectronOrPositron(p);
  if (!limitSteps) return;
  facrange = G4EmParameters::Instance()->MscRangeFactor();
  if (fIonisation) return;
  if (const G4ProcessManager* pm = p.GetProcessManager()) {
    const G4ProcessVector* list = pm->GetProcessList();
    for (std::size_t i = 0; i < list->entries() && !fIonisation; ++i) {
      G4VProcess* other = (*list)[static_cast<G4int>(i)];
      if (other->GetProcessType() == fElectromagnetic && other->GetProcessSubType() == ::fIonisation)
        fIonisation = dynamic_cast<G4VEnergyLossProcess*>(other);
    }
  }
}

void G4VMultipleScattering::BuildPhysicsTable(const G4ParticleDefinition&) {
  if (!limitSteps) return;
  for (const G4Material* m : g4standin::MaterialsInUse()) {
    TransportTable(m);
    HardScatteringTable(m);
    SoftTransportTable(m);
  }
}

const g4standin::CrossSectionTable* G4VMultipleScattering::SoftTransportTable(const G4Material* m) {
  return CachedTable(softTables, m, [](const g4standin::MaterialModel& model, double e) {
    return model.ElectronTransportBelow(e, kHardScatteringU);
  });
}

const g4standin::CrossSectionTable* G4VMultipleScattering::HardScatteringTable(const G4Material* m) {
  return CachedTable(hardTables, m, [](const g4standin::MaterialModel& model, double e) {
    return model.ElectronScatteringAbove(e, kHardScatteringU);
  });
}

const g4standin::CrossSectionTable* G4VMultipleScattering::TransportTable(const G4Material* m) {
  return CachedTable(transportTables, m, [](const g4standin::MaterialModel& model, double e) {
    return model.ElectronTransportCrossSection(e);
  });
}

void G4VMultipleScattering::StartTracking(G4Track* track) {
  G4VProcess::StartTracking(track);
  fPathTrackID = -1;
  fPathMaterial = nullptr;
  fHardPathsLeft = limitSteps ? FreePaths() : 0.0;
}

void G4VMultipleScattering::FollowPath(const G4Track& track, const G4Material* m) {
  if (track.GetTrackID() == fPathTrackID && m == fPathMaterial) return;
  fPathTrackID = track.GetTrackID();
  fPathMaterial = m;
  fPath = 0.0;
  fFloor = 0.0;
  if (limitSteps && fIonisation) {
    const G4double range = fIonisation->GetCSDARange(track.GetKineticEnergy(), track.GetMaterialCutsCouple());
    if (range < DBL_MAX) fFloor = kFloorFraction * range;
  }
}

G4double G4VMultipleScattering::AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                                      G4double currentMinimalStep,
                                                                      G4double& currentSafety,
                                                                      G4GPILSelection* selection) {
  *selection = NotCandidateForSelection;
  return GetContinuousStepLimit(track, previousStepSize, currentMinimalStep, currentSafety);
}

G4double G4VMultipleScattering::GetContinuousStepLimit(const G4Track& track, G4double, G4double currentMinimalStep,
                                                       G4double&) {
  const G4Material* m = track.GetMaterial();
  if (!limitSteps || !fIonisation || !m || !g4standin::MultipleScatteringOn()) return currentMinimalStep;
  FollowPath(track, m);
  const G4double e = track.GetKineticEnergy();
  G4double limit = DBL_MAX;
  const G4double range = fIonisation->GetCSDARange(e, track.GetMaterialCutsCouple());
  if (range < DBL_MAX) limit = facrange * range;
  const G4double sigma = (*TransportTable(m))(e);
  if (sigma > 0.0) limit = std::min(limit, kTransportPathFraction / sigma);
  return std::min(std::max(limit, fFloor), currentMinimalStep);
}

G4VParticleChange* G4VMultipleScattering::AlongStepDoIt(const G4Track& track, const G4Step& step) {
  fParticleChange.Initialize(track);
  const G4Material* m = step.GetPreStepPoint()->GetMaterial();
  if (!g4standin::MultipleScatteringOn() || !m || step.GetStepLength() <= 0.0) return &fParticleChange;
  // Turn the direction the step ends with (a field may have bent it).
  const G4ThreeVector& end = step.GetPostStepPoint()->GetMomentumDirection();
  fParticleChange.ProposeMomentumDirection(end);
  // theta0^2(s + ds) - theta0^2(s), at the step's starting energy: the
  // widths of many steps add up to Highland's width of their whole path,
  // not to less (its logarithm grows with the path).
  FollowPath(track, m);
  const G4double before = HighlandOfStep(step.GetPreStepPoint(), m, fPath);
  fPath += step.GetStepLength();
  const G4double after = HighlandOfStep(step.GetPreStepPoint(), m, fPath);
  G4double variance = std::max(0.0, after * after - before * before);
  const G4double e = step.GetPreStepPoint()->GetKineticEnergy();
  if (limitSteps) {
    // Where Highland's width grows faster than the soft scatterings alone
    // turn a path (slow electrons deep in a thick target, where the
    // formula is outside its range), the core is the soft part's: the core
    // and the single scatterings then hold the transport cross section,
    // which sets how deep electrons get and how many come back.
    variance = std::min(variance, (*SoftTransportTable(m))(e) * step.GetStepLength());
  }
  G4ThreeVector dir = variance > 0.0 ? Deflect(end, std::sqrt(variance)) : end;
  if (limitSteps) {
    // The single scatterings of the step: a Poisson number, from the mean
    // free paths left to the next one.
    fHardPathsLeft -= (*HardScatteringTable(m))(e) * step.GetStepLength();
    if (fHardPathsLeft <= 0.0) {
      const g4standin::MaterialModel& model = ModelOf(m);
      for (; fHardPathsLeft <= 0.0; fHardPathsLeft += FreePaths())
        dir = ScatterOnce(dir, model.SampleElectronScatteringAbove(e, kHardScatteringU, G4UniformRand(),
                                                                   G4UniformRand()));
    }
  }
  fParticleChange.ProposeMomentumDirection(dir);
  return &fParticleChange;
}

G4double G4VMultipleScattering::PostStepGetPhysicalInteractionLength(const G4Track&, G4double,
                                                                     G4ForceCondition* condition) {
  *condition = NotForced;
  return DBL_MAX;
}

G4VParticleChange* G4VMultipleScattering::PostStepDoIt(const G4Track& track, const G4Step&) {
  fParticleChange.Initialize(track);
  return &fParticleChange;
}

G4double G4VMultipleScattering::GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) {
  *condition = NotForced;
  return DBL_MAX;
}

G4eMultipleScattering::G4eMultipleScattering(const G4String& processName) : G4VMultipleScattering(processName) {}
G4bool G4eMultipleScattering::IsApplicable(const G4ParticleDefinition& p) { return IsElectronOrPositron(p); }
G4MuMultipleScattering::G4MuMultipleScattering(const G4String& processName) : G4VMultipleScattering(processName) {}
G4bool G4MuMultipleScattering::IsApplicable(const G4ParticleDefinition& p) { return IsMuon(p); }
G4hMultipleScattering::G4hMultipleScattering(const G4String& processName) : G4VMultipleScattering(processName) {}
G4bool G4hMultipleScattering::IsApplicable(const G4ParticleDefinition& p) { return IsLongLivedCharged(p); }
