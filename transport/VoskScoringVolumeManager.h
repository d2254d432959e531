// The command scorers of a transport run, merged over all ranks at every run
// end: per mesh and quantity a total and an error, kept as running totals and
// appended by the control rank to "scoringVolume_Results.dat". Quantities
// tagged "_auto_tabular" are the program's own scoring volumes, written
// together in one table per run; other meshes each get a block of their own.
#pragma once

#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "G4StatDouble.hh"
#include "G4String.hh"
#include "G4THitsMap.hh"

class G4ScoringManager;
class G4VScoringMesh;

// A G4StatDouble rebuilt from the five doubles of one merge packet.
class G4DeserializableStatDouble : public G4StatDouble {
 public:
  explicit G4DeserializableStatDouble(const double* packet);
  ~G4DeserializableStatDouble() override = default;
};

class VoskScoringVolumeManager {
 public:
  using Row = std::map<G4String, std::pair<double, double>>;  // quantity -> (total, error)
  using Table = std::map<G4String, Row>;                       // mesh -> row
  using Merged = std::map<G4String, std::vector<double>>;      // quantity -> packets
  static constexpr int kStride = 5;

  bool IsInitialized() const { return fInitialized; }
  void Initialize(G4ScoringManager* manager);
  // Collective over the world: every rank with the same meshes and quantities.
  void Merge(double scale);

  void DumpScores(G4VScoringMesh* mesh, const Merged& merged, double scale, bool header);
  void DumpScores_Tabular(G4VScoringMesh* mesh, const Merged& merged, double scale) {
    DumpScores(mesh, merged, scale, !fHeaderWritten);
  }
  void DumpScores_Meshed(G4VScoringMesh* mesh, const Merged& merged, double scale) {
    DumpScores(mesh, merged, scale, true);
  }
  void UpdateValue(const G4String& volume, const G4String& quantity, G4StatDouble statistic, double scale);
  void WriteValue(const std::pair<double, double>& value);
  // Packets at their cell index over `cells` slots (at least one), zeros
  // where a cell was not scored, so that every rank sends the same size.
  static void GetContiguousPackets(const G4THitsMap<G4StatDouble>::map_type* cells, int slots, double* out);
  G4String StripInternalTag(const G4String& name) const;

  const Table& Accumulated() const { return fAccumulated; }
  const Table& Latest() const { return fLatest; }
  const std::map<G4String, double>& Volumes() const { return fVolumes; }
  int Timestep() const { return fTimestep; }
  // The scale of every merge, in order.
  const std::vector<double>& MergeFactors() const { return fMergeFactors; }

 private:
  bool Control() const;

  std::ofstream fResults;
  bool fHeaderWritten = false;
  std::map<G4String, double> fVolumes;
  G4String fTag = "_auto_tabular";
  int fTimestep = 0;
  bool fInitialized = false;
  Table fAccumulated, fLatest;
  std::vector<double> fMergeFactors;
};
