// Members and methods of the root object that the field solver owns.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "fem/FieldImport.h"

class ReadNew;

struct FemRecord {
  // Per mesh node, the volume elements of the field solver's assembly around
  // it, and the node's local number (0-3 corner, 4-9 edge) in each.
  std::vector<std::vector<int>> femNodeElements;
  std::vector<std::vector<int>> femNodeLocalNumbers;
  // Field time of the last progress report; the surface model reads it.
  double fieldReportTime = 0.0;

  // ---- imported incident fields (fem/ImportBinding.cpp) ----
  // Reads the table of import `id` (component 0-2, table file) into
  // fieldImports; false when it cannot be read or is malformed (logged with
  // the file and line). Bound by the root object's constructor, so that the
  // case reader below the field solver can reach it.
  bool (*importTable)(ReadNew& root, int id, int component, const std::string& file) = nullptr;
  std::unordered_map<int, FieldImport> fieldImports;  // boundary index -> import
  // Sum over the imports, in increasing import number, of E (V/m) or H (A/m)
  // at mesh node `node` and time t; each table is mapped onto the current
  // mesh set-up before it is evaluated there.
  std::vector<double> EF(double t, int node);
  std::vector<double> HF(double t, int node);
  // Maps every import onto the current mesh set-up where it was not yet.
  void MapImports();
  // Mean potential of the ground body when the field solver carries the
  // surface charging; its surface currents start from it.
  double groundPotential = 0.0;
  // The potential's fixed nodes that lie on sheath surfaces (global numbers)
  // and their local rows, parallel; each node once. Gathered at every matrix
  // rebuild of a sheath case, emptied when the mesh changes.
  std::vector<int> sheathFixedNodes;
  std::vector<int> sheathRows;
};
