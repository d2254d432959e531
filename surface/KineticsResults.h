// Where and how the surface chemistry writes its etched thickness every step:
// a text file (ElmerPost frames or table blocks), a group of the shared HDF5
// result file, or a group of each field rank's own HDF5 file.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarrow {

struct KineticsOutput {
  bool controlRank = true;
  bool minimalFileWriting = false;
  bool hdf5Serial = false;   // shared "DURAVA_results.h5"; wins over per rank
  bool hdf5PerRank = false;  // "vuzUVORIZ_results" + world rank + ".h5"
  bool elmer = false;        // ElmerPost layout of the text file
  int frames = 0;            // total steps of the case, for the ElmerPost header
  int deflate = 0;
  int worldRank = 0;
  std::string directory = ".";
  const std::vector<std::array<double, 3>>* coords = nullptr;  // per mesh node
  const std::vector<std::vector<int>>* volumeElements = nullptr;
  const std::vector<std::vector<int>>* boundaryElements = nullptr;
  // The nodes of the rank's own file, in the order of its "/Mesh/Nodes"
  // (filled by the result set-up, after this one); null: none.
  const std::vector<int>* partitionNodes = nullptr;
};

inline const char* kKineticsTextFile = "kineticSURFACE_results.dat";
inline const char* kKineticsGroup = "/kineticSURFACE_results";

}  // namespace tarrow
