// Input files of the surface mesh loader, written into a scratch directory:
// nodes on a line, triangles over them, material blocks by field, and the
// element assignments.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/tests/CoreTestSupport.h"

namespace loadertest {

// n nodes, node k at (k, 2k, 3k) metres; "Clean True" in the header when asked.
inline std::string Nodes(int n, bool clean = false) {
  std::ostringstream s;
  s << " Coordinate system:    GLOB (CART)" << (clean ? " Clean True" : "") << "\n";
  s << "     NODE          x           y           z       CONS     CSYS PART\n";
  for (int k = 1; k <= n; ++k) s << k << ' ' << k << ' ' << 2 * k << ' ' << 3 * k << "   000000000      TBI \n";
  return s.str();
}

inline std::string Mesh(const std::vector<std::vector<int>>& triangles) {
  std::ostringstream s;
  s << "Unused Line 1\nUnused Line 2\nUnused Line 3\n";
  int e = 1;
  for (const auto& t : triangles) s << e++ << "   TR3 /  1/   6 S1 " << t[0] << ' ' << t[1] << ' ' << t[2] << "\n";
  return s.str();
}

// One material block; `over` replaces values by 1-based block line (2 .. 17),
// `tribo` is the optional eighteenth line.
inline std::string Block(const std::string& name, std::map<int, std::string> over = {}, const std::string& tribo = "") {
  static const char* const labels[] = {"", "", "Dielectric", "Thickness", "Conductivity", "Z", "DeltaMax", "EMax",
                                       "b1", "q1", "b2", "q2", "ProtonYield", "ProtonMax", "Photo", "Resistivity",
                                       "Density", "Reserved"};
  static const char* const values[] = {"", "", "3.5", "1e-4", "1e-15", "6", "2.1", "0.15", "-1", "0",
                                       "0", "0", "0.45", "140", "2e-5", "1e16", "1420", "0"};
  std::ostringstream s;
  s << "Material Name " << name << "\n";
  for (int k = 2; k <= 17; ++k) {
    const auto it = over.find(k);
    s << labels[k] << ' ' << (it == over.end() ? values[k] : it->second) << "\n";
  }
  if (!tribo.empty()) s << tribo << "\n";
  return s.str();
}

inline std::string Materials(const std::vector<std::string>& blocks) {
  std::ostringstream s;
  s << "Materials " << blocks.size() << "\n";
  for (const auto& b : blocks) s << b;
  return s.str();
}

}  // namespace loadertest
