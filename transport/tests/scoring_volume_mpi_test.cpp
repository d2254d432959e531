// The scoring volumes merged over the ranks: the merged statistics equal
// those of all entries filled on one process, whatever the rank count, and
// the control rank's "scoringVolume_Results.dat" keeps its layout.
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4ScoringManager.hh"
#include "G4UImanager.hh"
#include "G4UnitsTable.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/VoskScoringVolumeManager.h"

namespace {

// Rank r's entries of a quantity: four values with unequal weights.
void FillRank(G4StatDouble& s, int r, double sign) {
  for (int i = 0; i < 4; ++i) s.fill(sign * (10.0 * r + i + 1.0), 1.0 + 0.1 * i);
}

G4StatDouble Serial(int ranks, double sign) {
  G4StatDouble s;
  for (int r = 0; r < ranks; ++r) FillRank(s, r, sign);
  return s;
}

// The total and error of all entries at once, from the statistic's own sums.
std::pair<double, double> Expected(G4StatDouble s, double c) {
  s.scale(c);
  const double total = c * s.sum_wx();
  return {total, std::abs(s.rms() / (std::sqrt(static_cast<double>(s.n())) * s.mean())) * total};
}

// A scoring volume over a new block, with its quantities ("kind name unit"),
// through the scoring commands as a case macro declares it.
G4VScoringMesh* RealWorldMesh(const char* lv, double half, const std::vector<std::string>& quantities) {
  G4Material* si = G4NistManager::Instance()->FindOrBuildMaterial("G4_Si");
  new G4LogicalVolume(new G4Box(std::string(lv) + "Box", half, 2 * half, 3 * half), si, lv);
  G4ScoringManager* scoring = G4ScoringManager::GetScoringManager();  // brings the commands
  G4UImanager* ui = G4UImanager::GetUIpointer();
  EXPECT_EQ(ui->ApplyCommand(std::string("/score/create/realWorldLogVol ") + lv), 0);
  for (const std::string& q : quantities) EXPECT_EQ(ui->ApplyCommand("/score/quantity/" + q), 0) << q;
  EXPECT_EQ(ui->ApplyCommand("/score/close"), 0);
  return scoring->FindMesh(lv);
}

std::vector<std::string> Lines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(ScoringVolumes, MergedOverRanksEqualsAllEntriesOnOneProcess) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kMPIControl = 0;
  const bool control = kMyRank == kMPIControl;
  coretest::ScratchDir folder;
  if (control) std::ofstream("scoringVolume_Results.dat") << "from an earlier simulation\n";

  G4VScoringMesh* probe = RealWorldMesh("Probe", 1.0, {"energyDeposit Edep MeV"});  // untagged: a block of its own
  G4VScoringMesh* volume = RealWorldMesh("Slab", 1.0,  // 2 x 4 x 6 mm
                                         {"cellCharge Durava_auto_tabular e+", "trackLength TrackLength_auto_tabular mm"});
  G4VScoringMesh* sparse = RealWorldMesh("Sparse", 0.5, {"cellCharge Durava_auto_tabular e+"});
  ASSERT_TRUE(probe != nullptr && volume != nullptr && sparse != nullptr);

  G4StatDouble s;
  FillRank(s, kMyRank, 1.0);
  volume->GetScoreMap().at("Durava_auto_tabular")->set(0, s);
  volume->GetScoreMap().at("TrackLength_auto_tabular")->set(0, s);
  // Scored on the control rank only: the others still send their zeros.
  G4StatDouble negative;
  FillRank(negative, kMyRank, -1.0);
  if (control) probe->GetScoreMap().at("Edep")->set(0, negative);
  G4StatDouble two;
  two.fill(5.0);
  two.fill(6.0);
  if (control) sparse->GetScoreMap().at("Durava_auto_tabular")->set(0, two);

  VoskScoringVolumeManager m;
  m.Initialize(G4ScoringManager::GetScoringManagerIfExist());
  EXPECT_NEAR(m.Volumes().at("Slab"), 48.0, 1e-9);
  const double scale = 2.5;
  m.Merge(scale);
  m.Merge(scale);

  const int ranks = kWorldSize;
  const double u = G4UnitDefinition::GetValueOf("e+");
  const auto charge = Expected(Serial(ranks, 1.0), scale / u);
  const auto& latest = m.Latest().at("Slab");
  EXPECT_NEAR(latest.at("Durava_auto_tabular").first, charge.first, 1e-12 * std::abs(charge.first));
  EXPECT_NEAR(latest.at("Durava_auto_tabular").second, charge.second, 1e-9 * std::abs(charge.second));
  // Fluence: track length over the volume, per cm2.
  const auto fluence = Expected(Serial(ranks, 1.0), scale / (0.01 * 48.0));
  EXPECT_NEAR(latest.at("Fluence").first, fluence.first, 1e-9 * fluence.first);
  // Two merges of the same numbers: totals add, errors add in quadrature.
  const auto& accumulated = m.Accumulated().at("Slab").at("Durava_auto_tabular");
  EXPECT_NEAR(accumulated.first, 2 * charge.first, 1e-12 * std::abs(charge.first));
  EXPECT_NEAR(accumulated.second, std::sqrt(2.0) * charge.second, 1e-9 * charge.second);
  const auto edep = Expected(Serial(1, -1.0), scale / G4UnitDefinition::GetValueOf("MeV"));
  EXPECT_NEAR(m.Latest().at("Probe").at("Edep").first, edep.first, 1e-12 * std::abs(edep.first));
  // Two entries are too few for a total.
  EXPECT_EQ(m.Latest().at("Sparse").at("Durava_auto_tabular"), std::make_pair(0.0, 0.0));
  EXPECT_EQ(m.Timestep(), 2);

  if (!control) return;
  const auto lines = Lines("scoringVolume_Results.dat");
  ASSERT_EQ(lines.size(), 14u);
  for (const int merge : {0, 1}) {
    SCOPED_TRACE(merge);
    const std::size_t b = 7 * static_cast<std::size_t>(merge);
    const std::string step = "TIMESTEP " + std::string(std::to_string(merge)) + std::string(14, ' ');
    EXPECT_EQ(lines[b], step + std::string("Edep (MeV)") + std::string(17, ' '));
    EXPECT_EQ(lines[b + 1].substr(0, 15), "Probe" + std::string(10, ' '));
    EXPECT_EQ(lines[b + 1].size(), 15u + 27u);  // a negative total's item is as wide
    // A negative total's percentage has one digit less.
    EXPECT_TRUE(std::regex_match(lines[b + 1].substr(15), std::regex(R"(-\d\.\d{4}e[+-]\d\d \+/- \d\.\d{3}e[+-]\d\d% )")))
        << lines[b + 1];
    EXPECT_EQ(lines[b + 2], "");
    EXPECT_EQ(lines[b + 3], step + "Durava (e+)" + std::string(16, ' ') + "TrackLength (mm)" + std::string(11, ' ') +
                                "Fluence (percm2)" + std::string(12, ' '));
    EXPECT_EQ(lines[b + 4].substr(0, 15), "Slab" + std::string(11, ' '));
    EXPECT_EQ(lines[b + 4].size(), 15u + 3 * 27u);
    EXPECT_EQ(lines[b + 5], "Sparse" + std::string(9, ' ') + "0.0000e+00 +/- 0.0000e+00% ");
    EXPECT_EQ(lines[b + 6], "");
  }
}

}  // namespace
