// The run action, hub of every transport run (one per process): the links to
// the transport input data and the element search tree, the nodal field of
// the background field, the option switches, the plume source, the
// scoring-volume tallies and the per-run result arrays that the transport
// control copies into the root object after each transport step.
//
// A run zeroes the element tallies at its start and hands them over into the
// result arrays at its end: charge and energy per element, doses, LET and
// flux as node averages. A plume run (kPlumeRun) adds only surface deposits:
// it clears and hands over nothing else, so the results of the run before it
// stay.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "G4UserRunAction.hh"
#include "transport/Extract.h"
#include "transport/IndexSet.h"
#include "transport/Plume.h"
#include "transport/RunNotes.h"
#include "transport/RunOptions.h"
#include "transport/SurfaceFilter.h"
#include "transport/VoskPrimaryGeneratorAction.h"
#include "transport/VoskScoringVolumeManager.h"

class BaseTree;
class G4EqMagElectricField;
class G4FieldManager;
class VoskBackgroundField;

class VoskRunAction : public G4UserRunAction {
 public:
  VoskRunAction();
  ~VoskRunAction() override;

  void BeginOfRunAction(const G4Run* run) override;
  void EndOfRunAction(const G4Run* run) override;

  // One-time set-up, after the action set has linked the run action and
  // copied the options.
  void Initial();
  void BuildFieldInitial();

  // Bin of the flux tables: 0 below the first edge, n at or above the last.
  int WhichEnergyBin(double energy) const;
  // Inside the transport domain box, bounds inclusive (false for a NaN).
  bool DomainCheck(double x, double y, double z) const {
    const std::array<double, 6>& b = fExtract->domainBox;
    return b[0] <= x && x <= b[1] && b[2] <= y && y <= b[3] && b[4] <= z && z <= b[5];
  }

  // The domain sources off (1.0e-20) and back at their intensities, around
  // plume runs.
  void ZeroSources();
  void ResetSources();
  // The run's element tallies into the result arrays, at the elements and
  // nodes HoldTouched took from the run's marks.
  void WriteItC();
  void WriteItE();

  // Copies the option switches (the action set does, before it makes the
  // stepping action).
  void TakeOptions(const VoskRunOptions& options);

  // What one fired particle of a spectrum section weighs in this run.
  struct SectionWeights {
    bool hasFlux = false;  // the section's flux list has this run
    double scale = 0;      // s: the section's source scale
    double energy = 0;     // A = 1.60218e-11 nS w / (P N 1.60218e-19)
    double source = 0;     // B = s nS w / (P N 1.60218e-19)
    double track = 0;      // (nS (1 / (P N))) w: times s q, a track's charge weight
    double heating = 0;    // (nS h) w with h = 1.60218e-11 / (P N 1.60218e-19)
  };
  // The weights of the section of the source that fired the current event.
  // A source without a section takes section 0; both conditions are noted.
  const SectionWeights& CurrentSection() const {
    const int source = fGenerator ? fGenerator->SourceIndex() : 0;
    int k = source >= 0 && static_cast<std::size_t>(source) < fSourceSections.size()
                ? fSourceSections[static_cast<std::size_t>(source)]
                : -1;
    if (k < 0) {
      kTransportRunNotes.UnmatchedSource(source);
      k = 0;
    }
    const SectionWeights& w = fSectionWeights[static_cast<std::size_t>(k)];
    if (!w.hasFlux) kTransportRunNotes.SectionWithoutFlux(k, fRunCount);
    return w;
  }
  // An element of the mesh that takes deposits: not too small.
  bool Receives(int e) const { return !fSmall[static_cast<std::size_t>(e)]; }
  // Every write into Extract's element tallies marks its element: the next
  // run clears only these, and the hand-over visits only these.
  void Touch(int e) { fTouched.Add(static_cast<std::size_t>(e)); }
  // The elements and nodes whose entries of the result arrays below may be
  // non-zero (what the last handed-over run wrote); the rest are 0.
  const std::vector<int>& HeldElements() const { return fHeldElements; }
  const std::vector<int>& HeldNodes() const { return fHeldNodes.List(); }
  // 1.60218e-11 / (P N 1.60218e-19): divides an energy deposit into LET.
  double LetUnit() const { return fLetUnit; }
  // The surface elements near a step (built at the start of every run that
  // deposits on the surface).
  const SurfaceFilter& Surface() const { return fSurface; }

  // The discharge-path search over the nodal field (kept, not called by a
  // run): element field values above their thresholds, and at transport
  // step 10 a random path from a fixed point into fNodeSets.
  void ArcCheck();
  std::vector<int> Branch(const std::array<double, 3>& start, std::vector<std::array<double, 3>>& points,
                          std::vector<int>& seeds) const;
  std::array<double, 3> RandStep(const std::array<double, 3>& from, std::array<double, 3>& direction,
                                 double length) const;
  // The nearest node of the element holding p (0-based) and its distance;
  // -1 outside the box or the mesh.
  std::pair<int, double> NodeNum(const std::array<double, 3>& p) const;
  // The holding element's fourth material value; -1 outside the box or the mesh.
  double CoordCond(const std::array<double, 3>& p) const;
  static bool Exist(const std::string& path);

  // ---- members ----
  Extract* fExtract = nullptr;
  BaseTree* fTree = nullptr;
  std::vector<std::unordered_set<int>> fNodeSets;
  int fRunCount = 0;
  int fTrackRun = 1;
  std::vector<double> fNodePotential;
  // Per node the field solver's Ex, Ey, Ez (V/m), side by side: a field
  // look-up reads one line per node instead of three.
  std::vector<std::array<double, 3>> fNodeField;
  // Whoever changes fNodeField says so, and the field look-ups form their
  // element means afresh.
  void NodeFieldChanged() { ++fNodeFieldMap; }
  std::uint64_t NodeFieldMap() const { return fNodeFieldMap; }
  std::unique_ptr<Plume> fPlume;
  VoskPrimaryGeneratorAction* fGenerator = nullptr;
  std::unique_ptr<VoskScoringVolumeManager> fScoring;
  std::vector<std::vector<std::vector<double>>> fFluxTables;  // [charge class][bin][node]
  std::vector<double> fDuravaSums;
  std::vector<double> fDuravaDens;
  std::vector<double> fEdepDens;
  std::vector<double> fIonDose;
  std::vector<double> fNIonDose;
  std::vector<double> fLET;
  bool fSeriesDone = false;
  bool fQuietNavigator = false;
  bool fSpareOption = false;
  bool fSpectrumInterp = false;
  bool fTrackEnergy = false;
  int fTrackDurava = 0;
  bool fSurfaceFlux = false;
  bool fNoRunOutput = false;
  bool fBackgroundField = true;
  double fDepositedEnergy = 0;
  double fTotalEnergy = 0;
  double fMinEpsilon = -1;
  double fMaxEpsilon = -1;
  bool fTrackInfo = false;
  bool fEvaluateFlux = false;
  VoskBackgroundField* fField = nullptr;
  G4EqMagElectricField* fEquation = nullptr;
  G4FieldManager* fFieldManager = nullptr;
  double fMinStep = 0.01;

  // ---- from the root object, besides the switches ----
  bool fDeterministic = false;
  const double* fCurrentDt = nullptr;
  SurfaceChargeYield fSurfaceYield = nullptr;
  const ReadNew* fRoot = nullptr;

 private:
  void SizeRunTallies();
  // The touched elements and their nodes become the held ones.
  void HoldTouched();
  void BuildSectionWeights();
  // The control rank's answer about the exit marker, on every rank.
  bool ExitRequested() const;

  std::vector<unsigned char> fSmall;  // per element: in Extract's smallElements
  std::uint64_t fNodeFieldMap = 1;
  transport::IndexSet fTouched;      // elements this run wrote
  std::vector<int> fHeldElements;
  transport::IndexSet fHeldNodes;
  std::vector<double> fNodeShares;  // per node, the number of its elements
  std::vector<int> fSourceSections;  // by source index; -1 without a section
  std::vector<SectionWeights> fSectionWeights;
  double fLetUnit = 0;
  SurfaceFilter fSurface;
  // This run adds nothing: the exit marker or an earlier failure stops the
  // transport.
  bool fStopped = false;
};

// The hand-over's energy totals of this process, two entries per run (the
// run's total, then 0); written to "mesh.energy" at shutdown.
extern std::vector<double> energy_tracking_1, energy_tracking_2;
