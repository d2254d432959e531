// State of the result writers that lives for the whole run: which files this
// run has made, each writer's first-write switch, the dose totals, the
// rank's node list of per-rank output, and whether a writer has failed.
#pragma once

#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Members and methods of the root object that the result writers own; the
// methods write the root object's results (driver/ResultRoot.cpp).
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
  // The file the field text stream writes (the final file at shutdown).
  std::string fieldTextName = "vuzUVORIZ_results.dat";

  // ---- the ElmerPost mesh section of every ElmerPost writer ----
  using IntRows = std::vector<std::vector<int>>;
  // Appends the mesh's elements to the twelve lists: triangles,
  // quadrilaterals, six-node triangles, tetrahedra, ten-node tetrahedra,
  // hexahedra, wedges, then the one-based bodies of lists 4, 6, 7 and 5 and
  // the boundaries of lists 1 to 3; returns the element count.
  int HeaderFill(IntRows& triangles, IntRows& quadrilaterals, IntRows& triangles6, IntRows& tetrahedra,
                 IntRows& tetrahedra10, IntRows& hexahedra, IntRows& wedges, std::vector<int>& tetBodies,
                 std::vector<int>& hexBodies, std::vector<int>& wedgeBodies, std::vector<int>& tet10Bodies,
                 std::vector<int>& boundaryNumbers);
  // The element lines of lists that HeaderFill filled.
  void HeaderWrite(std::ofstream& out, IntRows& triangles, IntRows& quadrilaterals, IntRows& triangles6,
                   IntRows& tetrahedra, IntRows& tetrahedra10, IntRows& hexahedra, IntRows& wedges,
                   std::vector<int>& tetBodies, std::vector<int>& hexBodies, std::vector<int>& wedgeBodies,
                   std::vector<int>& tet10Bodies, std::vector<int>& boundaryNumbers);

  // ---- text results (control rank) ----
  void PrintElmerHeader(int frames);
  void PrintFinalEHeader(int frames);
  void PrintResults();
  void PrintPreResults();
  void PrintEPICHeader(int frames);
  void PrintPICResults();
  void PrintSpaceDurava(int frames);
  void PrintEFluxHeader(int frames, int table);
  void PrintFluxValues(int table);
  // ---- serial HDF5 file (control rank) ----
  void PrintPreResultsHDF5();
  void PrintResultsHDF5();
  void PrintPICResultsHDF5();
  void PrintFluxValuesHDF5(int table);
  void PrintSpaceDuravaHDF5(int frames);
  // ---- per-rank HDF5 files (field ranks) ----
  void ElementPartitionNodes();
  void PrintPreResultsHDF5Parallel();
  void PrintResultsHDF5Parallel();
  void PrintFluxValuesHDF5Parallel(int table);
  void PrintPICResultsHDF5Parallel();
  void PrintSpaceDuravaHDF5Parallel(int frames);
  // The set-up check of the HDF5 output (deflate level, result path); false
  // records the failure.
  bool ResultSettingsUsable(bool perRank);
};
