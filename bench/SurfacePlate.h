// A flat rectangular plate of n x m squares, two triangles a square, for the
// surface-network benchmarks: its tables and a solver bound to them.
#pragma once

#include <vector>

#include "bench/MpiBench.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfacePotentials.h"

namespace tarrow::bench {

struct SurfacePlate {
  std::vector<std::vector<double>> nodes;
  std::vector<std::vector<int>> elements;
  std::vector<PROPERTY*> materials;
  std::vector<LPROPERTY> records;
  PROPERTY coat;

  // n x m squares of side h: 2 n m triangles.
  SurfacePlate(int n, int m, double h = 0.05) {
    coat.name = "coat";
    coat.dielectricConstant = 2.0;
    coat.thickness = 1e-4;
    coat.bulkConductivity = 1e-12;
    coat.surfaceResistivity = 1e13;
    coat.atomicNumber = 13.0;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= m; ++j) nodes.push_back({i * h, j * h, 0.0});
    const auto node = [&](int i, int j) { return i * (m + 1) + j + 1; };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) {
        elements.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1)});
        elements.push_back({node(i, j), node(i + 1, j + 1), node(i, j + 1)});
      }
    materials.assign(elements.size(), &coat);
    records.resize(elements.size());
  }
  void Bind(SurfacePotentials& s) {
    s.nodesRef = &nodes;
    s.elementsRef = &elements;
    s.materialsRef = &materials;
    s.recordsRef = &records;
  }
};

// The benchmarks of a program whose surface group, and inversion group, is
// the world; `make` builds their shared state once MPI runs.
template <class Make>
int RunSurfaceBenchmarks(int argc, char** argv, Make make) {
  benchmark::ConsoleReporter console;
  return RunMpiBenchmarks(
      argc, argv,
      [&] {
        kMPIControl = 0;
        kSurfComm = kInvComm = WMPI_COMM_WORLD;
        kLocalSRank = kInvertRank = kWorldSize;
        make();
      },
      console);
}

}  // namespace tarrow::bench
