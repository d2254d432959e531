// A hexahedron and two tetrahedra with two boundaries, and hand-filled
// result arrays over them, for the particle result writers' tests.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/PicResults.h"

namespace tarrow::testing {

struct PicResultsFixture {
  std::vector<std::array<double, 3>> coords{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                                            {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {2, 1, 0}};
  std::vector<std::vector<int>> volume{{0, 1, 2, 3, 4, 5, 6, 7, 0}, {1, 8, 2, 5, 1}, {2, 8, 9, 5, 1}};
  std::vector<std::vector<int>> boundary{{0, 1, 2, 0}, {0, 2, 3, 0}, {1, 8, 5, 1}};
  std::vector<std::array<int, 3>> drag{{0, 1, 2}, {0, 2, 3}, {1, 8, 5}};
  std::vector<int> dragCounts{3};
  std::array<std::vector<double>, 11> sheathValues;
  std::vector<char> sheathNode;
  std::vector<std::vector<double>> flux;
  std::vector<std::array<std::vector<double>, 3>> dragTally;
  std::vector<double> potential;
  std::vector<std::vector<double>> density, temperature;
  ParticleStore store;
  std::vector<char> electrons;
  bool made = false, rankMade = false;
  PicResultView v;

  // S species; the values are smooth functions of node, species and series.
  explicit PicResultsFixture(int S, const std::string& dir = "") {
    const std::size_t N = coords.size();
    for (std::size_t k = 0; k < 11; ++k) {
      sheathValues[k].resize(N);
      for (std::size_t j = 0; j < N; ++j) sheathValues[k][j] = 1.5 + static_cast<double>(k) + 0.25 * static_cast<double>(j);
    }
    sheathNode.assign(N, 0);
    sheathNode[1] = sheathNode[5] = sheathNode[8] = 1;
    flux.assign(static_cast<std::size_t>(S) + 1, std::vector<double>(N, 0.0));
    for (std::size_t k = 0; k < flux.size(); ++k)
      for (std::size_t j = 0; j < N; ++j) flux[k][j] = 2.0 * (static_cast<double>(k) + 1.0) * static_cast<double>(j);
    dragTally.resize(flux.size());
    for (std::size_t k = 0; k < flux.size(); ++k)
      for (std::size_t c = 0; c < 3; ++c) {
        dragTally[k][c].resize(drag.size());
        for (std::size_t e = 0; e < drag.size(); ++e)
          dragTally[k][c][e] = 1e-3 * (100.0 * static_cast<double>(k) + 10.0 * static_cast<double>(c) + static_cast<double>(e));
      }
    potential.resize(N);
    for (std::size_t j = 0; j < N; ++j) potential[j] = -4.0 * static_cast<double>(j);
    density.assign(static_cast<std::size_t>(S), std::vector<double>(N, 4e10));
    temperature.assign(static_cast<std::size_t>(S), std::vector<double>(N, 4.0 / PicResults::kJoulev));
    electrons = {1, 0, 0};

    v.species = S;
    v.time = 2.5e-7;
    v.resultDir = dir;
    v.hdf5FileMade = &made;
    v.hdf5RankFileMade = &rankMade;
    v.coords = &coords;
    v.volumeElements = &volume;
    v.boundaryElements = &boundary;
    for (std::size_t k = 0; k < 11; ++k) v.sheath[k].whole = &sheathValues[k];
    v.sheathNode = sheathNode;
    v.cyclePotential.whole = &potential;
    for (std::size_t k = 0; k < static_cast<std::size_t>(S); ++k) {
      v.cycleDensity.push_back({&density[k], nullptr});
      v.cycleTemperature.push_back({&temperature[k], nullptr});
    }
    v.cycleSamples = 4.0;
    v.fluxTally = &flux;
    v.subStepCount = 2.0;
    v.dragTriangles = &drag;
    v.dragRankCounts = dragCounts;
    v.dragTally = &dragTally;
    v.store = &store;
    v.electronSpecies = electrons;
  }
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

inline int CountPrefix(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (const auto& l : Lines(text)) n += l.rfind(prefix, 0) == 0;
  return n;
}

// A fresh folder under the test's working directory.
inline std::string FreshDir(const std::string& name) {
  std::filesystem::remove_all(name);
  std::filesystem::create_directories(name);
  return name;
}

}  // namespace tarrow::testing
