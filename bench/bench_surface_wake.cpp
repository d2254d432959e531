// Wake factors of 10^4 field nodes around a closed box-shaped vehicle of
// 10092 triangles, shared over the ranks as the root object shares them (each
// rank its nodes, then a barrier), for a cold proton species in a 7.5 km/s
// drift: 49 rays a node. BM_WakeNodes is the model as built (the rays go
// through the ray set's hierarchy); BM_WakeNodesEveryTriangle evaluates the
// first 40 nodes with every ray tested against every triangle, the cost
// without the hierarchy, per node. Run under mpirun with ranks bound to cores.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/MpiBench.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfacePotentials.h"

namespace {

using tarrow::NumericalIntegrator;
using tarrow::SurfacePotentials;

struct Vehicle {
  std::vector<std::vector<double>> nodes;
  std::vector<std::vector<int>> elements;
  std::vector<PROPERTY*> materials;
  std::vector<std::vector<double>> fieldNodes;
  PROPERTY material;
  NumericalIntegrator q;
  SurfacePotentials s;

  // The six faces of the cube [-1, 1]^3, each an n x n grid of squares, two
  // triangles a square.
  explicit Vehicle(int n) {
    for (int axis = 0; axis < 3; ++axis)
      for (const double side : {-1.0, 1.0})
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) {
            const auto at = [&](int a, int b) {
              std::vector<double> p(3);
              p[axis] = side;
              p[(axis + 1) % 3] = -1.0 + 2.0 * a / n;
              p[(axis + 2) % 3] = -1.0 + 2.0 * b / n;
              nodes.push_back(p);
              return static_cast<int>(nodes.size());
            };
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            elements.push_back({a, b, c});
            elements.push_back({a, c, d});
          }
    materials.assign(elements.size(), &material);
    s.nodesRef = &nodes;
    s.elementsRef = &elements;
    s.materialsRef = &materials;
    s.quadrature = &q;
    s.EstablishBounds();
    SMAX protons(1e9, 0.1, 2);
    protons.massMult = protons.duravaMult = 1.0;
    s.environments = {protons};
    s.wakeOn = true;
    s.wakeFactors = {1};
    s.globalVelocity = {0.0, 0.0, 7.5e3};
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    while (fieldNodes.size() < 10000) {
      const std::vector<double> p = {u(rng), u(rng), u(rng)};
      if (std::fabs(p[0]) > 1 || std::fabs(p[1]) > 1 || std::fabs(p[2]) > 1) fieldNodes.push_back(p);
    }
  }
};

Vehicle* vehicle = nullptr;

void BM_WakeNodes(benchmark::State& state) {
  double sum = 0.0;
  for (auto _ : state) {
    for (std::size_t k = static_cast<std::size_t>(kMyRank); k < vehicle->fieldNodes.size();
         k += static_cast<std::size_t>(kWorldSize))
      sum += vehicle->s.WakeDensity(vehicle->fieldNodes[k], 0);
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["nodes_per_s"] = benchmark::Counter(1e4 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ranks"] = kWorldSize;
}
// Fixed counts: every rank must run the same number of iterations, each
// ending in a barrier.
BENCHMARK(BM_WakeNodes)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WakeNodesEveryTriangle(benchmark::State& state) {
  const SurfacePotentials& s = vehicle->s;
  double sum = 0.0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < 40; ++k) {
      const std::vector<double>& p = vehicle->fieldNodes[k];
      for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b) {
          const double phi = (a + 0.5) * 2 * std::numbers::pi / 7, theta = (b + 0.5) * std::numbers::pi / 7;
          const tarrow::RayTriangles::Point3 O = {p[0], p[1], p[2]},
                                             B = {p[0] + 1e4 * std::sin(theta) * std::cos(phi),
                                                  p[1] + 1e4 * std::sin(theta) * std::sin(phi), p[2] + 1e4 * std::cos(theta)};
          sum += s.boxFaces.AnyHitEveryTriangle(O, B) && s.elementTriangles.AnyHitEveryTriangle(O, B);
        }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["nodes_per_s"] = benchmark::Counter(40.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WakeNodesEveryTriangle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter console;
  return tarrow::bench::RunMpiBenchmarks(
      argc, argv, [] { vehicle = new Vehicle(29); }, console);
}
