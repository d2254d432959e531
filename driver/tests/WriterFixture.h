// A small mesh with hand-filled results for the writer tests: one hexahedron
// (nodes 0-7) and two tetrahedra on top (nodes 4-8), boundary rows of
// several kinds, and every quantity the writers read.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/Globals.h"
#include "driver/ResultRecord.h"
#include "driver/ResultSource.h"

namespace tarrow::driver::testing {

namespace fs = std::filesystem;

inline NodeVector Full(std::vector<double> v) {
  NodeVector p;
  p.fullValues = std::move(v);
  return p;
}

struct WriterCase {
  std::vector<std::array<double, 3>> coords{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                                            {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, 0.5, 2}};
  Rows volume{{0, 1, 2, 3, 4, 5, 6, 7, 0}, {4, 5, 6, 8, 1}, {4, 6, 7, 8, 1}};
  Rows boundary{{0, 1, 2, 0}, {0, 2, 3, 0}, {4, 5, 8, 2}, {0, 1, 9}};
  Rows bodies{{0, 7}, {0, 9}};
  std::vector<double> volumes{1.0, 1.0 / 6, 1.0 / 6};
  NodeVector potential, sigma, arc, laplacian;
  std::array<NodeVector, 3> e, b;
  std::vector<double> ionDose, nIonDose, let, durava;
  std::array<std::vector<std::vector<double>>, 3> flux;
  ResultSource s;

  WriterCase() {
    const std::size_t n = coords.size();
    std::vector<double> p(n), arcs(n, 0.0), lap(n);
    for (std::size_t j = 0; j < n; ++j) {
      p[j] = 10.0 * static_cast<double>(j);
      lap[j] = -1e12 * static_cast<double>(j);
    }
    arcs[2] = 1.0;
    arcs[3] = 0.7;
    potential = Full(p);
    sigma = Full(std::vector<double>(n, 2.0));
    arc = Full(arcs);
    laplacian = Full(lap);
    e[0] = Full(std::vector<double>(n, 1e6));
    e[1] = Full(std::vector<double>(n, 0.0));
    e[2] = Full(std::vector<double>(n, 0.0));
    s.coords = &coords;
    s.volumeElements = &volume;
    s.boundaryElements = &boundary;
    s.elementVolumes = &volumes;
    s.bodyTable = &bodies;
    s.potential = &potential;
    for (int i = 0; i < 3; ++i) {
      s.eField[i] = &e[i];
      s.bField[i] = &b[i];  // nothing mapped: zeros
    }
    s.sigma = &sigma;
    s.arcMarker = &arc;
    s.laplacian = &laplacian;
    s.ionDose = &ionDose;
    s.nIonDose = &nIonDose;
    s.let = &let;
    s.duravaDens = &durava;
    s.fluxTables = &flux;
    s.time = 1e-6;
    s.dt = 1e-6;
  }
};

// A fresh directory per test, removed afterwards.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& name) {
    path = fs::temp_directory_path() / ("td_writers_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::string operator/(const std::string& f) const { return (path / f).string(); }
};

}  // namespace tarrow::driver::testing
