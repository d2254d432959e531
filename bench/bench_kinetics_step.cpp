// The surface chemistry's step against a field step of the same case: the
// charging cube of bench_field_step (edge cells per side from
// FIELD_BENCH_EDGE, default 49: 125 000 nodes) with its two plates kinetic
// surfaces, one reactor of the kinetics stand-in each, particle electrons
// and ions in every element. The chemistry step is what the program runs
// per step: the plasma sums, a solve per surface on every rank, the sinks'
// ghost-to-owner sums and the whole mesh's text table of the etched
// thickness. The field step is one potential step without a rebuild
// (sources, solve, recovery). Both are timed alternately in this one process,
// KINETICS_BENCH_REPS times (default 30), every rank between barriers, so
// that a change of the machine's load touches both alike; the median of the
// per-repetition ratios is the figure. Every sum over the field ranks of one
// chemistry step is counted with its length. Run under mpirun with 1 and 4
// ranks bound to cores; rank 0 prints, with the load average. With
// KINETICS_BENCH_KEEP set, rank 0 copies the written table there at the end,
// so that two builds' tables can be compared byte for byte.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ChargingCube.h"
#include "core/Globals.h"
#include "fem/tests/RootCase.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/KineticsBinding.h"
#include "surface/SurfaceKinetics.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The plates z = 0 (boundary 0) and z = 1 (boundary 1) as the tetrahedra's
// faces on them, each with its element beside it; the element volumes.
void AddPlates(ReadNew& r) {
  r.boundaryElements.clear();
  r.boundaryParents.clear();
  r.boundaryAreas.clear();
  r.elementVolumes.assign(r.volumeElements.size(), 0.0);
  auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e) {
    const auto& row = r.volumeElements[e];
    const auto& x = r.meshNodeCoords;
    const auto n = [&](int i) { return static_cast<std::size_t>(row[static_cast<std::size_t>(i)]); };
    const auto c = cross(sub(x[n(1)], x[n(0)]), sub(x[n(2)], x[n(0)]));
    const auto d = sub(x[n(3)], x[n(0)]);
    r.elementVolumes[e] = std::abs(c[0] * d[0] + c[1] * d[1] + c[2] * d[2]) / 6;
    for (int skip = 0; skip < 4; ++skip) {
      std::vector<int> face;
      for (int i = 0; i < 4; ++i)
        if (i != skip) face.push_back(row[static_cast<std::size_t>(i)]);
      int plate = -1;
      if (std::all_of(face.begin(), face.end(), [&](int g) { return x[g][2] < 1e-12; })) plate = 0;
      if (std::all_of(face.begin(), face.end(), [&](int g) { return x[g][2] > 1 - 1e-12; })) plate = 1;
      if (plate < 0) continue;
      const auto a = cross(sub(x[face[1]], x[face[0]]), sub(x[face[2]], x[face[0]]));
      face.push_back(plate);
      r.boundaryElements.push_back(face);
      r.boundaryParents.push_back(static_cast<int>(e));
      r.boundaryAreas.push_back(0.5 * std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]));
    }
  }
  r.maxBoundaryIndex = 1;
}

// The stand-in's mechanism and the reactor table in the current directory.
void WriteCase() {
  std::ofstream("chem.inp") << "SPECIES SiH4 32.117\nSPECIES Ar 39.948\n";
  std::ofstream("surf.inp") << "MATERIAL wafer\nSITE open\nBULK Si 2.33 28.0855\nDEPOSIT SiH4 Si 0.1 0\n";
  std::ofstream("therm.dat");
  std::ofstream("tran.dat");
  std::ofstream("reactor1.key") << "Surface Chemistry = True\n";
  std::ofstream("durava.kinetic.bnd")
      << "Reactor count 2\nreactor1.key\nreactor1.key\n\nBackground Environments 1\n300 1e19\n\n"
         "Surface species count 2\nBulk species count 4\n\nSurface PIC env 2 2\nSurface fluid env -1 -1\n\n"
         "Bulk PIC env -1 -1 -1 -1\nBulk fluid env -1 -1 -1 -1\nBulk background env 1 1 1 1\n\n"
         "Surface 1\nReactor 1\nSurface 2\nReactor 2\n";
}

}  // namespace

int main(int argc, char** argv) {
  WMPI_Init(&argc, &argv);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  const int edge = tarrow::bench::EdgeFrom("FIELD_BENCH_EDGE", 49);
  const char* reps_text = std::getenv("KINETICS_BENCH_REPS");
  const int reps = reps_text ? std::max(3, std::atoi(reps_text)) : 30;

  const auto home = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / ("td_bench_kinetics_" + std::to_string(kMyRank) + "_" +
                                                             std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  WriteCase();

  std::ostream* savedLog = kGCout;
  std::ostringstream quiet;
  kGCout = &quiet;
  fieldtest::RootCase c;
  tarrow::bench::BuildChargingCube(c, edge);
  ReadNew& r = c.r;
  AddPlates(r);

  // The chemistry over the case's own layouts, as the binding sets it up.
  tarrow::KineticsCase kase;
  kase.kineticSurfaces = {{0, "Pyrolan"}, {1, "Pyrolan"}};
  kase.picModel = true;
  kase.picSpeciesCodes = {1, 2};
  kase.picSpeciesCount = 2;
  kase.processRank = kMyRank;
  std::vector<double> sumLengths;
  bool counting = false;
  const tarrow::KineticsSum sum = [&](std::vector<double>& v) {
    if (counting) sumLengths.push_back(static_cast<double>(v.size()));
    r.MinimalMerge(v);
  };
  tarrow::SurfaceKinetics sk;
  const tarrow::KineticsMeshView mesh = tarrow::KineticsMeshOf(r);
  if (!sk.GeneralQualityCheck(kase, mesh, sum, quiet)) {
    std::fprintf(stderr, "rank %d: the set-up failed:\n%s\n", kMyRank, quiet.str().c_str());
    WMPI_Abort(WMPI_COMM_WORLD, 1);
  }
  tarrow::KineticsOutput out;
  out.controlRank = kMyRank == 0;
  out.coords = &r.meshNodeCoords;
  out.volumeElements = &r.volumeElements;
  out.boundaryElements = &r.boundaryElements;
  std::string problem;
  if (!sk.KineticsAuxFirst(out, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    WMPI_Abort(WMPI_COMM_WORLD, 1);
  }
  const init_parvector& elements = r.layouts[static_cast<std::size_t>(r.auxLayout)];
  const init_parvector& nodes = r.layouts[static_cast<std::size_t>(r.nodeLayout)];
  const auto me = static_cast<std::size_t>(kMyRank);
  parvector<double> ne(std::vector<double>(r.volumeElements.size(), 1e15), elements);
  parvector<double> kTe(std::vector<double>(r.volumeElements.size(), 3.2e-19), elements);
  parvector<double> ni = ne, kTi = kTe;
  parvector<double> electronSink(std::vector<double>(r.meshNodeCoords.size(), 0.0), nodes);
  parvector<double> ionSink = electronSink;
  tarrow::KineticsPlasmaView plasma;
  plasma.picDensity = {&ne.slots[me], &ni.slots[me]};
  plasma.picEnergy = {&kTe.slots[me], &kTi.slots[me]};
  plasma.picElectronEnv = 0;
  plasma.picIonEnv = 1;
  plasma.picSinks = {&electronSink.slots, &ionSink.slots};

  const double dt = 1e-7;
  double time = 0;
  auto chemistry = [&] {
    if (!sk.ManageKinetics(plasma, sum, dt)) WMPI_Abort(WMPI_COMM_WORLD, 1);
    r.SendRecvAdd(electronSink);
    r.SendRecvAdd(ionSink);
    time += dt;
    if (!sk.WriteStepResults(sum, time, problem)) WMPI_Abort(WMPI_COMM_WORLD, 1);
  };
  auto field = [&] { c.fa.GeneralPotentialSolve(1e-3); };
  // One of each first: the matrix built for this step length, the file open.
  counting = true;
  chemistry();
  counting = false;
  field();

  std::vector<double> chem, solve, ratio;
  for (int k = 0; k < reps; ++k) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    const auto t0 = Clock::now();
    chemistry();
    WMPI_Barrier(WMPI_COMM_WORLD);
    const auto t1 = Clock::now();
    field();
    WMPI_Barrier(WMPI_COMM_WORLD);
    const auto t2 = Clock::now();
    quiet.str("");
    chem.push_back(Seconds(t0, t1));
    solve.push_back(Seconds(t1, t2));
    ratio.push_back(chem.back() / solve.back());
  }
  kGCout = savedLog;
  if (!c.fa.status.ok() && kMyRank == 0) std::fprintf(stderr, "%s\n", c.fa.status.message().c_str());

  if (kMyRank == 0) {
    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
      std::fclose(f);
    }
    std::size_t kinetic = 0;
    for (const auto& b : r.boundaryElements) kinetic += b.back() == 0 || b.back() == 1;
    const std::size_t B = static_cast<std::size_t>(r.maxBoundaryIndex + 1);
    std::printf("ranks %d, %zu nodes, %zu elements, %zu kinetic surface elements (2 surfaces, 2 reactors), "
                "%d repetitions, load %.2f %.2f %.2f\n",
                kWorldSize, r.meshNodeCoords.size(), r.volumeElements.size(), kinetic, reps, load[0], load[1],
                load[2]);
    std::printf("sums over the field ranks per chemistry step: %zu, lengths", sumLengths.size());
    for (double l : sumLengths) std::printf(" %.0f", l);
    std::printf(" (plasma 4(B + 1) = %zu, then each surface's gas, then the written table)\n", 4 * B);
    std::printf("chemistry step: median %.3f ms (min %.3f, max %.3f)\n", 1e3 * Median(chem),
                1e3 * *std::min_element(chem.begin(), chem.end()), 1e3 * *std::max_element(chem.begin(), chem.end()));
    std::printf("field step:     median %.3f ms (min %.3f, max %.3f), %d solver iterations\n", 1e3 * Median(solve),
                1e3 * *std::min_element(solve.begin(), solve.end()),
                1e3 * *std::max_element(solve.begin(), solve.end()), r.lastSolve.iterations);
    std::printf("chemistry / field: median %.4f (min %.4f, max %.4f), target <= 0.05\n", Median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
  }
  std::filesystem::current_path(home);
  if (const char* keep = std::getenv("KINETICS_BENCH_KEEP"); keep && kMyRank == 0)
    std::filesystem::copy_file(dir / tarrow::kKineticsTextFile, keep,
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(dir);
  WMPI_Finalize();
  return 0;
}
