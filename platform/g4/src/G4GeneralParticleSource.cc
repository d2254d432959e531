// The General Particle Source: source data, single sources and their
// position, direction and energy distributions.
#include "G4GeneralParticleSource.hh"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "G4Event.hh"
#include "G4Geantino.hh"
#include "G4ParticleDefinition.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4SystemOfUnits.hh"
#include "GpsMessenger.hh"
#include "Randomize.hh"

G4VPrimaryGenerator::~G4VPrimaryGenerator() = default;

// ------------------------------------------------------------ random numbers

G4double G4SPSRandomGenerator::GenRandX() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandY() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandZ() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandTheta() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandPhi() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandEnergy() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandPosTheta() { return G4UniformRand(); }
G4double G4SPSRandomGenerator::GenRandPosPhi() { return G4UniformRand(); }

namespace {
void RunError(const char* origin, const G4String& what) {
  G4Exception(origin, "G4GPS001", RunMustBeAborted, what.c_str());
}
}  // namespace

// --------------------------------------------------------------- positions

G4SPSPosDistribution::G4SPSPosDistribution() = default;
G4SPSPosDistribution::~G4SPSPosDistribution() = default;

void G4SPSPosDistribution::SetPosRot1(const G4ThreeVector& posrot1) {
  Rotx = posrot1;
  Orthonormalise();
}

void G4SPSPosDistribution::SetPosRot2(const G4ThreeVector& posrot2) {
  Roty = posrot2;
  Orthonormalise();
}

void G4SPSPosDistribution::Orthonormalise() {
  // x' along rot1, z' normal to the plane of rot1 and rot2, y' completes.
  SideRefVec1 = Rotx.unit();
  SideRefVec3 = Rotx.cross(Roty).unit();
  SideRefVec2 = SideRefVec3.cross(SideRefVec1);
}

G4ThreeVector G4SPSPosDistribution::GenerateOne() {
  G4double x = 0, y = 0, z = 0;
  if (SourcePosType == "Point") return CentreCoords;
  if (SourcePosType == "Plane") {
    if (Shape == "Circle") {
      const G4double r = Radius * std::sqrt(PosRndm->GenRandX());
      const G4double phi = twopi * PosRndm->GenRandY();
      x = r * std::cos(phi);
      y = r * std::sin(phi);
    } else if (Shape == "Square" || Shape == "Rectangle") {
      x = halfx * (2.0 * PosRndm->GenRandX() - 1.0);
      y = halfy * (2.0 * PosRndm->GenRandY() - 1.0);
    } else {
      RunError("G4SPSPosDistribution::GenerateOne",
               "A plane source needs /gps/pos/shape Circle, Square or Rectangle; it has " + Shape + ".");
      return CentreCoords;
    }
  } else if (SourcePosType == "Volume") {
    if (Shape != "Sphere") {
      RunError("G4SPSPosDistribution::GenerateOne",
               "A volume source needs /gps/pos/shape Sphere; it has " + Shape + ".");
      return CentreCoords;
    }
    do {
      x = Radius * (2.0 * PosRndm->GenRandX() - 1.0);
      y = Radius * (2.0 * PosRndm->GenRandY() - 1.0);
      z = Radius * (2.0 * PosRndm->GenRandZ() - 1.0);
    } while (x * x + y * y + z * z > Radius * Radius);
  } else {
    RunError("G4SPSPosDistribution::GenerateOne", "Unknown position type " + SourcePosType + ".");
    return CentreCoords;
  }
  return CentreCoords + x * SideRefVec1 + y * SideRefVec2 + z * SideRefVec3;
}

// -------------------------------------------------------------- directions

G4SPSAngDistribution::G4SPSAngDistribution() = default;
G4SPSAngDistribution::~G4SPSAngDistribution() = default;

void G4SPSAngDistribution::DefineAngRefAxes(const G4String& refname, const G4ThreeVector& ref) {
  if (refname == "angref1")
    AngRef1 = ref.unit();
  else if (refname == "angref2")
    AngRef2 = ref.unit();
  AngRef3 = AngRef1.cross(AngRef2).unit();
  AngRef2 = AngRef3.cross(AngRef1);
}

G4ParticleMomentum G4SPSAngDistribution::GenerateOne() {
  if (AngDistType == "planar") return particle_momentum_direction;
  G4double theta;
  if (AngDistType == "iso") {
    const G4double c = std::cos(MinTheta) - angRndm->GenRandTheta() * (std::cos(MinTheta) - std::cos(MaxTheta));
    theta = std::acos(std::clamp(c, -1.0, 1.0));
  } else if (AngDistType == "cos") {
    const G4double s2min = std::pow(std::sin(MinTheta), 2), s2max = std::pow(std::sin(MaxTheta), 2);
    theta = std::asin(std::sqrt(s2min + angRndm->GenRandTheta() * (s2max - s2min)));
  } else {
    RunError("G4SPSAngDistribution::GenerateOne", "Unknown angular distribution " + AngDistType + ".");
    return particle_momentum_direction;
  }
  const G4double phi = MinPhi + (MaxPhi - MinPhi) * angRndm->GenRandPhi();
  // Emission along minus the direction that theta and phi describe.
  const G4double px = -std::sin(theta) * std::cos(phi);
  const G4double py = -std::sin(theta) * std::sin(phi);
  const G4double pz = -std::cos(theta);
  return (px * AngRef1 + py * AngRef2 + pz * AngRef3).unit();
}

// ---------------------------------------------------------------- energies

G4SPSEneDistribution::G4SPSEneDistribution() = default;
G4SPSEneDistribution::~G4SPSEneDistribution() = default;

void G4SPSEneDistribution::UserEnergyHisto(const G4ThreeVector& input) {
  userPoints.emplace_back(input.x(), input.y());
  userDirty = true;
}

void G4SPSEneDistribution::ArbEnergyHisto(const G4ThreeVector& input) {
  arbPoints.emplace_back(input.x(), input.y());
  arbDirty = true;
}

void G4SPSEneDistribution::ArbInterpolate(const G4String& IType) {
  IntType = IType;
  arbDirty = true;
}

void G4SPSEneDistribution::ReSetHist(const G4String& atype) {
  if (atype == "energy") {
    userPoints.clear();
    userCumulative.clear();
    userDirty = true;
  } else if (atype == "arb") {
    arbPoints.clear();
    arbCumulative.clear();
    IntType = "NULL";
    arbDirty = true;
  }
}

void G4SPSEneDistribution::Fail(const char* what) const { RunError("G4SPSEneDistribution::GenerateOne", what); }

G4double G4SPSEneDistribution::GenerateLinear(G4double u) const {
  // Density grad E + cept on [Emin, Emax]: invert its integral.
  const G4double k = 0.5 * grad * Emin * Emin + cept * Emin;
  const G4double total = 0.5 * grad * Emax * Emax + cept * Emax - k;
  const G4double target = u * total + k;
  if (std::fabs(grad) < 1e-300) return Emin + u * (Emax - Emin);
  const G4double disc = std::sqrt(std::max(0.0, cept * cept + 2.0 * grad * target));
  const G4double e1 = (-cept + disc) / grad, e2 = (-cept - disc) / grad;
  return (e1 >= Emin && e1 <= Emax) ? e1 : e2;
}

G4double G4SPSEneDistribution::GeneratePower(G4double u) const {
  if (std::fabs(alpha + 1.0) < 1e-12) return Emin * std::pow(Emax / Emin, u);
  const G4double a1 = alpha + 1.0;
  return std::pow(std::pow(Emin, a1) + u * (std::pow(Emax, a1) - std::pow(Emin, a1)), 1.0 / a1);
}

G4double G4SPSEneDistribution::GenerateUser(G4double u) {
  if (userPoints.empty()) {
    Fail("The User energy histogram has no points (/gps/hist/point after /gps/hist/type energy).");
    return 0.0;
  }
  if (userDirty) {
    userCumulative.assign(userPoints.size(), 0.0);
    G4double sum = 0.0;
    for (std::size_t i = 0; i < userPoints.size(); ++i) {
      if (i > 0 && userPoints[i].first <= userPoints[i - 1].first) {
        Fail("The User energy histogram's points do not ascend in energy.");
        return 0.0;
      }
      sum += std::max(userPoints[i].second, 0.0);
      userCumulative[i] = sum;
    }
    userDirty = false;
  }
  const G4double total = userCumulative.back();
  if (total <= 0.0) {
    Fail("The User energy histogram has no positive weight.");
    return 0.0;
  }
  const G4double target = u * total;
  const std::size_t i = std::lower_bound(userCumulative.begin(), userCumulative.end(), target) - userCumulative.begin();
  if (i == 0) return userPoints[0].first;
  const std::size_t j = std::min(i, userPoints.size() - 1);
  const G4double lo = userPoints[j - 1].first, hi = userPoints[j].first;
  const G4double w = userCumulative[j] - userCumulative[j - 1];
  return w > 0.0 ? lo + (hi - lo) * (target - userCumulative[j - 1]) / w : hi;
}

G4double G4SPSEneDistribution::GenerateArb(G4double u) {
  if (IntType != "Lin") {
    Fail("An Arb energy spectrum needs /gps/hist/inter Lin after its points.");
    return 0.0;
  }
  if (arbPoints.size() < 2) {
    Fail("An Arb energy spectrum needs at least two points.");
    return 0.0;
  }
  if (arbDirty) {
    arbCumulative.assign(arbPoints.size(), 0.0);
    for (std::size_t i = 1; i < arbPoints.size(); ++i) {
      const G4double de = arbPoints[i].first - arbPoints[i - 1].first;
      if (de <= 0.0) {
        Fail("The Arb energy spectrum's points do not ascend in energy.");
        return 0.0;
      }
      const G4double area = 0.5 * de * (std::max(arbPoints[i].second, 0.0) + std::max(arbPoints[i - 1].second, 0.0));
      arbCumulative[i] = arbCumulative[i - 1] + area;
    }
    arbDirty = false;
  }
  const G4double total = arbCumulative.back();
  if (total <= 0.0) {
    Fail("The Arb energy spectrum has no positive density.");
    return 0.0;
  }
  const G4double target = u * total;
  std::size_t i = std::lower_bound(arbCumulative.begin(), arbCumulative.end(), target) - arbCumulative.begin();
  i = std::clamp<std::size_t>(i, 1, arbPoints.size() - 1);
  // Invert the integral of the linear density over the segment.
  const G4double e0 = arbPoints[i - 1].first, e1 = arbPoints[i].first;
  const G4double f0 = std::max(arbPoints[i - 1].second, 0.0), f1 = std::max(arbPoints[i].second, 0.0);
  const G4double t = target - arbCumulative[i - 1];
  const G4double slope = (f1 - f0) / (e1 - e0);
  G4double x;
  if (std::fabs(slope) * (e1 - e0) < 1e-12 * std::max(f0, f1))
    x = f0 > 0 ? t / f0 : 0.0;
  else
    x = (-f0 + std::sqrt(std::max(0.0, f0 * f0 + 2.0 * slope * t))) / slope;
  return std::clamp(e0 + x, e0, e1);
}

G4double G4SPSEneDistribution::GenerateOne(G4ParticleDefinition*) {
  const G4double u = eneRndm->GenRandEnergy();
  if (EnergyDisType == "Mono") {
    particle_energy = MonoEnergy;
  } else if (EnergyDisType == "Lin" || EnergyDisType == "Pow") {
    const G4bool power = EnergyDisType == "Pow";
    if (!(Emin < Emax) || Emax >= 1.e29 || (power && Emin <= 0.0)) {
      Fail("A Lin or Pow spectrum needs /gps/ene/min and /gps/ene/max (min > 0 for Pow, min < max).");
      particle_energy = 0.0;
    } else {
      particle_energy = power ? GeneratePower(u) : GenerateLinear(u);
    }
  } else if (EnergyDisType == "User") {
    particle_energy = GenerateUser(u);
  } else if (EnergyDisType == "Arb") {
    particle_energy = GenerateArb(u);
  } else {
    Fail("Unknown energy distribution.");
    particle_energy = 0.0;
  }
  return particle_energy;
}

// ----------------------------------------------------------- single source

G4SingleParticleSource::G4SingleParticleSource()
    : posGenerator(new G4SPSPosDistribution), angGenerator(new G4SPSAngDistribution),
      eneGenerator(new G4SPSEneDistribution), biasRndm(new G4SPSRandomGenerator) {
  posGenerator->SetBiasRndm(biasRndm);
  angGenerator->SetPosDistribution(posGenerator);
  angGenerator->SetBiasRndm(biasRndm);
  eneGenerator->SetBiasRndm(biasRndm);
  SetParticleDefinition(G4Geantino::GeantinoDefinition());
}

G4SingleParticleSource::~G4SingleParticleSource() {
  delete biasRndm;
  delete eneGenerator;
  delete angGenerator;
  delete posGenerator;
}

void G4SingleParticleSource::SetVerbosity(G4int vL) {
  verbosityLevel = vL;
  posGenerator->SetVerbosity(vL);
  angGenerator->SetVerbosity(vL);
  eneGenerator->SetVerbosity(vL);
}

void G4SingleParticleSource::SetParticleDefinition(G4ParticleDefinition* aParticleDefinition) {
  definition = aParticleDefinition;
  charge = definition ? definition->GetPDGCharge() : 0.0;
}

void G4SingleParticleSource::GeneratePrimaryVertex(G4Event* evt) {
  if (!definition) {
    RunError("G4SingleParticleSource::GeneratePrimaryVertex", "The source has no particle.");
    return;
  }
  position = posGenerator->GenerateOne();
  auto* vertex = new G4PrimaryVertex(position, time);
  for (G4int i = 0; i < NumberOfParticlesToBeGenerated; ++i) {
    direction = angGenerator->GenerateOne();
    energy = eneGenerator->GenerateOne(definition);
    auto* particle = new G4PrimaryParticle(definition);
    particle->SetKineticEnergy(energy);
    particle->SetMomentumDirection(direction);
    particle->SetCharge(charge);
    particle->SetPolarization(polarization);
    vertex->SetPrimary(particle);
  }
  evt->AddPrimaryVertex(vertex);
}

// ------------------------------------------------------------- source data

G4GeneralParticleSourceData* G4GeneralParticleSourceData::Instance() {
  static G4GeneralParticleSourceData data;
  return &data;
}

G4GeneralParticleSourceData::G4GeneralParticleSourceData() { Reset(); }

G4GeneralParticleSourceData::~G4GeneralParticleSourceData() {
  for (auto* s : sourceVector) delete s;
}

void G4GeneralParticleSourceData::Reset() {
  ClearSources();
  AddASource(1.0);
  multiple_vertex = false;
  flat_sampling = false;
}

G4SingleParticleSource* G4GeneralParticleSourceData::GetCurrentSource(G4int idx) {
  return idx >= 0 && idx < GetSourceVectorSize() ? sourceVector[idx] : nullptr;
}

void G4GeneralParticleSourceData::SetCurrentSourceID(G4int idx) {
  if (idx < 0 || idx >= GetSourceVectorSize()) return;
  currentSourceIdx = idx;
  currentSource = sourceVector[idx];
}

G4double G4GeneralParticleSourceData::GetSourceProbability(G4int idx) {
  if (!normalised) Normalise();
  return sourceProbability.at(idx);
}

void G4GeneralParticleSourceData::SetCurrentSourceIntensity(G4double intensity) {
  if (currentSourceIdx < GetSourceVectorSize()) sourceIntensity[currentSourceIdx] = intensity;
  normalised = false;
}

void G4GeneralParticleSourceData::AddASource(G4double intensity) {
  sourceVector.push_back(new G4SingleParticleSource);
  sourceIntensity.push_back(intensity);
  SetCurrentSourceID(GetSourceVectorSize() - 1);
  normalised = false;
}

void G4GeneralParticleSourceData::DeleteASource(G4int idx) {
  if (idx < 0 || idx >= GetSourceVectorSize()) return;
  delete sourceVector[idx];
  sourceVector.erase(sourceVector.begin() + idx);
  sourceIntensity.erase(sourceIntensity.begin() + idx);
  normalised = false;
  if (sourceVector.empty()) {
    currentSource = nullptr;
    currentSourceIdx = 0;
  } else {
    SetCurrentSourceID(std::min(currentSourceIdx, GetSourceVectorSize() - 1));
  }
}

void G4GeneralParticleSourceData::ClearSources() {
  for (auto* s : sourceVector) delete s;
  sourceVector.clear();
  sourceIntensity.clear();
  sourceProbability.clear();
  currentSource = nullptr;
  currentSourceIdx = 0;
  normalised = false;
}

void G4GeneralParticleSourceData::Normalise() {
  // Cumulative probabilities of the sources.
  G4double total = 0.0;
  for (G4double w : sourceIntensity) total += std::max(w, 0.0);
  sourceProbability.assign(sourceIntensity.size(), 0.0);
  G4double sum = 0.0;
  for (std::size_t i = 0; i < sourceIntensity.size(); ++i) {
    sum += std::max(sourceIntensity[i], 0.0);
    sourceProbability[i] = total > 0.0 ? sum / total : 0.0;
  }
  normalised = true;
}

void G4GeneralParticleSourceData::SetVerbosityAllSources(G4int vl) {
  for (auto* s : sourceVector) s->SetVerbosity(vl);
}

// ----------------------------------------------------------------- the GPS

G4GeneralParticleSource::G4GeneralParticleSource() : GPSData(G4GeneralParticleSourceData::Instance()) {
  g4standin::GpsMessenger::Acquire();
}

G4GeneralParticleSource::~G4GeneralParticleSource() { g4standin::GpsMessenger::Release(); }

void G4GeneralParticleSource::GeneratePrimaryVertex(G4Event* evt) {
  const G4int n = GPSData->GetSourceVectorSize();
  if (n == 0) {
    RunError("G4GeneralParticleSource::GeneratePrimaryVertex", "The General Particle Source has no source.");
    return;
  }
  if (GPSData->GetMultipleVertex()) {
    for (G4int i = 0; i < n; ++i) {
      GPSData->SetCurrentSourceID(i);
      GPSData->GetCurrentSource()->GeneratePrimaryVertex(evt);
    }
    return;
  }
  G4int pick = 0;
  G4double weight = 1.0;
  if (n > 1) {
    const G4double u = G4UniformRand();
    if (GPSData->GetFlatSampling()) {
      pick = std::min(static_cast<G4int>(u * n), n - 1);
      const G4double p =
          GPSData->GetSourceProbability(pick) - (pick > 0 ? GPSData->GetSourceProbability(pick - 1) : 0.0);
      weight = p * n;
    } else {
      while (pick < n - 1 && GPSData->GetSourceProbability(pick) < u) ++pick;
    }
  } else if (GPSData->GetIntensity(0) <= 0.0) {
    RunError("G4GeneralParticleSource::GeneratePrimaryVertex", "The only source has no positive intensity.");
    return;
  }
  if (n > 1 && GPSData->GetSourceProbability(n - 1) <= 0.0) {
    RunError("G4GeneralParticleSource::GeneratePrimaryVertex", "No source has a positive intensity.");
    return;
  }
  GPSData->SetCurrentSourceID(pick);
  const G4int before = evt->GetNumberOfPrimaryVertex();
  GPSData->GetCurrentSource()->GeneratePrimaryVertex(evt);
  if (weight != 1.0)
    for (G4int v = before; v < evt->GetNumberOfPrimaryVertex(); ++v) evt->GetPrimaryVertex(v)->SetWeight(weight);
}

void G4GeneralParticleSource::ListSource() {
  G4cout << "The number of particle sources is: " << GPSData->GetSourceVectorSize() << G4endl;
  G4cout << " Multiple Vertex sources: " << GPSData->GetMultipleVertex() << G4endl;
  G4cout << " Flat Sampling flag: " << GPSData->GetFlatSampling() << G4endl;
  for (G4int i = 0; i < GPSData->GetSourceVectorSize(); ++i) {
    G4cout << "\tsource " << i << " with intensity: " << GPSData->GetIntensity(i) << G4endl;
    const G4ParticleDefinition* def = GPSData->GetCurrentSource(i)->GetParticleDefinition();
    G4cout << " \t\tNum Particles: " << GPSData->GetCurrentSource(i)->GetNumberOfParticles()
           << "; Particle type: " << (def ? def->GetParticleName() : G4String("none")) << G4endl;
  }
}

void G4GeneralParticleSource::SetCurrentSourceto(G4int aV) { GPSData->SetCurrentSourceID(aV); }
void G4GeneralParticleSource::SetCurrentSourceIntensity(G4double aV) { GPSData->SetCurrentSourceIntensity(aV); }
G4double G4GeneralParticleSource::GetCurrentSourceIntensity() const {
  return GPSData->GetSourceVectorSize() ? GPSData->GetIntensity(GPSData->GetCurrentSourceIdx()) : 0.0;
}
void G4GeneralParticleSource::ClearAll() { GPSData->ClearSources(); }
void G4GeneralParticleSource::AddaSource(G4double aV) { GPSData->AddASource(aV); }
void G4GeneralParticleSource::DeleteaSource(G4int aV) { GPSData->DeleteASource(aV); }
void G4GeneralParticleSource::SetVerbosity(G4int i) { GPSData->SetVerbosityAllSources(i); }

void G4GeneralParticleSource::SetParticleDefinition(G4ParticleDefinition* aPDef) {
  if (auto* s = GetCurrentSource()) s->SetParticleDefinition(aPDef);
}
G4ParticleDefinition* G4GeneralParticleSource::GetParticleDefinition() const {
  return GetCurrentSource() ? GetCurrentSource()->GetParticleDefinition() : nullptr;
}
void G4GeneralParticleSource::SetParticleCharge(G4double aCharge) {
  if (auto* s = GetCurrentSource()) s->SetParticleCharge(aCharge);
}
void G4GeneralParticleSource::SetParticlePolarization(const G4ThreeVector& aVal) {
  if (auto* s = GetCurrentSource()) s->SetParticlePolarization(aVal);
}
G4ThreeVector G4GeneralParticleSource::GetParticlePolarization() const {
  return GetCurrentSource() ? GetCurrentSource()->GetParticlePolarization() : G4ThreeVector();
}
void G4GeneralParticleSource::SetParticleTime(G4double aTime) {
  if (auto* s = GetCurrentSource()) s->SetParticleTime(aTime);
}
G4double G4GeneralParticleSource::GetParticleTime() const {
  return GetCurrentSource() ? GetCurrentSource()->GetParticleTime() : 0.0;
}
void G4GeneralParticleSource::SetNumberOfParticles(G4int i) {
  if (auto* s = GetCurrentSource()) s->SetNumberOfParticles(i);
}
G4int G4GeneralParticleSource::GetNumberOfParticles() const {
  return GetCurrentSource() ? GetCurrentSource()->GetNumberOfParticles() : 0;
}
G4ThreeVector G4GeneralParticleSource::GetParticlePosition() const {
  return GetCurrentSource() ? GetCurrentSource()->GetParticlePosition() : G4ThreeVector();
}
G4ThreeVector G4GeneralParticleSource::GetParticleMomentumDirection() const {
  return GetCurrentSource() ? GetCurrentSource()->GetParticleMomentumDirection() : G4ThreeVector();
}
G4double G4GeneralParticleSource::GetParticleEnergy() const {
  return GetCurrentSource() ? GetCurrentSource()->GetParticleEnergy() : 0.0;
}
