// Particle-transport control member of the root object (ReadNew::G4Control):
// the toolkit's start-up on every process, one transport run per field time
// step with the hand-back of its tallies, the background-field map and the
// final element charges. Toolkit types stay behind this header so that the
// root object builds without the transport toolkit.
//
// What it reads and writes of other subsystems comes in a TransportStepView
// that the root object's binding fills (root/TransportBinding.cpp); tests
// fill their own. Every failure goes to the transport's one status
// (Extract::status), which the driver agrees on with every rank and stops on.
#pragma once

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/CaseInputRecord.h"
#include "transport/HandBack.h"
#include "transport/PlumeRun.h"
#include "transport/RunOptions.h"
#include "transport/TransportRecord.h"
#include "core/TransportSettings.h"

class BaseTree;
class Extract;
class G4RunManager;
class G4VUserPhysicsList;
class TransportExceptionHandler;
class VoskActionInitialization;
class VoskRunAction;

namespace tarrow {

struct TransportStepView {
  TransportRecord* results = nullptr;  // the hand-back's vectors and the option-file switches
  Extract* extract = nullptr;
  BaseTree* tree = nullptr;
  // The run action's options, taken at start-up.
  std::function<VoskRunOptions()> runOptions;
  bool evaluateFlux = false;
  bool fluxSource = false;      // transport current densities feed the surface model
  bool backgroundField = true;  // the field map runs before every transport step
  const double* currentDt = nullptr;       // s
  const double* simulationTime = nullptr;  // the field solver's, s
  const std::vector<double>* bodyVolumes = nullptr;  // [0] total, [k] body k, m3
  // Under k - 1 the volume elements of body k.
  const std::map<int, std::unordered_set<int>>* bodyElements = nullptr;
  std::size_t nodeCount = 0;  // mesh nodes
  // Fills Ex, Ey, Ez (V/m) and the potential (V) on the control rank, n
  // values each; every process calls it together.
  std::function<void(std::array<std::vector<double>, 4>& field)> gatherField;
  // The surface records' transport current densities summed over the
  // processes: each process deposits its share of the run's primaries with
  // the whole run's normalisation, so the sum is the run's density (a mean
  // would shrink it by the process count). Every process calls it together.
  std::function<void()> sumSurfaceCurrents;
  // The surface elements' potentials, which the surface model's step leaves
  // on the control rank, onto every process before a run whose deposits
  // lower a particle's energy by them. Every process calls it together.
  std::function<void()> shareSurfacePotentials;
  // One value of this process becomes its mean over the processes (the
  // surface model's), for the plume step's current densities.
  transport::SurfaceAverage surfaceAverage;
  // The averaged-body time tables at the field time.
  double (*interpolate)(double t, const TimeTable& table) = nullptr;
  // True on every process when `ok` holds on all of them.
  std::function<bool(bool ok)> allTrue = [](bool ok) { return ok; };
};

// dosePerBody and quantitiesPerBody come with TransportSettings.
class G4Control : public TransportSettings {
 public:
  G4Control();
  ~G4Control();
  G4Control(const G4Control&) = delete;
  G4Control& operator=(const G4Control&) = delete;

  bool firstRun = false;
  std::vector<std::string> runCommands;  // the next transport run's block
  // Owned; the driver deletes them at shutdown (DeleteRunManager).
  G4RunManager* runManager = nullptr;
  VoskActionInitialization* actionInitialization = nullptr;
  // Per 1-based body number, from the body's first averaged coupled source
  // (the mesh set-up fills them): its scoring-volume name (the start-up
  // fills an empty one) and its time table (pointing into the case's
  // coupled-source tables).
  std::map<int, std::string> bodyScorers;
  std::map<int, const TimeTable*> bodyTimeTables;

  TransportStepView view;

  void G4First() { firstRun = true; }
  // Once, on every process together, after the transport extraction.
  void G4InitialCall();
  // Once per field time step, on every process, in this order.
  void NextRunPrep();
  void G4NextRun();
  // The field solver's nodal field into the run action; collective.
  void G4FieldMap();
  // "duravaSum.dat" from the control rank.
  void G4FinalCall();
  // The run manager with everything it owns, before the root object goes.
  void DeleteRunManager();

  // 0 outside their vectors.
  double DuravaDens(int element) const;
  double EdepDens(int element) const;
  double IonDose(const int* node) const;
  double NIonDose(const int* node) const;
  double LET(const int* node) const;
  // (table, bin, node), or (node, -1, -1) for the node's total; 0 with the
  // flux evaluation off.
  double FluxDens(int a, int b, int c) const;

  VoskRunAction* RunAction() const;

 private:
  bool Fail(const std::string& message);
  bool ReadOptionFiles();
  bool ScanGeometryMacro(std::vector<std::string>& physicsNames);
  bool CheckCaseMacros();
  void DeclareBodyScorers();
  void HandBack();
  void SpreadAveragedBodies();

  std::istringstream masterMacro_;
  // The hand-back's tallies in their fixed order (the charge density first,
  // the element charges third) and what its sums keep between steps.
  static constexpr std::size_t kDensityTally = 0, kSumsTally = 2;
  std::vector<handback::HeldTally> handBackTallies_;
  handback::HeldSums handBackSums_;
  std::unique_ptr<TransportExceptionHandler> exceptionHandler_;
  // A physics list that a reference list replaced: the run manager deletes
  // only the one registered last.
  std::unique_ptr<G4VUserPhysicsList> replacedPhysics_;
};

}  // namespace tarrow

// Prints GDML auxiliary entries, children with the prefix extended by "|".
struct G4GDMLAuxStructType;
void print_aux(const std::vector<G4GDMLAuxStructType>* list, std::string prefix);
