// A tetrahedral unit cube spread over the ranks with what the discharge
// search reads: per owned node its neighbours and breakdown level, the
// boundary nodes, roughness factors and a uniform field.
#pragma once

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fem/Discharge.h"
#include "fem/tests/FieldCase.h"

namespace dischargetest {

constexpr double kLevel = 1e6;  // V/m

// Cube of 6 n^3 tetrahedra; every node at breakdown level kLevel.
struct Cube {
  FemMatrix f;
  MeshRecord m;
  testlayout::Mesh tm;
  std::vector<std::vector<int>> neighbours;
  std::vector<double> level;
  std::unordered_set<int> boundary;
  std::unordered_map<int, double> rough1, rough2;
  std::vector<parvector<double>> e;

  explicit Cube(int n) {
    fieldtest::BuildCube(f, m, tm, n, [](double, double, double) { return 0; });
    const std::vector<int>& owned = Owned();
    std::vector<std::set<int>> around(m.meshNodeCoords.size());
    for (const auto& row : m.volumeElements)
      for (std::size_t a = 0; a + 1 < row.size(); ++a)
        for (std::size_t b = 0; b + 1 < row.size(); ++b)
          if (a != b) around[static_cast<std::size_t>(row[a])].insert(row[b]);
    for (const int g : owned) neighbours.emplace_back(around[static_cast<std::size_t>(g)].begin(),
                                                      around[static_cast<std::size_t>(g)].end());
    level.assign(owned.size(), kLevel);
    for (std::size_t g = 0; g < m.meshNodeCoords.size(); ++g) {
      const auto& x = m.meshNodeCoords[g];
      for (double c : x)
        if (c < 1e-12 || c > 1 - 1e-12) boundary.insert(static_cast<int>(g));
    }
    e.assign(3, parvector<double>(f.layouts[static_cast<std::size_t>(f.nodeLayout)]));
  }
  const std::vector<int>& Owned() const { return f.rankNodes[static_cast<std::size_t>(kMyRank)]; }
  void Field(double strength) {
    // Along a diagonal, so that all three components enter the strength.
    for (auto& c : e)
      std::fill(c.slots[static_cast<std::size_t>(kMyRank)].begin(), c.slots[static_cast<std::size_t>(kMyRank)].end(),
                strength / std::sqrt(3.0));
  }
  tarrow::DischargeInputs Inputs(bool roughOn = false, bool second = false) const {
    return {f, kMyRank, neighbours, level, boundary, rough1, rough2, roughOn, second, 0.1, e, 1};
  }
  std::size_t Eligible() const {
    std::size_t local = 0;
    for (const int g : Owned()) local += boundary.count(g) ? 0 : 1;
    double total = static_cast<double>(local);
    f.MergeDoubleToZero(total);
    return static_cast<std::size_t>(total);
  }
  // Every rank's path nodes as global numbers.
  std::set<int> AllPaths(const tarrow::DischargePaths& p) const {
    std::vector<double> mark(m.meshNodeCoords.size(), 0.0);
    for (const int j : p.pathNodes) mark[static_cast<std::size_t>(Owned()[static_cast<std::size_t>(j)])] = 1.0;
    f.MinimalMerge(mark);
    std::set<int> all;
    for (std::size_t g = 0; g < mark.size(); ++g)
      if (mark[g] > 0) all.insert(static_cast<int>(g));
    return all;
  }
};

}  // namespace dischargetest
