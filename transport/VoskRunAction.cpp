#include "transport/VoskRunAction.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "G4ChordFinder.hh"
#include "G4DormandPrince745.hh"
#include "G4EqMagElectricField.hh"
#include "G4FieldManager.hh"
#include "G4InterpolationDriver.hh"
#include "G4Run.hh"
#include "G4RunManager.hh"
#include "G4ScoringManager.hh"
#include "G4TransportationManager.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "surface/MeshInitialize.h"
#include "transport/VoskBackgroundField.h"

namespace {

using MI = tarrow::MeshInitialize;

constexpr const char* kExitMarker = "az94lgg2y_EMexit.txt";
constexpr const char* kStaleMarker = "az94lgg2y_G4exit.txt";
constexpr double kJoulesPerMeV100 = keDurava * 1e8;  // J per MeV, times 100 (rad)
// The surface deposits of the flux source test a triangle moved this far (m)
// along its normal.
constexpr double kSurfaceShift = 1e-5;

void WorldBarrier() {
  if (kWorldSize > 1) WMPI_Barrier(WMPI_COMM_WORLD);
}

// The background field's objects live to the end of the process (the field
// manager keeps them); a new set replaces the previous one. The chord
// finder owns its integration driver, as in the toolkit.
struct BackgroundFieldSet {
  std::unique_ptr<VoskBackgroundField> field;
  std::unique_ptr<G4EqMagElectricField> equation;
  std::unique_ptr<G4DormandPrince745> stepper;
  std::unique_ptr<G4ChordFinder> chordFinder;
};
BackgroundFieldSet& FieldSet() {
  static BackgroundFieldSet set;
  return set;
}

}  // namespace

VoskRunAction::VoskRunAction() = default;

void VoskRunAction::TakeOptions(const VoskRunOptions& o) {
  fQuietNavigator = o.quietNavigator;
  fSpectrumInterp = o.spectrumInterp;
  fTrackInfo = o.trackInfo;
  fTrackEnergy = o.trackEnergy;
  fTrackDurava = o.trackDurava;
  fSurfaceFlux = o.surfaceFlux;
  fBackgroundField = o.backgroundField;
  fMinEpsilon = o.minEpsilon;
  fMaxEpsilon = o.maxEpsilon;
  fEvaluateFlux = o.evaluateFlux;
  fSeriesDone = o.seriesDone;
  fSpareOption = o.spareOption;
  fNoRunOutput = o.noRunOutput;
  fDeterministic = o.deterministic;
  fCurrentDt = o.currentDt;
  fSurfaceYield = o.surfaceYield;
  fRoot = o.root;
}

int VoskRunAction::WhichEnergyBin(double energy) const {
  return Extract::WhichEnergyBin(energy, fExtract->energyBinEdges);
}

void VoskRunAction::Initial() {
  if (kPlumeSim) {
    fPlume = std::make_unique<Plume>();
    if (!fPlume->failure.empty()) fExtract->status.Fail(fPlume->failure);
  }
  fScoring = std::make_unique<VoskScoringVolumeManager>();
  fRunCount = 0;
  std::remove(kStaleMarker);
  const auto nodes = static_cast<std::size_t>(fExtract->nodeCount);
  const auto elements = static_cast<std::size_t>(fExtract->elementCount);
  fNodeField.assign(nodes, {0.0, 0.0, 0.0});
  NodeFieldChanged();
  fNodePotential.assign(nodes, 0.0);
  fDuravaDens.assign(elements, 0.0);
  if (fEvaluateFlux)
    fFluxTables.assign(3, std::vector<std::vector<double>>(fExtract->energyBinEdges.size() + 1,
                                                           std::vector<double>(nodes, 0.0)));
  fEdepDens.assign(elements, 0.0);
  fIonDose.assign(nodes, 0.0);
  fNIonDose.assign(nodes, 0.0);
  fLET.assign(nodes, 0.0);
  fDuravaSums.assign(elements, 0.0);
  // Deposits on the surface need the surface model's yield per particle.
  if ((fSurfaceFlux || kPlumeSim) && !fSurfaceYield)
    fExtract->status.Fail(
        "Transport deposits on the surface (the flux source of globalSim.dat line 4, or the plume) need the "
        "surface model's charge yield, which is not bound");
  BuildFieldInitial();
}

void VoskRunAction::BuildFieldInitial() {
  *kGCout << "********Background field info**************" << std::endl;
  if (!fBackgroundField) {
    *kGCout << "********Background field is OFF**************" << std::endl;
    return;
  }
  *kGCout << "********Background field is ON**************" << std::endl;
  BackgroundFieldSet set;
  set.field = std::make_unique<VoskBackgroundField>(this);
  set.equation = std::make_unique<G4EqMagElectricField>(set.field.get());
  fField = set.field.get();
  fEquation = set.equation.get();
  fMinStep = 0.01;
  fFieldManager = G4TransportationManager::GetTransportationManager()->GetFieldManager();
  fFieldManager->SetDetectorField(fField);
  set.stepper = std::make_unique<G4DormandPrince745>(fEquation, 8);
  set.chordFinder = std::make_unique<G4ChordFinder>(new G4InterpolationDriver<G4DormandPrince745>(
      fMinStep, set.stepper.get(), set.stepper->GetNumberOfVariables(), 0));
  fFieldManager->SetChordFinder(set.chordFinder.get());
  if (fMinEpsilon > 0) fFieldManager->SetMinimumEpsilonStep(fMinEpsilon);
  if (fMaxEpsilon > 0) fFieldManager->SetMaximumEpsilonStep(fMaxEpsilon);
  if (kDeltaOneStep > 0) {
    fFieldManager->SetDeltaOneStep(kDeltaOneStep);
    set.chordFinder->SetDeltaChord(kDeltaOneStep);
  }
  FieldSet() = std::move(set);
}

namespace {

// v as n zeros: only the entries at `at` are cleared where v already has
// that length (every other entry is 0 already).
void ZeroAt(std::vector<double>& v, std::size_t n, const std::vector<int>& at, bool whole) {
  if (whole || v.size() != n) {
    v.assign(n, 0.0);
    return;
  }
  for (const int i : at)
    if (static_cast<std::size_t>(i) < n) v[static_cast<std::size_t>(i)] = 0.0;
}

}  // namespace

void VoskRunAction::SizeRunTallies() {
  Extract& x = *fExtract;
  const auto elements = static_cast<std::size_t>(x.elementCount);
  const auto nodes = static_cast<std::size_t>(x.nodeCount);
  const std::size_t extent = std::max(x.elementVolume.size(), x.elementNodes.size());
  // The first run, or another mesh: every entry is cleared once.
  const bool whole = fTouched.Extent() != std::max(extent, elements) || fHeldNodes.Extent() != nodes;
  const std::vector<int>& touched = fTouched.List();
  for (std::vector<double>* t : {&x.elementDurava, &x.elementEnergy, &x.elementIonDose, &x.elementNonIonDose,
                                 &x.elementLET})
    ZeroAt(*t, elements, touched, whole);
  ZeroAt(fDuravaDens, elements, fHeldElements, whole);
  ZeroAt(fEdepDens, elements, fHeldElements, whole);
  ZeroAt(fDuravaSums, x.elementDurava.size(), fHeldElements, whole);
  for (std::vector<double>* t : {&fIonDose, &fNIonDose, &fLET}) ZeroAt(*t, nodes, fHeldNodes.List(), whole);
  if (fEvaluateFlux) {
    const std::size_t bins = x.energyBinEdges.size() + 1;
    const auto shaped = [bins](const auto& tables) {
      if (tables.size() != 3) return false;
      for (const auto& t : tables)
        if (t.size() != bins) return false;
      return true;
    };
    if (whole || !shaped(x.elementFlux))
      x.elementFlux.assign(3, std::vector<std::vector<double>>(bins, std::vector<double>(x.elementNodes.size(), 0.0)));
    else
      for (auto& t : x.elementFlux)
        for (auto& b : t) ZeroAt(b, x.elementNodes.size(), touched, false);
    if (whole || !shaped(fFluxTables))
      fFluxTables.assign(3, std::vector<std::vector<double>>(bins, std::vector<double>(nodes, 0.0)));
    else
      for (auto& t : fFluxTables)
        for (auto& b : t) ZeroAt(b, nodes, fHeldNodes.List(), false);
  }
  if (whole) {
    fTouched.Resize(std::max(extent, elements));
    fHeldNodes.Resize(nodes);
    fNodeShares.assign(x.nodeElements.size(), 0.0);
    for (std::size_t n = 0; n < x.nodeElements.size(); ++n) fNodeShares[n] = static_cast<double>(x.nodeElements[n].size());
  } else {
    fTouched.Clear();
    fHeldNodes.Clear();
  }
  fHeldElements.clear();
  // The deposits test this at every step, without a hash look-up.
  fSmall.assign(extent, 0);
  for (const int e : x.smallElements)
    if (e >= 0 && static_cast<std::size_t>(e) < fSmall.size()) fSmall[static_cast<std::size_t>(e)] = 1;
}

void VoskRunAction::HoldTouched() {
  fTouched.Ascending(fHeldElements);
  const Extract& x = *fExtract;
  for (const int e : fHeldElements)
    if (static_cast<std::size_t>(e) < x.elementNodes.size())
      for (const int k : x.elementNodes[static_cast<std::size_t>(e)]) fHeldNodes.Add(static_cast<std::size_t>(k - 1));
}

void VoskRunAction::BuildSectionWeights() {
  const Extract& x = *fExtract;
  const double processes = kWorldSize, perProcess = x.particlesPerRunValue;
  const double den = (processes * perProcess) * keDurava;
  fLetUnit = kJoulesPerMeV100 / den;
  const double sections = static_cast<double>(x.spectrumFlux.size());
  const double h = kJoulesPerMeV100 / ((processes * perProcess) * keDurava);

  int largestSource = -1;
  std::size_t count = std::max<std::size_t>(x.spectrumFlux.size(), 1);
  for (const auto& [source, section] : x.sourceSection) {
    largestSource = std::max(largestSource, source);
    if (section >= 0) count = std::max(count, static_cast<std::size_t>(section) + 1);
  }
  fSourceSections.assign(static_cast<std::size_t>(largestSource + 1), -1);
  for (const auto& [source, section] : x.sourceSection)
    if (source >= 0 && section >= 0) fSourceSections[static_cast<std::size_t>(source)] = section;

  fSectionWeights.assign(count, {});
  for (std::size_t k = 0; k < count; ++k) {
    const bool scaled = k == 0 || k - 1 < x.sectionScales.size();
    const bool flux = k < x.spectrumFlux.size() && fRunCount >= 1 &&
                      static_cast<std::size_t>(fRunCount - 1) < x.spectrumFlux[k].size();
    if (!scaled || !flux) continue;
    SectionWeights& w = fSectionWeights[k];
    const double s = k == 0 ? x.sourceScale : x.sectionScales[k - 1];
    const double f = x.spectrumFlux[k][static_cast<std::size_t>(fRunCount - 1)];
    w.hasFlux = true;
    w.scale = s;
    w.energy = ((kJoulesPerMeV100 * sections) * f) / den;
    w.source = ((s * sections) * f) / den;
    w.track = (sections * (1.0 / (processes * perProcess))) * f;
    w.heating = (sections * h) * f;
  }
}

bool VoskRunAction::ExitRequested() const {
  double found = 0.0;
  if (kMyRank == kMPIControl) found = std::ifstream(kExitMarker).is_open() ? 1.0 : 0.0;
  if (kWorldSize > 1) WMPI_Bcast(&found, 1, WMPI_DOUBLE, kMPIControl, WMPI_COMM_WORLD);
  return found != 0.0;
}

void VoskRunAction::BeginOfRunAction(const G4Run*) {
  if (!fDeterministic) {
    CLHEP::HepRandomEngine* engine = CLHEP::HepRandom::getTheEngine();
    engine->setSeed(std::rand() % 10000 + 1, 4);
    if (kMyGPE != 0) {
      const auto s = static_cast<std::uint32_t>(engine->getSeed());
      const auto r = static_cast<std::uint32_t>(std::rand() % 100);
      // 32-bit signed arithmetic, wrapping as the engine's seed type would.
      const auto product = static_cast<std::int32_t>((static_cast<std::uint32_t>(kMyGPE) + r) * s);
      engine->setSeed(static_cast<long>(product), 4);
    }
  }
  const bool plume = kPlumeRun;
  if (!plume) SizeRunTallies();
  if (G4RunManager* rm = G4RunManager::GetRunManager()) rm->SetRandomNumberStore(fDeterministic);
  if (!plume) {
    ++fRunCount;
    *kGCout << "Run Number: " << fRunCount << '\n';
    // The plume run after it would truncate the tracks of this run.
    if (fRunCount == fTrackRun && kMyRank == kMPIControl)
      fExtract->trackFile.open("SimulationTracks.dat", std::ios::out | std::ios::trunc);
  }
  BuildSectionWeights();
  fStopped = ExitRequested();
  if (fStopped) {
    *kGCout << "RECEIVED AN EXIT CODE FROM EM SIMULATION\n" << "LEAVING THE PROGRAM\n";
    fExtract->status.Fail(std::string("Stopped at the start of transport run ") + std::to_string(fRunCount) +
                          ": the exit marker " + kExitMarker + " is present");
  }
  // A run after a failure adds nothing: the transport control stops every
  // process once the run is over.
  if (!fExtract->status.ok()) {
    fStopped = true;
    if (G4RunManager* rm = G4RunManager::GetRunManager()) rm->AbortRun();
    return;
  }
  const std::size_t surfaceElements = std::min(MI::kMeshElems.size(), MI::kLMaterialsEle.size());
  if (plume) {
    Plume::kBeamAcum = 0;
    for (std::size_t j = 0; j < surfaceElements; ++j) MI::kLMaterialsEle[j].plumeCurrent = 0.0;
    fSurface.Build(MI::kMeshElems, MI::kMeshNodes, MI::kLMaterialsEle, 0.0);
  } else if (fSurfaceFlux) {
    for (std::size_t j = 0; j < surfaceElements; ++j) MI::kLMaterialsEle[j].transportCurrent = 0.0;
    fSurface.Build(MI::kMeshElems, MI::kMeshNodes, MI::kLMaterialsEle, kSurfaceShift);
  } else {
    fSurface.Clear();
  }
}

void VoskRunAction::EndOfRunAction(const G4Run* run) {
  const bool plume = kPlumeRun;
  WorldBarrier();
  if (!plume && !fStopped) {
    const Extract& x = *fExtract;
    const int source = fGenerator ? fGenerator->SourceIndex() : 0;
    const auto found = x.sourceSection.find(source);
    int section = 0;
    if (found == x.sourceSection.end()) kTransportRunNotes.UnmatchedSource(source);
    else section = found->second;
    double flux = 0.0;
    if (section >= 0 && static_cast<std::size_t>(section) < x.spectrumFlux.size() && fRunCount >= 1 &&
        static_cast<std::size_t>(fRunCount - 1) < x.spectrumFlux[static_cast<std::size_t>(section)].size())
      flux = x.spectrumFlux[static_cast<std::size_t>(section)][static_cast<std::size_t>(fRunCount - 1)];
    else
      kTransportRunNotes.SectionWithoutFlux(section, fRunCount);
    const double dt = fCurrentDt ? *fCurrentDt : 0.0;
    const double factor =
        dt * x.sourceScale * flux / (kWorldSize * keDurava * static_cast<double>(x.particlesPerRun));
    if (!fScoring) fScoring = std::make_unique<VoskScoringVolumeManager>();
    if (!fScoring->IsInitialized()) fScoring->Initialize(G4ScoringManager::GetScoringManagerIfExist());
    fScoring->Merge(factor);
  }
  WorldBarrier();
  *kGCout << std::endl
          << "--------------------End of Local Run------------------------" << std::endl
          << " The run consists of " << (run ? run->GetNumberOfEvent() : 0) << std::endl
          << "------------------------------------------------------------" << std::endl;
  kTransportRunNotes.EndOfRun(*kGCout);
  if (fNoRunOutput || plume || fStopped) return;
  const Extract& x = *fExtract;
  if (x.runCount > 20) *kGCout << "Approximate percent complete: " << fRunCount * 100.0 / x.runCount << '\n';
  const int n = x.spectrumFlux.empty() ? 0 : static_cast<int>(x.spectrumFlux[0].size());
  if (fRunCount >= 1 && fRunCount <= n) {
    HoldTouched();
    WriteItC();
    WriteItE();
    if (fRunCount == n) {
      if (kMyRank == kMPIControl) fExtract->trackFile.close();
      fSeriesDone = true;
      *kGCout << "G4 finishing up\n";
    }
  }
}
