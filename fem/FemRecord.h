// Members and methods of the root object that the field solver owns.
#pragma once

#include <vector>

struct FemRecord {
  // Per mesh node, the volume elements of the field solver's assembly around
  // it, and the node's local number (0-3 corner, 4-9 edge) in each.
  std::vector<std::vector<int>> femNodeElements;
  std::vector<std::vector<int>> femNodeLocalNumbers;
  // Field time of the last progress report; the surface model reads it.
  double fieldReportTime = 0.0;
};
