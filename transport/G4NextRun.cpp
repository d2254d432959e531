// One transport step: the next block of the master macro, its run (and the
// plume's), and the hand-back of the run action's tallies summed over the
// processes; the background-field map before it and the element charges
// at the end of the simulation.
#include <ostream>

#include "G4UImanager.hh"
#include "core/Globals.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"
#include "transport/HandBack.h"
#include "transport/PlumeRun.h"
#include "transport/VoskRunAction.h"

namespace tarrow {

namespace {

void WorldBarrier() {
  if (kWorldSize > 1) WMPI_Barrier(WMPI_COMM_WORLD);
}

void ApplyQuiet(G4UImanager* ui) {
  for (const char* c : {"/control/verbose 0", "/run/verbose 0", "/event/verbose 0", "/tracking/verbose 0",
                        "/geometry/navigator/verbose 0", "/geometry/test/verbosity 0",
                        "/geometry/test/tolerance 1.0e-6 m"})
    ui->ApplyCommand(c);
}

}  // namespace

void G4Control::NextRunPrep() {
  if (!handback::ReadRunBlock(masterMacro_, runCommands)) *kGCout << "ERROR processing next run info" << std::endl;
}

void G4Control::G4NextRun() {
  if (!view.extract) return;  // no start-up
  ++kElmerStart;
  VoskRunAction* run = RunAction();
  // Every process must run the same runs: after a failure on any none runs.
  if (!view.allTrue(run != nullptr && view.extract->status.ok())) return;
  if ((view.fluxSource || kPlumeSim) && view.shareSurfacePotentials) view.shareSurfacePotentials();
  G4UImanager* ui = G4UImanager::GetUIpointer();
  if (view.results->quietTransport) ApplyQuiet(ui);
  bool ok = true;
  for (const std::string& command : runCommands) {
    // A comment is no command, as in a macro file.
    if (const auto first = command.find_first_not_of(" \t\r"); first != std::string::npos && command[first] == '#')
      continue;
    const int code = ui->ApplyCommand(command);
    if (code != 0) {
      ok = Fail("mast_tarrow_int.in: the command \"" + command + "\" failed with code " + std::to_string(code) +
                " in transport step " + std::to_string(kElmerStart));
      break;
    }
  }
  if (!view.allTrue(ok && view.extract->status.ok())) return;

  firstRun = false;
  WorldBarrier();
  if (view.fluxSource) {
    if (!view.sumSurfaceCurrents) {
      Fail("The flux source is on, but no surface model takes its current densities");
      return;
    }
    view.sumSurfaceCurrents();
  }
  WorldBarrier();
  // The plume step adds its sources on its first call, runs the plume and
  // averages its current densities; nothing while the plume is off.
  if (kPlumeSim) {
    const bool plumeOk = view.surfaceAverage
                             ? transport::PlumeStep(*run, view.surfaceAverage)
                             : Fail("The plume is on, but no surface model averages its current densities");
    if (!view.allTrue(plumeOk && view.extract->status.ok())) return;
  }
  HandBack();
}

void G4Control::HandBack() {
  TransportRecord& r = *view.results;
  const VoskRunAction& run = *RunAction();
  const std::vector<int>& elements = run.HeldElements();
  const std::vector<int>& nodes = run.HeldNodes();
  std::vector<handback::HeldTally>& t = handBackTallies_;
  t.assign({{&run.fDuravaDens, &r.g4DuravaDens, &elements},
            {&run.fEdepDens, &r.g4EdepDens, &elements},
            {&run.fDuravaSums, &r.g4DuravaSums, &elements},
            {&run.fIonDose, &r.g4IonDose, &nodes},
            {&run.fNIonDose, &r.g4NIonDose, &nodes},
            {&run.fLET, &r.g4LET, &nodes}});
  for (std::size_t k = 0; k < r.g4FluxTables.size(); ++k) {
    if (k >= run.fFluxTables.size()) {
      r.g4FluxTables[k].clear();
      continue;
    }
    r.g4FluxTables[k].resize(run.fFluxTables[k].size());
    if (!view.evaluateFlux) {
      r.g4FluxTables[k] = run.fFluxTables[k];
      continue;
    }
    for (std::size_t b = 0; b < run.fFluxTables[k].size(); ++b)
      t.push_back({&run.fFluxTables[k][b], &r.g4FluxTables[k][b], &nodes});
  }
  handBackSums_.Sum(t);
  const Extract& x = *view.extract;
  handBackSums_.Scale(kSumsTally, handback::TimestepFactor(x.timestepControlsA, x.timestepControlsB, kElmerStart));
  SpreadAveragedBodies();
}

// A coupled averaged body takes its scorer's charge, spread evenly.
void G4Control::SpreadAveragedBodies() {
  if (bodyScorers.empty()) return;
  const VoskScoringVolumeManager* scoring = RunAction()->fScoring.get();
  for (const auto& [k, name] : bodyScorers) {
    handback::AveragedBody b;
    if (auto t = bodyTimeTables.find(k); t != bodyTimeTables.end() && t->second && view.interpolate)
      b.sourceFactor = view.interpolate(*view.simulationTime, *t->second);
    b.volume = handback::ValueAt(*view.bodyVolumes, k);
    bool known = false;
    if (scoring) {
      const auto& latest = scoring->Latest();
      const auto row = latest.find(name);
      const auto& accumulated = scoring->Accumulated();
      if (row != latest.end() && accumulated.count(name)) {
        const auto q = row->second.find("Durava_auto_tabular");
        known = q != row->second.end();
        if (known) b.scorerTotal = q->second.first;
      }
    }
    b.knownScorer = known;
    const auto set = view.bodyElements->find(k - 1);
    b.elements = set == view.bodyElements->end() ? nullptr : &set->second;
    if (b.elements)
      for (const int e : *b.elements)
        if (e >= 0) handBackSums_.Wrote(kDensityTally, static_cast<std::size_t>(e));
    if (!handback::SpreadAveragedBody(b, *view.currentDt, view.results->g4DuravaDens))
      *kGCout << " *** Coupled_Averaged source linked to unknown scorer -- " << name << ", ignoring. ***"
              << std::endl;
  }
}

void G4Control::G4FieldMap() {
  if (!view.gatherField) return;  // no start-up
  const std::size_t n = view.nodeCount;
  std::array<std::vector<double>, 4> field;
  for (auto& f : field) f.assign(n, 0.0);
  view.gatherField(field);
  if (kWorldSize > 1)
    for (auto& f : field) WMPI_Bcast(f.data(), static_cast<int>(n), WMPI_DOUBLE, kMPIControl, WMPI_COMM_WORLD);
  VoskRunAction* run = RunAction();
  if (run == nullptr) return;
  run->fNodeField.resize(n);
  for (std::size_t i = 0; i < n; ++i) run->fNodeField[i] = {field[0][i], field[1][i], field[2][i]};
  run->NodeFieldChanged();
  run->fNodePotential = std::move(field[3]);
}

void G4Control::G4FinalCall() {
  if (kMyRank != kMPIControl || !view.results) return;
  if (!handback::WriteDuravaSums("duravaSum.dat", view.results->g4DuravaSums))
    Fail("duravaSum.dat could not be written");
}

double G4Control::DuravaDens(int e) const { return handback::ValueAt(view.results->g4DuravaDens, e); }
double G4Control::EdepDens(int e) const { return handback::ValueAt(view.results->g4EdepDens, e); }
double G4Control::IonDose(const int* n) const { return n ? handback::ValueAt(view.results->g4IonDose, *n) : 0.0; }
double G4Control::NIonDose(const int* n) const { return n ? handback::ValueAt(view.results->g4NIonDose, *n) : 0.0; }
double G4Control::LET(const int* n) const { return n ? handback::ValueAt(view.results->g4LET, *n) : 0.0; }
double G4Control::FluxDens(int a, int b, int c) const {
  return handback::FluxDens(*view.results, view.evaluateFlux, a, b, c);
}

}  // namespace tarrow
