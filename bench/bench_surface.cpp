// Surface-model kernels on one core. BM_Average/<kind> is one spectrum
// average; BM_YieldLoop/<kind> beside it is a plain loop over the same number
// of evaluations of its yield law at the same energies (252, or 504 for the
// kappa kind's two sums, and 1 for the Gaussian core), at the energies the
// average hands it: the floor set by the law's exp/pow/log throughput.
// BM_RayTests runs segment/triangle tests against 10^4 and 10^5 triangles
// that every segment misses (each triangle tested: the worst case), with the
// plain FemMatrix::TestApproach as reference (BM_TestApproach).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "linalg/FemMatrix.h"
#include "surface/NumericalIntegrator.h"
#include "surface/RayTriangles.h"
#include "surface/tests/SurfaceFixtures.h"

namespace {

using tarrow::NumericalIntegrator;
using tarrow::RayTriangles;

PROPERTY Material() { return surfacetest::Material(2.5, 0.4); }

enum Kind { kSecondary, kBackscatter, kProton, kKappa, kGauss, kPower };
const char* const kNames[] = {"maxwellian_secondary", "maxwellian_backscatter", "maxwellian_proton",
                              "kappa_secondary",      "gaussian_secondary",     "power_law_secondary"};

SMAX SpeciesOf(Kind kind) {
  SMAX s(1e6, 2e3, kind == kProton ? 2 : 1, kind == kKappa ? 3.0 : 0.0);
  s.massMult = s.duravaMult = 1.0;
  if (kind == kGauss) s.zetaKind = ZetaKind::kGaussian, s.zetaGauss = 1e-6, s.ezero = 5e3, s.width = 2e3;
  if (kind == kPower) s.zetaKind = ZetaKind::kPowerLaw, s.zetaPower = 1e-6, s.alpha = 2.2, s.eLower = 50, s.eUpper = 5e4;
  return s;
}

double Average(NumericalIntegrator& q, Kind kind, const SMAX& s, PROPERTY& m, double x) {
  switch (kind) {
    case kSecondary: return q.SeyBasicFunc(s, m, x, NumericalIntegrator::SEYBaseDeform);
    case kBackscatter: return q.BsyBasic(s, m, x);
    case kProton: return q.PeyBasic(s, m, x);
    case kKappa: return q.SeyBasicKappa(s, m, x, NumericalIntegrator::SEYBaseDeform);
    case kGauss: return q.SeyBasicGauss(s, m, x, NumericalIntegrator::SEYBaseDeform);
    case kPower: break;
  }
  return q.SeyBasicPower(s, m, x, NumericalIntegrator::SEYBaseDeform);
}

void BM_Average(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  NumericalIntegrator q;
  PROPERTY m = Material();
  const SMAX s = SpeciesOf(kind);
  double x = -30.0, sum = 0.0;
  for (auto _ : state) {
    sum += Average(q, kind, s, m, x);
    x = -x;  // retarding and accelerating in turn
  }
  benchmark::DoNotOptimize(sum);
  state.SetLabel(kNames[kind]);
}
BENCHMARK(BM_Average)->DenseRange(0, 5);

// The energies (keV) an average hands its yield law, recorded through a law
// that keeps them; the fixed laws of the backscatter and proton-induced
// averages see the same Maxwellian grid energies as the secondary one.
std::vector<double>* recording = nullptr;
double Record(PROPERTY&, double E) {
  recording->push_back(E);
  return 1.0;
}
std::vector<double> EnergiesOf(Kind kind, double x) {
  NumericalIntegrator q;
  PROPERTY m = Material();
  std::vector<double> E;
  recording = &E;
  const Kind with = kind == kBackscatter || kind == kProton ? kSecondary : kind;
  SMAX s = SpeciesOf(with);
  switch (with) {
    case kKappa: q.SeyBasicKappa(s, m, x, Record); break;
    case kGauss: q.SeyBasicGauss(s, m, x, Record); break;
    case kPower: q.SeyBasicPower(s, m, x, Record); break;
    default: q.SeyBasicFunc(s, m, kind == kProton ? -x : x, Record); break;
  }
  return E;
}

void BM_YieldLoop(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  PROPERTY m = Material();
  const std::vector<double> E[2] = {EnergiesOf(kind, -30.0), EnergiesOf(kind, 30.0)};
  const auto law = kind == kBackscatter ? NumericalIntegrator::BackSBaseForm
                   : kind == kProton    ? NumericalIntegrator::PEYBaseDeform
                                        : NumericalIntegrator::SEYBaseDeform;
  double sum = 0.0;
  int turn = 0;
  for (auto _ : state) {
    for (const double e : E[turn]) sum += law(m, e);
    turn ^= 1;  // as the average alternates its potential
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetLabel(kNames[kind]);
  state.counters["evaluations"] = static_cast<double>(E[0].size());
}
BENCHMARK(BM_YieldLoop)->DenseRange(0, 5);

// Triangles scattered in a slab 0 < z < 1 that rays along y above it miss.
std::vector<std::array<RayTriangles::Point3, 3>> Slab(std::size_t n) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::array<RayTriangles::Point3, 3>> t(n);
  for (auto& tri : t) {
    const double x = 100 * u(rng), y = 100 * u(rng), z = 0.5 * u(rng);
    tri = {{{x, y, z}, {x + 0.3, y, z + 0.1 * u(rng)}, {x, y + 0.3, z + 0.4}}};
  }
  return t;
}

void BM_RayTests(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  RayTriangles set;
  set.Build(Slab(n));
  std::size_t hits = 0;
  double x = 0.0;
  for (auto _ : state) {
    x += 0.37;
    hits += set.AnyHitEveryTriangle({x, -1.0, 2.0}, {x + 0.1, 101.0, 2.5});
  }
  if (hits != 0) state.SkipWithError("a test segment hit a triangle");
  state.counters["tests_per_s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RayTests)->Arg(10000)->Arg(100000);

void BM_TestApproach(benchmark::State& state) {
  const auto t = Slab(10000);
  std::vector<DenseMatrix> triangles;
  for (const auto& tri : t)
    triangles.push_back({{tri[0][0], tri[0][1], tri[0][2]}, {tri[1][0], tri[1][1], tri[1][2]}, {tri[2][0], tri[2][1], tri[2][2]}});
  std::vector<double> X(3);
  std::size_t hits = 0;
  double x = 0.0;
  for (auto _ : state) {
    x += 0.37;
    const std::vector<double> O = {x, -1.0, 2.0}, B = {x + 0.1, 101.0, 2.5};
    for (const auto& tri : triangles) hits += TestApproach(O, B, tri, X);
  }
  if (hits != 0) state.SkipWithError("a test segment hit a triangle");
  state.counters["tests_per_s"] = benchmark::Counter(1e4 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TestApproach);

}  // namespace

BENCHMARK_MAIN();
