// State of the result writers that lives for the whole run: which files this
// run has made, each writer's first-write switch, the dose totals, the
// rank's node list of per-rank output, and whether a writer has failed.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct ResultRecord {
  // The run's first write to a file creates it; later writes open it.
  bool hdf5FileMade = false;
  bool hdf5RankFileMade = false;

  // First-write switches, one per writer.
  bool femResultsFirst = true;  // shared by the text and serial field writers
  bool picResultsFirst = true;
  bool fluxResultsFirst = true;
  bool spaceDuravaFirst = true;
  bool spaceDuravaTextFirst = true;
  bool rankFemResultsFirst = true;
  bool rankPicResultsFirst = true;
  bool rankFluxResultsFirst = true;
  bool rankSpaceDuravaFirst = true;

  // Frame counter of the particle-in-cell text file.
  int ElmerTime2 = 0;

  // Dose integrals per mesh node, and the field time of the previous output
  // they were advanced to.
  std::vector<double> totalIonDose, totalNonIonDose, totalLET;
  double doseTime = 0.0;
  bool doseStarted = false;

  // Per-rank output: the distinct nodes of the rank's elements in order of
  // first appearance, the inverse map, and where each one's value sits in a
  // node-layout vector: (slot, position), slot -1 when the rank holds none.
  std::vector<int> localNodes;
  std::unordered_map<int, int> localNodeIndex;
  std::vector<std::pair<int, int>> localNodeSlots;

  // A failed write stops this rank's writers; the driver ends the run.
  bool writersFailed = false;
  std::string writerFailure;

  // Folder of the result files; empty: the working directory.
  std::string resultDir;
};
