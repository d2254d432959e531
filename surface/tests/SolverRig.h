// What a surface-solver test needs around its solver: the process layout of
// a group (the world, or a smaller communicator), a quadrature member, meshes
// of its own (an icosphere, a plate, an interleaved strip), the loader that
// the set-up takes, and the input files of a case.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfacePotentials.h"

namespace surfacetest {

// The surface group is `comm` (the inversion group too); rank 0 controls.
inline void UseGroup(WMPI_Handle comm) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.assign(static_cast<std::size_t>(kWorldSize), 0);
  for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  kMPIControl = 0;
  int size = 0;
  if (comm != WMPI_COMM_NULL) WMPI_Comm_size(comm, &size);
  kSurfComm = kInvComm = comm;
  kSurfGroup = kInvGroup = 0;
  kLocalSRank = kInvertRank = size;
}

// A communicator of rank 0 alone (null elsewhere); collective over the world.
inline WMPI_Handle ControlAlone() {
  WMPI_Handle group = 0, alone = WMPI_COMM_NULL;
  WMPI_Comm_group(WMPI_COMM_WORLD, &group);
  const int first[1] = {0};
  WMPI_Handle one = 0;
  WMPI_Group_incl(group, 1, first, &one);
  WMPI_Comm_create(WMPI_COMM_WORLD, one, &alone);
  return alone;
}

// A triangle mesh with one material pointer per element.
struct Mesh {
  std::vector<std::vector<double>> nodes;
  std::vector<std::vector<int>> elements;  // 1-based
  std::vector<PROPERTY*> materials;
  std::vector<LPROPERTY> records;

  int Node(const std::array<double, 3>& p) {
    nodes.push_back({p[0], p[1], p[2]});
    return static_cast<int>(nodes.size());
  }
  void Triangle(int a, int b, int c, PROPERTY* m) {
    elements.push_back({a, b, c});
    materials.push_back(m);
  }
  // The loader as the mesh reader would leave it: every check passed.
  tarrow::MeshInitialize Loader() const {
    tarrow::MeshInitialize l;
    l.nodes = nodes;
    l.elements = elements;
    l.elementMaterials = materials;
    for (const PROPERTY* m : materials) l.dielectricCount += m->conductor ? 0 : 1;
    l.meshElementCount = l.materialLineCount = static_cast<int>(elements.size());
    l.meshValid = l.filesOpen = l.materialsValid = true;
    return l;
  }
};

// A sphere of radius R from an icosahedron refined `level` times (20 4^level
// triangles, normals outward), with material m. `warp` moves the nodes
// towards +z along the sphere, so that the triangles differ in area.
inline Mesh Icosphere(int level, double R, PROPERTY* m, double warp = 0.0) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                          {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  const auto unit = [](std::array<double, 3> a) {
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return std::array<double, 3>{a[0] / n, a[1] / n, a[2] / n};
  };
  for (auto& a : p) a = unit(a);
  for (int l = 0; l < level; ++l) {
    std::map<std::pair<int, int>, int> middle;
    const auto mid = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      const auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      p.push_back(unit({p[a][0] + p[b][0], p[a][1] + p[b][1], p[a][2] + p[b][2]}));
      return middle[key] = static_cast<int>(p.size()) - 1;
    };
    std::vector<std::array<int, 3>> g;
    for (const auto& [a, b, c] : f) {
      const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      g.push_back({a, ab, ca});
      g.push_back({b, bc, ab});
      g.push_back({c, ca, bc});
      g.push_back({ab, bc, ca});
    }
    f = g;
  }
  Mesh mesh;
  for (auto a : p) {
    if (warp != 0.0) a = unit({a[0], a[1], a[2] + warp * (1.0 - a[2] * a[2])});
    mesh.Node({R * a[0], R * a[1], R * a[2]});
  }
  for (const auto& [a, b, c] : f) mesh.Triangle(a + 1, b + 1, c + 1, m);
  return mesh;
}

// A solver on `mesh` (which it rewrites in row order) without the set-up's
// files: geometry, illumination of q's period 0 and, with `network`, the
// capacitance network, the element work lists, the radii and sized vectors.
inline void BuildNetwork(tarrow::SurfacePotentials& s, Mesh& mesh, tarrow::NumericalIntegrator& q,
                         bool network = true) {
  s.quadrature = &q;
  if (q.illumIntensity.empty()) {
    q.DarkPeriod();
  }
  s.nodesRef = &mesh.nodes;
  s.elementsRef = &mesh.elements;
  s.materialsRef = &mesh.materials;
  mesh.records.resize(mesh.materials.size());
  s.recordsRef = &mesh.records;
  s.comm = kSurfComm;
  s.rankCount = kLocalSRank;
  s.roundRobinCount = static_cast<int>(mesh.materials.size());
  s.ParallelDivideSumsS(0);
  s.ParallelInvertSums();
  s.DetermineCapacitance(s.run.sharedMatrix, std::max(s.run.chassisCount, 1),
                         s.run.tables.chassis ? *s.run.tables.chassis : std::unordered_map<int, int>{}, false);
  s.DetermineIllum();
  if (!network) return;
  s.CapacitanceMatrixII();
  s.ParallelDivideSumsS(1);
  const std::size_t m = static_cast<std::size_t>(s.ElementCount());
  for (std::vector<double>* v : {&s.allPotentials, &s.solverPotentials, &s.lengthScale, &s.curvatureRadius, &s.envFlux,
                                 &s.plasmaFlux, &s.bulkFlux, &s.photoFlux, &s.seyFlux, &s.peyFlux, &s.backsFlux,
                                 &s.barrierFlux})
    v->assign(m, 0.0);
  s.analyticStep = tarrow::SurfacePotentials::kAnalytic;
  s.RadiusCurvature();
  s.CastVector(s.lengthScale, 0);
  s.CastVector(s.curvatureRadius, 0);
}

// The statics of the solvers as a process starts with them.
inline void ResetStatics() {
  using S = tarrow::SurfacePotentials;
  S::kStableLevel = 1;
  S::kTimeAdapt = false;
  S::kShading = true;
  S::kAnalytic = true;
  S::kFullEfield = 0.0;
  S::kHigherOrder = true;
  S::kTV = 1e-6;
  S::kMinS = S::kMaxS = S::kEndT = 0.0;
  S::kNumS = 0;
}

// A number as the files carry it, every digit kept.
inline std::string Num(double v) {
  std::ostringstream s;
  s << std::setprecision(17) << v;
  return s.str();
}

// Plasma species of one temperature: electrons and protons, no drift.
inline std::string Hydrogen(double density, double temperature) {
  const std::string n = Num(density), T = Num(temperature);
  return "SEY_Form 1\nEnvironments 2 0 0 0 00\nElectrons\nDensity " + n + "\nTemperature " + T +
         "\nSpecies 1 0 1 1\nProtons\nDensity " + n + "\nTemperature " + T + "\nSpecies 2 0 1 1\n";
}

// Electrons and protons of the program's constants at temperature T (eV):
// the current density to a surface at V, written out from its definition.
inline double HydrogenCurrent(double V, double n, double T) {
  const double q = keDurava;
  const double Je = q * n * std::sqrt(q * T / (2.0 * std::numbers::pi * keMass));
  const double Ji = q * n * std::sqrt(q * T / (2.0 * std::numbers::pi * kpMass));
  const double electrons = V > 0.0 ? -Je * (1.0 + V / T) : -Je * std::exp(V / T);
  const double ions = V < 0.0 ? Ji * (1.0 - V / T) : Ji * std::exp(-V / T);
  return electrons + ions;
}

// "timeSteps.dat" of one stretch, optionally with one sunlit period.
inline std::string TimeSteps(double first, double largest, int steps, double duration, const std::string& sun = "") {
  return "First Step " + Num(first) + "\nLargest Step " + Num(largest) + "\nNumber Steps " + std::to_string(steps) +
         "\nEnd Time " + Num(duration) + "\n" + sun + "Solver: 0 1e-6 0 2\n";
}

// A material without emission: no secondaries, protons or photoelectrons.
inline PROPERTY Quiet(const char* name, bool conductor) {
  PROPERTY m;
  m.name = name;
  m.conductor = conductor;
  m.atomicNumber = 13.0;
  m.dielectricConstant = 2.0;
  m.thickness = conductor ? 0.0 : 1e-4;
  m.surfaceResistivity = 1e13;
  return m;
}

}  // namespace surfacetest
