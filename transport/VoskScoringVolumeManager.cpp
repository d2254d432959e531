/*
 * Sums the cell statistics of the command scorers over all ranks and turns them into running
 * totals with errors. Initialize has to come first: it opens the results file on the control rank
 * and seeds a row per mesh, and DumpScores passes over quantities that have no seeded entry. Merge
 * then packs each score map into fixed-size packets, adds them across ranks and hands the sums to
 * DumpScores. From there UpdateValue books the numbers on every rank, while WriteValue prints them
 * on the control rank alone.
 */
#include "transport/VoskScoringVolumeManager.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4ScoringManager.hh"
#include "G4VScoringMesh.hh"
#include "core/Globals.h"

namespace {

constexpr char kResultsFile[] = "scoringVolume_Results.dat";
// Mass and density are both taken in grams from the toolkit's MeV-based units.
constexpr double kPerGram = 6.241509074460762e21;

// NaN and infinities become 0, so callers may divide by a zero mean or total and still get a
// printable number.
double FiniteOrZero(double v) { return std::isfinite(v) && std::abs(v) <= DBL_MAX ? v : 0.0; }

bool Tagged(const G4String& name, const G4String& tag) { return name.find(tag) != G4String::npos; }
bool TrackLength(const G4String& name) { return name.find("TrackLength") != G4String::npos; }

// The product of the three segment counts, for example 2 x 3 x 4 = 24. The floor of 1 keeps a
// packet buffer from being empty, since DumpScores reads five doubles from it.
int CellSlots(G4VScoringMesh* mesh) {
  G4int n[3] = {1, 1, 1};
  mesh->GetNumberOfSegments(n);
  const long slots = static_cast<long>(n[0]) * n[1] * n[2];
  return slots > 0 ? static_cast<int>(slots) : 1;
}

}  // namespace

// The order must match GetContiguousPackets. All five values are plain sums, so packets added over
// ranks rebuild the statistic that a single process would have held.
G4DeserializableStatDouble::G4DeserializableStatDouble(const double* packet) {
  reset();
  m_n = static_cast<G4int>(packet[0]);
  m_sum_w = packet[1];
  m_sum_w2 = packet[2];
  m_sum_wx = packet[3];
  m_sum_wx2 = packet[4];
}

bool VoskScoringVolumeManager::Control() const { return kMyRank == kMPIControl; }

G4String VoskScoringVolumeManager::StripInternalTag(const G4String& name) const {
  G4String s = name;
  const auto at = s.find(fTag);
  if (at != G4String::npos) s.erase(at, fTag.size());
  return s;
}

void VoskScoringVolumeManager::Initialize(G4ScoringManager* manager) {
  if (fInitialized) {
    std::cout << "Attempted to Initialize scoring manager twice -- ignoring." << std::endl;
    return;
  }
  if (manager == nullptr || manager->GetNumberOfMesh() == 0) {
    fInitialized = true;
    return;
  }
  if (Control()) {
    // Before the first merge an earlier results file is removed; after that the stream only
    // appends.
    if (fTimestep == 0) std::remove(kResultsFile);
    fResults.open(kResultsFile, std::ios::out | std::ios::app);
    fResults << std::setprecision(4) << std::scientific << std::left;
  }
  for (std::size_t i = 0; i < manager->GetNumberOfMesh(); ++i) {
    G4VScoringMesh* mesh = manager->GetMesh(static_cast<G4int>(i));
    const G4String& name = mesh->GetWorldName();
    Row row;
    bool volumeRecorded = false;
    for (const auto& [quantity, map] : mesh->GetScoreMap()) {
      (void)map;
      row[quantity] = {0.0, 0.0};
      if (!volumeRecorded && Tagged(quantity, fTag)) {
        // The gram factor cancels and leaves the volume in mm3: 2 g at 0.001 g/mm3 gives 2000. It
        // later divides the track length to give the fluence.
        if (G4LogicalVolume* lv = mesh->GetMeshElementLogical(); lv != nullptr && fVolumes.count(name) == 0)
          fVolumes[name] = (lv->GetMass() / kPerGram) / (lv->GetMaterial()->GetDensity() / kPerGram);
        volumeRecorded = true;
      }
      if (TrackLength(quantity)) row["Fluence"] = {0.0, 0.0};
    }
    fAccumulated.emplace(name, std::move(row));
  }
  fInitialized = true;
}

void VoskScoringVolumeManager::GetContiguousPackets(const G4THitsMap<G4StatDouble>::map_type* cells, int slots,
                                                    double* out) {
  // The map need not hold every cell, so the whole buffer is cleared first. Cell 2 starts at index
  // 10.
  for (int k = 0; k < slots * kStride; ++k) out[k] = 0.0;
  if (cells == nullptr) return;
  for (const auto& [cell, stat] : *cells) {
    // A cell beyond the mesh's own count has no slot all ranks agree on.
    if (cell < 0 || cell >= slots || stat == nullptr) continue;
    double* p = out + static_cast<std::ptrdiff_t>(cell) * kStride;
    p[0] = stat->n();
    p[1] = stat->sum_w();
    p[2] = stat->sum_w2();
    p[3] = stat->sum_wx();
    p[4] = stat->sum_wx2();
  }
}

void VoskScoringVolumeManager::Merge(double scale) {
  fMergeFactors.push_back(scale);
  G4ScoringManager* manager = G4ScoringManager::GetScoringManagerIfExist();
  if (manager == nullptr || manager->GetNumberOfMesh() == 0) return;
  std::vector<std::pair<G4VScoringMesh*, Merged>> tabular;
  for (std::size_t i = 0; i < manager->GetNumberOfMesh(); ++i) {
    G4VScoringMesh* mesh = manager->GetMesh(static_cast<G4int>(i));
    const int slots = CellSlots(mesh);
    Merged merged;
    bool lastTagged = false;
    for (const auto& [quantity, map] : mesh->GetScoreMap()) {
      lastTagged = Tagged(quantity, fTag);
      // The score map iterates in name order, so ranks with the same meshes enter the same
      // reductions with equal sizes. A rank that skipped one would leave the others waiting.
      std::vector<double> send(static_cast<std::size_t>(slots * kStride)), receive(send.size());
      GetContiguousPackets(map != nullptr ? map->GetMap() : nullptr, slots, send.data());
      WMPI_Barrier(WMPI_COMM_WORLD);
      WMPI_Allreduce(send.data(), receive.data(), static_cast<int>(send.size()), WMPI_DOUBLE, WMPI_SUM,
                     WMPI_COMM_WORLD);
      WMPI_Barrier(WMPI_COMM_WORLD);
      merged[quantity] = std::move(receive);
    }
    // Untagged meshes are written at once. Tagged ones wait for the loop to end, so that their
    // rows stand together under one header, taken from the first of them.
    if (!lastTagged) {
      DumpScores(mesh, merged, scale, true);
      if (Control()) fResults << std::endl;
    } else {
      tabular.emplace_back(mesh, std::move(merged));
    }
  }
  for (const auto& [mesh, merged] : tabular) {
    DumpScores(mesh, merged, scale, !fHeaderWritten);
    fHeaderWritten = true;
  }
  if (Control()) fResults << std::endl;
  ++fTimestep;
  fHeaderWritten = false;
}

void VoskScoringVolumeManager::DumpScores(G4VScoringMesh* mesh, const Merged& merged, double scale, bool header) {
  const bool control = Control();
  if (header && control) {
    fResults << "TIMESTEP " << std::setw(15) << fTimestep;
    for (const auto& [quantity, values] : merged) {
      (void)values;
      fResults << std::setw(27) << StripInternalTag(quantity) + " (" + mesh->GetPSUnit(quantity) + ")";
      if (TrackLength(quantity)) fResults << std::setw(28) << "Fluence (percm2)";
    }
    fResults << std::endl;
  }
  const G4String& name = mesh->GetWorldName();
  if (control) fResults << std::setw(15) << name;
  for (const auto& [quantity, values] : merged) {
    const G4DeserializableStatDouble statistic(values.data());
    const double u = mesh->GetPSUnitValue(quantity);
    auto row = fAccumulated.find(name);
    if (row == fAccumulated.end() || row->second.count(quantity) == 0) continue;
    UpdateValue(name, quantity, statistic, scale / u);
    WriteValue(fAccumulated[name][quantity]);
    if (TrackLength(quantity)) {
      // Track length in mm over the volume in mm3, per cm2; a mesh with no
      // recorded volume has no fluence to give.
      const double v = fVolumes[name];
      // The factor 0.01 turns mm2 into cm2: 50 mm of track in 1000 mm3 gives 50 / (0.01 x 1000) =
      // 5 per cm2. UpdateValue scales its own copy, so the statistic is still in mm here.
      UpdateValue(name, "Fluence", statistic, v > 0.0 ? scale / (0.01 * v) : 0.0);
      WriteValue(fAccumulated[name]["Fluence"]);
    }
  }
  if (control) fResults << std::endl;
}

void VoskScoringVolumeManager::UpdateValue(const G4String& volume, const G4String& quantity, G4StatDouble statistic,
                                           double scale) {
  double total = 0.0, error = 0.0;
  if (statistic.n() > 2) {
    statistic.scale(scale);
    const double mean = statistic.mean();
    // This equals the scaled sum of wx: with sum_w 4, sum_wx 20 and scale 0.5 the mean is 2.5 and
    // the total 10. With n = 4 and an rms of 0.5 the relative error is 0.5 / (2 x 2.5) = 0.1, so
    // the error is 1.
    total = mean * statistic.sum_w();
    const double r = FiniteOrZero(std::abs(statistic.rms() / (std::sqrt(static_cast<double>(statistic.n())) * mean)));
    error = r * total;
  }
  auto& accumulated = fAccumulated[volume][quantity];
  accumulated.first += total;
  // Totals of successive runs add directly but errors add in quadrature, 3 and 4 giving 5. fLatest
  // keeps this merge alone.
  accumulated.second = std::sqrt(accumulated.second * accumulated.second + error * error);
  fLatest[volume][quantity] = {total, error};
}

void VoskScoringVolumeManager::WriteValue(const std::pair<double, double>& value) {
  if (!Control()) return;
  const auto [total, error] = value;
  const double p = FiniteOrZero(std::abs(error * 100.0 / total));
  if (total >= 0.0) {
    fResults << total << " +/- " << p << "% ";
  } else {
    // The minus sign takes a column, so the percentage gives up one digit to hold the width.
    // Precision persists in the stream and has to be set back to 4.
    fResults << total << " +/- " << std::setprecision(3) << p << std::setprecision(4) << "% ";
  }
}
