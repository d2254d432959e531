// The run action's source switches around plume runs, the hand-over of a
// run's element tallies into the result arrays, and the diagnostic files of
// its destructor.
#include <charconv>
#include <fstream>
#include <string>

#include "G4FieldManager.hh"
#include "G4UImanager.hh"
#include "core/Globals.h"
#include "transport/VoskBackgroundField.h"
#include "transport/VoskRunAction.h"

std::vector<double> energy_tracking_1, energy_tracking_2;

namespace {

// This process's copy of a diagnostic file: the control rank's under the
// name, rank r's under the name and "." r.
std::string ProcessFile(const std::string& name) {
  return kMyRank == kMPIControl ? name : name + "." + std::to_string(kMyRank);
}

// Per node, the mean over the elements that share it (0 without elements).
void NodeAverages(const std::vector<std::vector<int>>& nodeElements, const std::vector<double>& element,
                  std::vector<double>& node) {
  for (std::size_t n = 0; n < node.size(); ++n) {
    double sum = 0.0;
    if (n < nodeElements.size()) {
      const std::vector<int>& list = nodeElements[n];
      const double count = static_cast<double>(list.size());
      for (const int e : list) sum += element[static_cast<std::size_t>(e)] / count;
    }
    node[n] = sum;
  }
}

}  // namespace

void VoskRunAction::ZeroSources() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  for (std::size_t i = 0; i < fExtract->sourceIntensity.size(); ++i) {
    ui->ApplyCommand("/gps/source/set " + std::to_string(i));
    ui->ApplyCommand("/gps/source/intensity 1.0e-20");
  }
}

void VoskRunAction::ResetSources() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  for (std::size_t i = 0; i < fExtract->sourceIntensity.size(); ++i) {
    ui->ApplyCommand("/gps/source/set " + std::to_string(i));
    // The shortest text that reads back as the same double.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, fExtract->sourceIntensity[i]).ptr;
    ui->ApplyCommand("/gps/source/intensity " + std::string(text, end));
  }
}

void VoskRunAction::WriteItC() {
  const Extract& x = *fExtract;
  const std::size_t elements = std::min(fDuravaSums.size(), x.elementDurava.size());
  for (std::size_t j = 0; j < elements; ++j) fDuravaSums[j] += x.elementDurava[j];
  for (std::size_t j = 0; j < std::min(fDuravaDens.size(), x.elementDurava.size()); ++j)
    fDuravaDens[j] = x.elementDurava[j];
  if (fEvaluateFlux)
    for (std::size_t t = 0; t < x.elementFlux.size() && t < fFluxTables.size(); ++t)
      for (std::size_t b = 0; b < x.elementFlux[t].size() && b < fFluxTables[t].size(); ++b)
        NodeAverages(x.nodeElements, x.elementFlux[t][b], fFluxTables[t][b]);
  energy_tracking_1.push_back(fDepositedEnergy);
  energy_tracking_2.push_back(fTotalEnergy);
  fDepositedEnergy = 0.0;
  fTotalEnergy = 0.0;
  energy_tracking_1.push_back(0.0);
  energy_tracking_2.push_back(0.0);
}

void VoskRunAction::WriteItE() {
  const Extract& x = *fExtract;
  for (std::size_t j = 0; j < std::min(fDuravaDens.size(), x.elementEnergy.size()); ++j)
    fEdepDens[j] = x.elementEnergy[j];
  NodeAverages(x.nodeElements, x.elementIonDose, fIonDose);
  NodeAverages(x.nodeElements, x.elementNonIonDose, fNIonDose);
  NodeAverages(x.nodeElements, x.elementLET, fLET);
}

VoskRunAction::~VoskRunAction() {
  // The field manager outlives this run action: it must not reach it.
  if (fFieldManager && fField && fFieldManager->GetDetectorField() == fField) {
    fFieldManager->SetDetectorField(nullptr);
    fFieldManager->SetChordFinder(nullptr);
  }
  if (fTrackEnergy) {
    std::ofstream out(ProcessFile("mesh.energy"));
    out << "Deposited_Energy" << "   " << "Total_Energy" << '\n';
    for (std::size_t i = 0; i < energy_tracking_1.size(); ++i)
      out << energy_tracking_1[i] << "   " << energy_tracking_2[i] << '\n';
  }
  if (fTrackInfo && fExtract) {
    const Extract& x = *fExtract;
    std::ofstream out(ProcessFile("mesh.track_info"));
    out << "Nodes: " << x.nodeCount << '\n';
    // Without a counted run in the flux list there is no scale for the counts.
    const bool scaled = !x.spectrumFlux.empty() && fRunCount >= 1 &&
                        static_cast<std::size_t>(fRunCount - 1) < x.spectrumFlux[0].size();
    if (scaled) {
      const double scale = x.spectrumFlux[0][static_cast<std::size_t>(fRunCount - 1)] /
                           (kWorldSize * x.particlesPerRunValue);
      for (std::size_t j = 0; j < x.elementTrackCounts.size(); ++j) {
        out << j << "   ";
        for (const auto& [name, count] : x.elementTrackCounts[j])
          out << name << "   " << count * scale * x.sourceScale << "   ";
        out << '\n';
      }
    }
  }
}
