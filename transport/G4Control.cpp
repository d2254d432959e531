// The transport start-up: geometry, run manager, option files, physics,
// action set, boundary box, the case macros (checked before they run) and
// the per-body scorers.
#include "transport/G4Control.h"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "FTFP_BERT.hh"
#include "FTFP_BERT_HP.hh"
#include "G4GDMLParser.hh"
#include "G4GenericAnalysisManager.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4RunManager.hh"
#include "G4ScoringManager.hh"
#include "G4TScoreHistFiller.hh"
#include "G4UImanager.hh"
#include "core/Globals.h"
#include "transport/Extract.h"
#include "transport/ExtractFiles.h"
#include "transport/MacroCheck.h"
#include "transport/PhysicsList.h"
#include "transport/TransportExceptionHandler.h"
#include "transport/VoskActions.h"
#include "transport/VoskBoundaryBuilder.h"
#include "transport/VoskRunAction.h"

namespace tarrow {

namespace {

constexpr const char* kGeometryFile = "G4_model.gdml";
constexpr const char* kGeometryMacro = "geo_tarrow_int.in";
constexpr const char* kMasterMacro = "mast_tarrow_int.in";

void Trace(const char* what) {
  if (kVERBOSITY > 0) *kGCout << what << '\n';
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The body number of a volume name "B12_Shield": the digits (after an
// optional '-') from position 1 up to the first '_'; none without them.
bool BodyNumberOf(const std::string& name, int& body) {
  const std::size_t p = name.find('_');
  if (p == std::string::npos || p < 2) return false;
  std::size_t i = 1;
  const bool negative = name[i] == '-';
  if (negative) ++i;
  long long v = 0;
  std::size_t digits = 0;
  for (; i < p && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (name[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (digits == 0) return false;
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  body = static_cast<int>(v);
  return true;
}

// One option file of whitespace-separated numbers: a missing file keeps the
// values; each value must be a whole number (0 or 1 for a switch).
bool ReadOptionFile(const char* path, std::vector<long long*> values, const std::vector<bool>& isSwitch,
                    std::string& failure) {
  std::vector<std::string> lines;
  if (const FileOpen opened = transport::ReadLines(path, lines); opened != FileOpen::kRead) {
    if (opened == FileOpen::kMissing) return true;
    failure = transport::OpenProblem(path, opened);
    return false;
  }
  std::vector<std::pair<std::string, int>> words;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::istringstream in(lines[l]);
    for (std::string w; in >> w;) words.emplace_back(w, static_cast<int>(l) + 1);
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int line = k < words.size() ? words[k].second : static_cast<int>(lines.size()) + 1;
    char* end = nullptr;
    const std::string w = k < words.size() ? words[k].first : std::string();
    const long long v = w.empty() ? 0 : std::strtoll(w.c_str(), &end, 10);
    if (w.empty() || *end != 0 || (isSwitch[k] && v != 0 && v != 1) || v > INT_MAX || v < INT_MIN) {
      failure = transport::LineProblem(path, line, isSwitch[k] ? "the switch must be 0 or 1" : "a whole number is needed");
      return false;
    }
    *values[k] = v;
  }
  return true;
}

}  // namespace

G4Control::G4Control() = default;

// A registered action set belongs to the run manager.
G4Control::~G4Control() {
  if (runManager == nullptr) delete actionInitialization;
  DeleteRunManager();
}

bool G4Control::Fail(const std::string& message) {
  view.extract->status.Fail(message);
  *kGCout << message << std::endl;
  return false;
}

bool G4Control::ReadOptionFiles() {
  TransportRecord& r = *view.results;
  long long quiet = r.quietTransport, energy = r.trackEnergy, charge = r.trackDurava, info = r.trackInfo,
            interp = r.spectrumInterp;
  std::string failure;
  if (!ReadOptionFile("navigator_verbosity.in", {&quiet}, {true}, failure) ||
      !ReadOptionFile("energy_verbosity.in", {&energy, &charge}, {true, false}, failure) ||
      !ReadOptionFile("track_verbosity.in", {&info}, {true}, failure) ||
      !ReadOptionFile("linear_spectrum_interp.in", {&interp}, {true}, failure))
    return Fail(failure);
  r.quietTransport = quiet != 0;
  r.trackEnergy = energy != 0;
  r.trackDurava = static_cast<int>(charge);
  r.trackInfo = info != 0;
  r.spectrumInterp = interp != 0;
  *kGCout << "Turn off track warning: " << r.quietTransport << '\n'
          << "Track energy: " << r.trackEnergy << '\n'
          << "Zadizi value: " << r.trackDurava << '\n'
          << "Track Info: " << r.trackInfo << '\n'
          << "Spectrum Interpolation: " << r.spectrumInterp << '\n';
  return true;
}

// The physics choice and the production cut of the geometry macro, taken
// before the physics list exists; its "/testem/phys/addPhysics" names are
// kept to give the list before Initialize (run from the macro they would
// come after the processes are built and change nothing).
bool G4Control::ScanGeometryMacro(std::vector<std::string>& physicsNames) {
  std::vector<std::string> lines;
  if (const FileOpen opened = transport::ReadLines(kGeometryMacro, lines); opened != FileOpen::kRead)
    return opened == FileOpen::kMissing || Fail(transport::OpenProblem(kGeometryMacro, opened));
  int secondSection = 0;
  bool scoreCreate = false;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    if (Contains(line, "addPhysics FTFP_BERT_NIEL")) kBERT_NIEL = true;
    else if (Contains(line, "addPhysics FTFP_BERT_HP")) kBERT_HP = true;
    else if (Contains(line, "addPhysics FTFP_BERT")) kBERT = true;
    std::istringstream words(line);
    std::string first, name;
    if (words >> first && first == "/testem/phys/addPhysics" && words >> name) physicsNames.push_back(name);
    if (Contains(line, "#new spectrum section") && secondSection == 0) secondSection = static_cast<int>(l) + 1;
    if (first == "/score/create/realWorldLogVol" || first == "/score/create/boxMesh") scoreCreate = true;
    if (Contains(line, "G4Cut")) {
      std::istringstream in(line);
      std::string skip;
      in >> skip;
      double cut = 0.0;
      if (!(in >> cut)) cut = 0.0;
      kG4Cut = cut;
      *kGCout << "\nG4 Cut Manually Set: " << kG4Cut << "\n\n";
      if (kG4Cut == 0.0)
        *kGCout << transport::LineProblem(kGeometryMacro, static_cast<int>(l) + 1,
                                          "warning: the production cut reads as 0")
                << '\n';
    }
  }
  // One section's flux weights the scorers' merge of the whole run, so with
  // further sections their totals would be wrong.
  if (secondSection > 0 && (scoreCreate || dosePerBody || quantitiesPerBody))
    return Fail(transport::LineProblem(kGeometryMacro, secondSection,
                                       "scoring volumes (per-body scorers or \"/score/create\") take one spectrum "
                                       "section only; this line opens a second"));
  return true;
}

// The geometry macro, the macros it runs and the master macro hold no shell
// command and name only existing commands: the toolkit would otherwise stop
// a macro silently at its first unknown line.
bool G4Control::CheckCaseMacros() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  const CommandExists exists = [ui](const std::string& c) { return ui->FindCommand(c.c_str()) != nullptr; };
  // The master macro's lines run after the geometry macro, with the
  // aliases it left. The geometry macro may be left out; a name that is no
  // regular file may not.
  MacroState state;
  if (tarrow::CaseFileKind(kGeometryMacro) != tarrow::FileOpen::kMissing)
    if (auto f = CheckMacro(kGeometryMacro, exists, state)) return Fail(Describe(*f));
  if (auto f = CheckMacro(kMasterMacro, exists, state)) return Fail(Describe(*f));
  return true;
}

void G4Control::DeclareBodyScorers() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  const auto apply = [&](const std::string& c) {
    if (const int code = ui->ApplyCommand(c); code != 0)
      Fail("The scorer command \"" + c + "\" failed with code " + std::to_string(code));
  };
  for (G4LogicalVolume* volume : *G4LogicalVolumeStore::GetInstance()) {
    const std::string name = volume->GetName();
    int body = 0;
    const bool numbered = BodyNumberOf(name, body);
    if (Contains(name, "World")) continue;
    if (quantitiesPerBody) {
      apply("/score/create/realWorldLogVol " + name + " 0");
      apply("/score/quantity/cellCharge Durava_auto_tabular e+");
      apply("/score/quantity/trackLength TrackLength_auto_tabular");
      apply("/score/quantity/energyDeposit Energy_auto_tabular MeV");
      apply("/score/quantity/doseDeposit Dose_auto_tabular gray");
      apply("/score/close");
      if (numbered)
        if (auto it = bodyScorers.find(body); it != bodyScorers.end() && it->second.empty()) it->second = name;
    } else if (dosePerBody) {
      apply("/score/create/realWorldLogVol " + name + " 0");
      apply("/score/quantity/doseDeposit TotalDose_auto_tabular gray");
      apply("/score/close");
    }
  }
}

void G4Control::G4InitialCall() {
  try {
    kMyGPE = kMyRank;
    // Checked on every process before anything is built: a refusal on one
    // stops them all here, before the first collective of a run.
    const tarrow::FileOpen geometry = tarrow::CaseFileKind(kGeometryFile);
    bool ok = geometry == tarrow::FileOpen::kRead ||
              Fail(std::string(kGeometryFile) + " cannot be read" +
                   (geometry == tarrow::FileOpen::kMissing ? "" : std::string(": it ") + tarrow::FileOpenProblem(geometry)));
    ok = ok && ReadOptionFiles();
    std::vector<std::string> physicsNames;
    ok = ok && ScanGeometryMacro(physicsNames);
    masterMacro_.str("");
    masterMacro_.clear();
    if (ok)
      if (const tarrow::FileOpen opened = tarrow::OpenCaseStream(kMasterMacro, masterMacro_);
          opened != tarrow::FileOpen::kRead)
        ok = Fail("unable to open mast_tarrow_int.in: " +
                  (opened == tarrow::FileOpen::kMissing ? std::string() : "it " + std::string(tarrow::FileOpenProblem(opened)) + "; ") +
                  "the transport has no runs");
    if (!view.allTrue(ok)) return;

    // The handler goes in before the first toolkit call that can raise (the
    // geometry reader): without one the toolkit aborts the process.
    if (runManager == nullptr) delete actionInitialization;
    DeleteRunManager();
    exceptionHandler_ = std::make_unique<TransportExceptionHandler>(&view.extract->status);
    G4GDMLParser parser;
    G4VPhysicalVolume* world = nullptr;
    try {
      parser.Read(kGeometryFile, false);
      world = parser.GetWorldVolume("Default");
    } catch (const std::exception& e) {
      // The toolkit's reader does not always name the file.
      RunStatus& status = view.extract->status;
      const std::string why = status.ok() ? e.what() : status.message();
      status.Clear();
      Fail(std::string(kGeometryFile) + ": the geometry cannot be read: " + why);
      return;
    }
    if (!view.allTrue(world != nullptr || Fail(std::string(kGeometryFile) + " has no world volume")))
      return;

    Trace("ReadNew::G4Control::G4RunManager");
    runManager = new G4RunManager;
    G4ScoringManager::GetScoringManager()->SetVerboseLevel(1);
    G4GenericAnalysisManager::Instance();
    static G4TScoreHistFiller<G4GenericAnalysisManager> histFiller;

    Trace("ReadNew::G4Control::UserInitialization");
    runManager->SetUserInitialization(new VoskDetectorConstruction(world));
    Trace("ReadNew::G4Control::UserInitialization-2");
    auto* physics = new PhysicsList;
    for (const std::string& name : physicsNames) physics->AddPhysicsList(name);
    runManager->SetUserInitialization(physics);
    const std::string stars(29, '*');
    if (kBERT_HP || kBERT) {
      const char* name = kBERT_HP ? "FTFP_BERT_HP" : "FTFP_BERT";
      *kGCout << '\n' << stars << "\nAdding physics " << name << '\n' << stars << "\n\n";
      replacedPhysics_.reset(physics);
      if (kBERT_HP) runManager->SetUserInitialization(new FTFP_BERT_HP(1));
      else runManager->SetUserInitialization(new FTFP_BERT(1));
    }
    Trace("ReadNew::G4Control::UserInitialization-2");

    actionInitialization = new VoskActionInitialization;
    actionInitialization->fExtract = view.extract;
    actionInitialization->fTree = view.tree;
    actionInitialization->fOptions = view.runOptions();
    Trace("ReadNew::G4Control::UserInitialization-3");
    runManager->SetUserInitialization(actionInitialization);
    VoskRunAction& run = *actionInitialization->fRunAction;
    run.Initial();
    // The field solver's sources read the deposits from the first step on,
    // also one that runs no transport.
    TransportRecord& r = *view.results;
    r.g4DuravaDens = run.fDuravaDens;
    r.g4DuravaSums = run.fDuravaSums;
    r.g4EdepDens = run.fEdepDens;
    r.g4IonDose = run.fIonDose;
    r.g4NIonDose = run.fNIonDose;
    r.g4LET = run.fLET;

    Trace("ReadNew::G4Control::Initialize()");
    runManager->Initialize();
    Trace("ReadNew::G4Control::G4UImanager");
    G4UImanager* ui = G4UImanager::GetUIpointer();
    if (view.results->quietTransport) {
      G4cout.rdbuf(nullptr);
      runManager->SetVerboseLevel(0);
      for (const char* c : {"/control/verbose 0", "/run/verbose 0", "/event/verbose 0", "/tracking/verbose 0",
                            "/geometry/navigator/verbose 0", "/geometry/test/verbosity 0",
                            "/geometry/test/tolerance 1.0e-6 m"})
        ui->ApplyCommand(c);
    }
    *kGCout << '\n';
    Trace("ReadNew::G4Control::LogicalVolumeStore");

    VoskBoundaryBuilder boundary(kGCout);
    for (G4LogicalVolume* volume : *G4LogicalVolumeStore::GetInstance()) {
      const G4GDMLAuxListType aux = parser.GetVolumeAuxiliaryInformation(volume);
      if (aux.empty()) continue;
      *kGCout << "Auxiliary Information is found for Logical Volume :  " << volume->GetName() << '\n';
      print_aux(&aux, "|");
    }
    *kGCout << "\nGlobal auxiliary info:\n\n";
    print_aux(parser.GetAuxList(), "|");
    *kGCout << '\n';

    if (!view.allTrue(view.extract->status.ok() && CheckCaseMacros())) return;
    *kGCout << "Running standard simulation" << std::endl;
    const int code = ui->ApplyCommand(std::string("/control/execute ") + kGeometryMacro);
    if (!view.allTrue(code == 0 || Fail(std::string(kGeometryMacro) + " stopped with code " + std::to_string(code) +
                                        " (the toolkit's message above names the command)")))
      return;
    boundary.Construct();
    DeclareBodyScorers();

    std::cout << "Opening mast_tarrow_int.in" << std::endl;
  } catch (const std::exception& e) {
    Fail(std::string("The transport start-up stopped: ") + e.what());
  }
}

void G4Control::DeleteRunManager() {
  // The run manager deletes the action set with itself.
  delete runManager;
  runManager = nullptr;
  actionInitialization = nullptr;
  replacedPhysics_.reset();
  exceptionHandler_.reset();
}

VoskRunAction* G4Control::RunAction() const {
  return actionInitialization ? actionInitialization->fRunAction : nullptr;
}

}  // namespace tarrow

void print_aux(const std::vector<G4GDMLAuxStructType>* list, std::string prefix) {
  if (list == nullptr) return;
  for (const G4GDMLAuxStructType& entry : *list) {
    *kGCout << prefix << entry.type << " : " << entry.value << " " << entry.unit << std::endl;
    if (entry.auxList) print_aux(entry.auxList, prefix + "|");
  }
}
