// The transport's stepping action on synthetic steps (a tenth of a cell long,
// along straight tracks) through a jittered box of 105456 tetrahedra: the
// volume deposits alone, against one element search of the same points;
// then with flux and the surface deposits on 10^4 surface triangles through
// the pre-filter, against the plain loop that evaluates the yield and the
// crossing test of every surface element at every step. The counter
// `surface_tallies_identical` compares the two surface tallies of one pass.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "G4SystemOfUnits.hh"
#include "core/Globals.h"
#include "surface/MeshInitialize.h"
#include "core/Property.h"
#include "transport/VoskActions.h"
#include "transport/VoskRunAction.h"
#include "transport/VoskSteppingAction.h"
#include "transport/tests/SyntheticStep.h"
#include "transport/tests/TransportMeshes.h"

namespace {

using namespace transporttest;
using MI = tarrow::MeshInitialize;
using Vec = VoskSteppingAction::Vec;

constexpr int kCells = 26;  // 6 * 26^3 = 105456 tetrahedra, cells of 1 m
constexpr std::size_t kSteps = 1u << 12;
constexpr std::size_t kSurface = 10000;

double Yield(const ReadNew*, double, double charge, int element) { return 0.5 * charge * (1 + element % 3); }

struct Scene {
  BoxMesh mesh;
  Mapped mapped;
  std::unique_ptr<VoskRunAction> run;
  std::unique_ptr<VoskEventAction> events;
  std::unique_ptr<VoskSteppingAction> stepping;
  std::vector<std::unique_ptr<SyntheticStep>> steps;
  std::vector<Vec> pre, post;  // the steps in metres
  G4Material* silicon = nullptr;
};

void Surface(std::mt19937& rng) {
  std::uniform_real_distribution<double> where(1.5, kCells - 1.5), side(-1.5, 1.5);
  MI::kMeshNodes.clear();
  MI::kMeshElems.clear();
  MI::kLMaterialsEle.assign(kSurface, LPROPERTY{});
  for (std::size_t j = 0; j < kSurface; ++j) {
    const Vec c{where(rng), where(rng), where(rng)};
    Vec p[3];
    for (Vec& q : p) q = {c[0] + side(rng), c[1] + side(rng), c[2] + side(rng)};
    for (const Vec& q : p) MI::kMeshNodes.push_back({q[0], q[1], q[2]});
    const int n = static_cast<int>(3 * j);
    MI::kMeshElems.push_back({n + 1, n + 2, n + 3});
    const Vec nrm = VoskSteppingAction::CrossVec(VoskSteppingAction::VecSub(p[1], p[0]), VoskSteppingAction::VecSub(p[2], p[0]));
    const double len = std::sqrt(VoskSteppingAction::Dot2(nrm));
    MI::kLMaterialsEle[j].extraValues1 = {nrm[0] / len, nrm[1] / len, nrm[2] / len};
    MI::kLMaterialsEle[j].area = 0.5 * len;
  }
}

Scene& Get(bool surface) {
  static Scene plain, withSurface;
  Scene& s = surface ? withSurface : plain;
  if (s.run) return s;
  std::mt19937 rng(7);
  s.mesh = MakeBox(Kind::Tet, kCells);
  Jitter(s.mesh, 1);
  MeshCase c = CaseOf(s.mesh);
  c.evaluateFlux = surface;
  for (auto& a : c.areas) a.assign(c.elements.size(), 0.5);
  c.fluxBins = {0.1, 1.0, 10.0};
  char dir[] = "/tmp/td_bench_stepping_XXXXXX";
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(mkdtemp(dir));
  std::ostringstream quiet;
  kGCout = &quiet;
  kWorldSize = 1;
  s.mapped = MapCase(c);
  if (!s.mapped.ok) std::fprintf(stderr, "mapping failed: %s\n", s.mapped.extract->status.message().c_str());
  Extract& x = *s.mapped.extract;
  x.spectrumFlux = {{1.0}};
  x.sourceScale = 1.0;
  x.particlesPerRunValue = 1000;
  x.particlesPerRun = 1000;
  x.sourceSection = {{0, 0}};
  x.runCount = 1;
  if (surface) Surface(rng);
  VoskRunOptions o;
  o.deterministic = true;
  o.backgroundField = false;
  o.evaluateFlux = surface;
  o.surfaceFlux = surface;
  o.surfaceYield = Yield;
  s.run = std::make_unique<VoskRunAction>();
  s.run->fExtract = &x;
  s.run->fTree = s.mapped.tree.get();
  s.run->TakeOptions(o);
  s.run->Initial();
  s.run->BeginOfRunAction(nullptr);
  s.run->fTrackRun = 0;  // no track file
  s.events = std::make_unique<VoskEventAction>(s.run.get(), 0, 1);
  s.stepping = std::make_unique<VoskSteppingAction>(s.events.get(), s.run.get());
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  kGCout = &std::cout;

  s.silicon = new G4Material(surface ? "BenchSiliconS" : "BenchSilicon", 14.0, 28.0855 * g / mole, 2.33 * g / cm3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss;
  while (s.pre.size() < kSteps) {
    Vec p{kCells * unit(rng), kCells * unit(rng), kCells * unit(rng)}, d{gauss(rng), gauss(rng), gauss(rng)};
    const double len = std::sqrt(VoskSteppingAction::Dot2(d));
    for (int step = 0; step < 200 && s.pre.size() < kSteps; ++step) {
      const Vec q = VoskSteppingAction::VecAdd(p, VoskSteppingAction::VecMult(d, 0.1 / len));
      if (!(q[0] > 0 && q[0] < kCells && q[1] > 0 && q[1] < kCells && q[2] > 0 && q[2] < kCells)) break;
      s.pre.push_back(p);
      s.post.push_back(q);
      s.steps.push_back(std::make_unique<SyntheticStep>(G4ThreeVector(p[0] * 1000, p[1] * 1000, p[2] * 1000),
                                                         G4ThreeVector(q[0] * 1000, q[1] * 1000, q[2] * 1000),
                                                         s.silicon, 0.01));
      p = q;
    }
  }
  return s;
}

// The surface deposit as every surface element at every step: the yield,
// the direction test, the moved triangle and the crossing test.
void PlainSurfaceLoop(const Vec& pre, const Vec& post, double weight, std::vector<double>& tally) {
  const Vec d = VoskSteppingAction::VecSub(post, pre);
  for (std::size_t j = 0; j < MI::kMeshElems.size(); ++j) {
    const double v = Yield(nullptr, 1.0, -1.0, static_cast<int>(j));
    if (v == 0.0) continue;
    const LPROPERTY& r = MI::kLMaterialsEle[j];
    const Vec n{r.extraValues1[0], r.extraValues1[1], r.extraValues1[2]};
    if (!(VoskSteppingAction::VecDot(n, d) < 0.0)) continue;
    VoskSteppingAction::Triangle t;
    for (int c = 0; c < 3; ++c) {
      const std::vector<double>& p = MI::kMeshNodes[static_cast<std::size_t>(MI::kMeshElems[j][c] - 1)];
      t[static_cast<std::size_t>(c)] = {p[0] + 1e-5 * n[0], p[1] + 1e-5 * n[1], p[2] + 1e-5 * n[2]};
    }
    if (VoskSteppingAction::TestApproach(pre, post, t)) tally[j] += v * weight * keDurava / r.area;
  }
}

void BM_SteppingVolumeOnly(benchmark::State& state) {
  Scene& s = Get(false);
  std::size_t i = 0;
  for (auto _ : state) s.stepping->UserSteppingAction(&s.steps[i++ & (kSteps - 1)]->step);
  benchmark::DoNotOptimize(s.mapped.extract->elementEnergy.data());
}
BENCHMARK(BM_SteppingVolumeOnly);

// One search at the step's midpoint: the cost the volume deposit is held to.
void BM_SearchElementOfTheSteps(benchmark::State& state) {
  Scene& s = Get(false);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ & (kSteps - 1);
    const Vec m = VoskSteppingAction::MidPoint(s.pre[k], s.post[k]);
    benchmark::DoNotOptimize(s.mapped.tree->SearchElement(m[0], m[1], m[2]));
  }
}
BENCHMARK(BM_SearchElementOfTheSteps);

void BM_SteppingFluxAndSurface(benchmark::State& state) {
  Scene& s = Get(true);
  // One pass over the steps from zero, against the plain loop's tally.
  for (LPROPERTY& r : MI::kLMaterialsEle) r.transportCurrent = 0.0;
  std::vector<double> plain(kSurface, 0.0);
  const double weight = 1.0 / (1000 * keDurava);
  for (std::size_t k = 0; k < kSteps; ++k) {
    s.stepping->UserSteppingAction(&s.steps[k]->step);
    PlainSurfaceLoop(s.pre[k], s.post[k], weight, plain);
  }
  bool identical = true;
  double crossings = 0;
  for (std::size_t j = 0; j < kSurface; ++j) {
    identical = identical && plain[j] == MI::kLMaterialsEle[j].transportCurrent;
    crossings += plain[j] != 0.0;
  }
  std::size_t i = 0;
  for (auto _ : state) s.stepping->UserSteppingAction(&s.steps[i++ & (kSteps - 1)]->step);
  state.counters["surface_tallies_identical"] = identical ? 1 : 0;
  state.counters["elements_hit"] = crossings;
}
BENCHMARK(BM_SteppingFluxAndSurface);

void BM_PlainSurfaceLoop(benchmark::State& state) {
  Scene& s = Get(true);
  std::vector<double> tally(kSurface, 0.0);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ & (kSteps - 1);
    PlainSurfaceLoop(s.pre[k], s.post[k], 1.0, tally);
  }
  benchmark::DoNotOptimize(tally.data());
}
BENCHMARK(BM_PlainSurfaceLoop);

}  // namespace

BENCHMARK_MAIN();
