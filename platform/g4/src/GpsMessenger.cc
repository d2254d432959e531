#include "GpsMessenger.hh"

#include <sstream>

#include "G4GeneralParticleSourceData.hh"
#include "G4IonTable.hh"
#include "G4ParticleTable.hh"
#include "G4SingleParticleSource.hh"
#include "G4SystemOfUnits.hh"
#include "G4UIcmdWith3Vector.hh"
#include "G4UIcmdWith3VectorAndUnit.hh"
#include "G4UIcmdWithABool.hh"
#include "G4UIcmdWithADouble.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcmdWithAnInteger.hh"
#include "G4UIcmdWithoutParameter.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIdirectory.hh"
#include "UItext.hh"

namespace g4standin {

namespace {
GpsMessenger* gInstance = nullptr;
int gUsers = 0;

// The failure of a command whose values were readable but not acceptable.
void Refuse(G4UIcommand* command, const std::string& why) {
  G4ExceptionDescription ed;
  ed << command->GetCommandPath() << ": " << why;
  command->CommandFailed(fParameterOutOfRange, ed);
}
}  // namespace

void GpsMessenger::Acquire() {
  if (gUsers++ == 0) gInstance = new GpsMessenger;
}

void GpsMessenger::Release() {
  if (gUsers == 0 || --gUsers > 0) return;
  delete gInstance;
  gInstance = nullptr;
  G4GeneralParticleSourceData::Instance()->Reset();
}

GpsMessenger::~GpsMessenger() = default;

G4UIcommand* GpsMessenger::Add(G4UIcommand* command, const char* guidance) {
  command->SetGuidance(guidance);
  commands.emplace_back(command);
  return command;
}

GpsMessenger::GpsMessenger() : data(G4GeneralParticleSourceData::Instance()) {
  for (const char* d : {"/gps/", "/gps/source/", "/gps/pos/", "/gps/ang/", "/gps/ene/", "/gps/hist/"}) {
    directories.push_back(std::make_unique<G4UIdirectory>(d));
    directories.back()->SetGuidance("General Particle Source control commands.");
  }
  auto str = [this](const char* path, const char* guidance, const char* name, const char* candidates = nullptr) {
    auto* c = new G4UIcmdWithAString(path, this);
    c->SetParameterName(name, false);
    if (candidates) c->SetCandidates(candidates);
    return Add(c, guidance);
  };
  auto integer = [this](const char* path, const char* guidance, const char* name, const char* range = nullptr) {
    auto* c = new G4UIcmdWithAnInteger(path, this);
    c->SetParameterName(name, false);
    if (range) c->GetParameter(0)->SetParameterRange(range);
    return Add(c, guidance);
  };
  auto dbl = [this](const char* path, const char* guidance, const char* name) {
    auto* c = new G4UIcmdWithADouble(path, this);
    c->SetParameterName(name, false);
    return Add(c, guidance);
  };
  auto dblUnit = [this](const char* path, const char* guidance, const char* name, const char* unit,
                        const char* range = nullptr) {
    auto* c = new G4UIcmdWithADoubleAndUnit(path, this);
    c->SetParameterName(name, false);
    c->SetDefaultUnit(unit);
    if (range) c->GetParameter(0)->SetParameterRange(range);
    return Add(c, guidance);
  };
  auto vec = [this](const char* path, const char* guidance) {
    auto* c = new G4UIcmdWith3Vector(path, this);
    c->SetParameterName("X", "Y", "Z", false);
    return Add(c, guidance);
  };
  auto vecUnit = [this](const char* path, const char* guidance, const char* unit) {
    auto* c = new G4UIcmdWith3VectorAndUnit(path, this);
    c->SetParameterName("X", "Y", "Z", false);
    c->SetDefaultUnit(unit);
    return Add(c, guidance);
  };
  auto flag = [this](const char* path, const char* guidance) {
    auto* c = new G4UIcmdWithABool(path, this);
    c->SetParameterName("flag", true);
    c->SetDefaultValue(true);
    return Add(c, guidance);
  };
  auto none = [this](const char* path, const char* guidance) {
    return Add(new G4UIcmdWithoutParameter(path, this), guidance);
  };

  list = none("/gps/List", "List the available particles.");
  number = integer("/gps/number", "Set the number of particles per vertex.", "N", "N >= 0");
  particle = str("/gps/particle", "Set the particle by name, or 'ion' for /gps/ion.", "particleName");
  ion = new G4UIcommand("/gps/ion", this);
  for (auto [name, type, omittable] : {std::tuple{"Z", 'i', false}, std::tuple{"A", 'i', false},
                                       std::tuple{"Q", 'd', true}, std::tuple{"E", 'd', true}})
    ion->SetParameter(new G4UIparameter(name, type, omittable));
  ion->GetParameter(2)->SetDefaultValue(-1.0);
  ion->GetParameter(3)->SetDefaultValue(0.0);
  Add(ion, "After /gps/particle ion: atomic number, mass number, charge (e+) and excitation energy (keV).");
  time = dblUnit("/gps/time", "Set the time of the vertex.", "t0", "ns");
  polarization = vec("/gps/polarization", "Set the polarisation.");
  direction = vec("/gps/direction", "Set one direction of emission (planar angular distribution).");
  energy = dblUnit("/gps/energy", "Set the energy of a mono-energetic source.", "Energy", "keV", "Energy >= 0.");
  position = vecUnit("/gps/position", "Set the centre of the source.", "cm");
  verbose = integer("/gps/verbose", "Set the verbosity.", "level", "level >= 0");

  sourceList = none("/gps/source/list", "List the sources and their intensities.");
  sourceAdd =
      dbl("/gps/source/add", "Add a source of the given relative intensity; it becomes the current one.", "Intensity");
  sourceAdd->GetParameter(0)->SetParameterRange("Intensity >= 0.");
  sourceSet = integer("/gps/source/set", "Make the source of that index the current one.", "index", "index >= 0");
  sourceIntensity = dbl("/gps/source/intensity", "Set the relative intensity of the current source.", "Intensity");
  sourceIntensity->GetParameter(0)->SetParameterRange("Intensity >= 0.");
  sourceClear = none("/gps/source/clear", "Remove all sources.");
  sourceDelete = integer("/gps/source/delete", "Remove the source of that index.", "index", "index >= 0");
  sourceMultiple = flag("/gps/source/multiplevertex", "Fire every source in every event.");
  sourceFlat = flag("/gps/source/flatsampling", "Draw sources with equal probability, weighted by intensity.");
  sourceShow = none("/gps/source/show", "Show the current source.");

  posType = str("/gps/pos/type", "Set the position distribution type.", "PosType", "Point Plane Volume");
  posShape =
      str("/gps/pos/shape", "Set the shape of a plane or volume source.", "Shape", "Circle Square Rectangle Sphere");
  posCentre = vecUnit("/gps/pos/centre", "Set the centre of the source.", "cm");
  posRot1 = vec("/gps/pos/rot1", "Set the x' axis of the source frame.");
  posRot2 = vec("/gps/pos/rot2", "Set a vector of the x'y' plane of the source frame.");
  posHalfx = dblUnit("/gps/pos/halfx", "Set the half length in x'.", "Halfx", "cm", "Halfx >= 0.");
  posHalfy = dblUnit("/gps/pos/halfy", "Set the half length in y'.", "Halfy", "cm", "Halfy >= 0.");
  posHalfz = dblUnit("/gps/pos/halfz", "Set the half length in z'.", "Halfz", "cm", "Halfz >= 0.");
  posRadius = dblUnit("/gps/pos/radius", "Set the radius.", "Radius", "cm", "Radius >= 0.");

  angType = str("/gps/ang/type", "Set the angular distribution type.", "AngDis", "iso cos planar");
  angRot1 = vec("/gps/ang/rot1", "Set the x' axis of the angular frame.");
  angRot2 = vec("/gps/ang/rot2", "Set a vector of the x'y' plane of the angular frame.");
  angMinTheta = dblUnit("/gps/ang/mintheta", "Set the minimum polar angle.", "MinTheta", "rad");
  angMaxTheta = dblUnit("/gps/ang/maxtheta", "Set the maximum polar angle.", "MaxTheta", "rad");
  angMinPhi = dblUnit("/gps/ang/minphi", "Set the minimum azimuth.", "MinPhi", "rad");
  angMaxPhi = dblUnit("/gps/ang/maxphi", "Set the maximum azimuth.", "MaxPhi", "rad");

  eneType = str("/gps/ene/type", "Set the energy distribution type.", "EnergyDis", "Mono Lin Pow User Arb");
  eneMin = dblUnit("/gps/ene/min", "Set the minimum energy.", "eMin", "keV", "eMin >= 0.");
  eneMax = dblUnit("/gps/ene/max", "Set the maximum energy.", "eMax", "keV", "eMax >= 0.");
  eneMono =
      dblUnit("/gps/ene/mono", "Set the energy of a mono-energetic source.", "monoenergy", "keV", "monoenergy >= 0.");
  eneAlpha = dbl("/gps/ene/alpha", "Set the exponent of a power-law spectrum.", "alpha");
  eneGradient = dbl("/gps/ene/gradient", "Set the gradient of a linear spectrum.", "gradient");
  eneIntercept = dbl("/gps/ene/intercept", "Set the intercept of a linear spectrum.", "intercept");

  histTypeCmd = str("/gps/hist/type", "Choose the histogram that /gps/hist/point fills.", "HistType", "energy arb");
  histPoint = new G4UIcommand("/gps/hist/point", this);
  histPoint->SetParameter(new G4UIparameter("Ehi", 'd', false));
  histPoint->SetParameter(new G4UIparameter("Weight", 'd', false));
  histPoint->GetParameter(1)->SetParameterRange("Weight >= 0.");
  Add(histPoint, "Add a point (energy in MeV, weight) to the chosen histogram.");
  histInter = str("/gps/hist/inter", "Set the interpolation of the Arb spectrum.", "interpolation", "Lin");
  histReset = str("/gps/hist/reset", "Empty a histogram.", "HistType", "energy arb");
  histReset->GetParameter(0)->SetOmittable(true);
  histReset->GetParameter(0)->SetDefaultValue("energy");
}

void GpsMessenger::SetNewValue(G4UIcommand* command, G4String newValues) {
  const std::vector<std::string> words = SplitWords(newValues);
  auto d = [&](std::size_t i) { return G4UIcommand::ConvertToDouble(words.at(i).c_str()); };
  auto withUnit = [&]() { return G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(newValues.c_str()); };
  auto vector = [&]() { return G4UIcmdWith3Vector::GetNew3VectorValue(newValues.c_str()); };
  auto vectorUnit = [&]() { return G4UIcmdWith3VectorAndUnit::GetNew3VectorValue(newValues.c_str()); };

  // Commands about the set of sources.
  if (command == sourceList) {
    G4cout << "The number of particle sources is: " << data->GetSourceVectorSize() << G4endl;
    for (G4int i = 0; i < data->GetSourceVectorSize(); ++i)
      G4cout << "\tsource " << i << " with intensity: " << data->GetIntensity(i) << G4endl;
    return;
  }
  if (command == sourceAdd) return data->AddASource(d(0));
  if (command == sourceSet) {
    const G4int i = G4UIcommand::ConvertToInt(words.at(0).c_str());
    if (i >= data->GetSourceVectorSize())
      return Refuse(
          command, "there is no source " + words[0] + " (" + std::to_string(data->GetSourceVectorSize()) + " sources)");
    return data->SetCurrentSourceID(i);
  }
  if (command == sourceClear) return data->ClearSources();
  if (command == sourceDelete) {
    const G4int i = G4UIcommand::ConvertToInt(words.at(0).c_str());
    if (i >= data->GetSourceVectorSize()) return Refuse(command, "there is no source " + words[0]);
    return data->DeleteASource(i);
  }
  if (command == sourceMultiple) return data->SetMultipleVertex(G4UIcommand::ConvertToBool(words.at(0).c_str()));
  if (command == sourceFlat) return data->SetFlatSampling(G4UIcommand::ConvertToBool(words.at(0).c_str()));
  if (command == list) return G4ParticleTable::GetParticleTable()->DumpTable("ALL");
  if (command == verbose) return data->SetVerbosityAllSources(G4UIcommand::ConvertToInt(words.at(0).c_str()));

  // Everything else sets the current source.
  G4SingleParticleSource* s = data->GetCurrentSource();
  if (!s) return Refuse(command, "there is no source (add one with /gps/source/add)");
  if (command == sourceIntensity) return data->SetCurrentSourceIntensity(d(0));
  if (command == sourceShow) {
    G4cout << "Source " << data->GetCurrentSourceIdx() << ": "
           << (s->GetParticleDefinition() ? s->GetParticleDefinition()->GetParticleName() : G4String("no particle"))
           << ", energy distribution " << s->GetEneDist()->GetEnergyDisType() << ", position "
           << s->GetPosDist()->GetPosDisType() << ", angular " << s->GetAngDist()->GetDistType() << G4endl;
    return;
  }
  if (command == number) return s->SetNumberOfParticles(G4UIcommand::ConvertToInt(words.at(0).c_str()));
  if (command == particle) {
    if (newValues == "ion") {
      s->SetParticleDefinition(G4ParticleTable::GetParticleTable()->GetGenericIon());
      return;
    }
    G4ParticleDefinition* p = G4ParticleTable::GetParticleTable()->FindParticle(newValues);
    if (!p) {
      G4ExceptionDescription ed;
      ed << command->GetCommandPath() << ": the particle " << newValues << " is not defined.";
      return command->CommandFailed(fParameterOutOfCandidates, ed);
    }
    return s->SetParticleDefinition(p);
  }
  if (command == ion) {
    const G4ParticleDefinition* current = s->GetParticleDefinition();
    if (!current || current != G4ParticleTable::GetParticleTable()->GetGenericIon())
      return Refuse(command, "set /gps/particle ion first");
    const G4int z = G4UIcommand::ConvertToInt(words.at(0).c_str());
    const G4int a = G4UIcommand::ConvertToInt(words.at(1).c_str());
    if (z < 1 || a < z) return Refuse(command, "an ion needs 1 <= Z <= A");
    G4ParticleDefinition* p = G4IonTable::GetIonTable()->GetIon(z, a, d(3) * keV);
    if (!p) return Refuse(command, "the ion table cannot make Z = " + words[0] + ", A = " + words[1]);
    s->SetParticleDefinition(p);
    s->SetParticleCharge(d(2) < 0 ? z * eplus : d(2) * eplus);
    return;
  }
  if (command == time) return s->SetParticleTime(withUnit());
  if (command == polarization) return s->SetParticlePolarization(vector());
  if (command == direction) {
    const G4ThreeVector v = vector();
    if (v.mag2() <= 0) return Refuse(command, "the direction is a zero vector");
    s->GetAngDist()->SetAngDistType("planar");
    s->GetAngDist()->SetParticleMomentumDirection(v);
    return;
  }
  if (command == energy || command == eneMono) return s->GetEneDist()->SetMonoEnergy(withUnit());
  if (command == position || command == posCentre) return s->GetPosDist()->SetCentreCoords(vectorUnit());

  G4SPSPosDistribution* pos = s->GetPosDist();
  if (command == posType) return pos->SetPosDisType(newValues);
  if (command == posShape) {
    const G4String& type = pos->GetPosDisType();
    const bool planar = newValues != "Sphere";
    if ((type == "Plane" && !planar) || (type == "Volume" && planar) || type == "Point")
      return Refuse(command, "the shape " + newValues + " does not apply to a " + type + " source");
    return pos->SetPosDisShape(newValues);
  }
  if (command == posRot1 || command == posRot2) {
    const G4ThreeVector v = vector();
    if (v.mag2() <= 0) return Refuse(command, "the axis is a zero vector");
    return command == posRot1 ? pos->SetPosRot1(v) : pos->SetPosRot2(v);
  }
  if (command == posHalfx) return pos->SetHalfX(withUnit());
  if (command == posHalfy) return pos->SetHalfY(withUnit());
  if (command == posHalfz) return pos->SetHalfZ(withUnit());
  if (command == posRadius) return pos->SetRadius(withUnit());

  G4SPSAngDistribution* ang = s->GetAngDist();
  if (command == angType) return ang->SetAngDistType(newValues);
  if (command == angRot1 || command == angRot2) {
    const G4ThreeVector v = vector();
    if (v.mag2() <= 0) return Refuse(command, "the axis is a zero vector");
    return ang->DefineAngRefAxes(command == angRot1 ? "angref1" : "angref2", v);
  }
  if (command == angMinTheta) return ang->SetMinTheta(withUnit());
  if (command == angMaxTheta) return ang->SetMaxTheta(withUnit());
  if (command == angMinPhi) return ang->SetMinPhi(withUnit());
  if (command == angMaxPhi) return ang->SetMaxPhi(withUnit());

  G4SPSEneDistribution* ene = s->GetEneDist();
  if (command == eneType) return ene->SetEnergyDisType(newValues);
  if (command == eneMin) return ene->SetEmin(withUnit());
  if (command == eneMax) return ene->SetEmax(withUnit());
  if (command == eneAlpha) return ene->SetAlpha(d(0));
  if (command == eneGradient) return ene->SetGradient(d(0));
  if (command == eneIntercept) return ene->SetInterCept(d(0));

  if (command == histTypeCmd) {
    histType = newValues;
    return;
  }
  if (command == histPoint) {
    if (histType.empty()) return Refuse(command, "choose the histogram with /gps/hist/type first");
    const G4ThreeVector point(d(0), d(1), 0.0);
    return histType == "energy" ? ene->UserEnergyHisto(point) : ene->ArbEnergyHisto(point);
  }
  if (command == histInter) return ene->ArbInterpolate(newValues);
  if (command == histReset) return ene->ReSetHist(newValues);
}

G4String GpsMessenger::GetCurrentValue(G4UIcommand* command) {
  G4SingleParticleSource* s = data->GetCurrentSource();
  if (!s) return "";
  if (command == particle && s->GetParticleDefinition()) return s->GetParticleDefinition()->GetParticleName();
  if (command == eneType) return s->GetEneDist()->GetEnergyDisType();
  if (command == posType) return s->GetPosDist()->GetPosDisType();
  if (command == angType) return s->GetAngDist()->GetDistType();
  return "";
}

}  // namespace g4standin
