// A coupled case through the whole program on every rank together: 1 MeV
// electrons, straight (no scattering, no straggling), fall evenly on the
// face of a Kapton slab between grounded electrodes, meshed as one column
// of hexahedra in thin layers with open side faces. Every electron stops at
// the CSDA depth, so the transport hands the field solver a sheet of
// charge; the field solve must then give the potential of that sheet. The
// layer of elements holding it spreads the sheet into a uniformly charged
// layer, whose 1-D potential (linear either side, quadratic inside) linear
// elements reproduce at every node: a column with a laterally uniform load
// and open sides is 1-D, and 1-D linear elements are exact at their nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/tests/ProgramRun.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ReadNew.h"
#include "transport/tests/TransportMeshes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLayers = 80;
constexpr double kDepth = 4e-3;  // slab thickness d, m
constexpr double kSide = 1e-3;   // the square face's side, m
constexpr double kH = kDepth / kLayers;
constexpr double kEpsR = 3.4;
constexpr double kFlux = 2.5e-12;  // source weight per field step, A
constexpr double kDt = 1.0;        // s
constexpr int kSteps = 2;
// ESTAR's CSDA range of 1 MeV electrons in Kapton, 0.4784 g/cm2, at its
// density 1.42 g/cm3; the toolkit's table is held to it within 3 %.
constexpr double kRangePublished = 0.4784 / 1.42 * 1e-2;  // m

// Corner c (0-3, counter-clockwise from the origin seen from +z) of plane k, 1-based.
int Node(int k, int c) { return 4 * k + c + 1; }

void WriteCase(const fs::path& dir) {
  std::ofstream(dir / "G4_model.gdml") << transporttest::BoxGdml("B1_Slab", 20, {1, 1, 4}, {0.5, 0.5, 2});
  std::ofstream(dir / "geo_tarrow_int.in")
      << "/g4standin/msc false\n/testem/stepMax 0.02 mm\n/gps/particle e-\n/gps/source/intensity 1.0\n"
         "/gps/pos/type Plane\n/gps/pos/shape Square\n/gps/pos/centre 0.5 0.5 -1 mm\n/gps/pos/halfx 0.5 mm\n"
         "/gps/pos/halfy 0.5 mm\n/gps/direction 0 0 1\n";
  std::ofstream(dir / "spectrum.dat") << "# spectrum\n1  sources\n#\n# particles per run\n120\n#\n"
                                         "# spectrum and field steps\n1 "
                                      << kSteps << "\n#\n# energies\n1\n# block 1\n#Electrons\n"
                                      << kFlux << " 0.0\n#\n# energy (MeV) weight\n1.0 1.0\n";
  std::ofstream(dir / "xyar9138.dat") << "geometry\n1.0\n1\n-0.001 -0.001 -0.002\n0.002 0.002 0.006\n0\n5\n";
  std::ofstream(dir / "globalSim.dat")
      << "vuzUvoriz TRUE\nSurfaceCharging FALSE 1\nBackground FALSE -1 -1 -1\nFlux Source FALSE\nEnergy 0.5\n"
         "Plume FALSE TRUE\nSurface Full\nESD FALSE 0.1 1e6 0 1e3 1e-9\nModels PIC FALSE fluid FALSE\n-1 -1\n";
  std::ofstream(dir / "durava.call") << "MaxIter = 500\nTolerance = 1e-12\nCoupled\nBody 1 = 1 1\n"
                                        "Boundary 1 = 0.0\nBoundary 2 = 0.0\nBoundary 3 = Null\n"
                                        "Material 1 = "
                                     << kEpsR << " 0 0 0 0\nIntervals = " << kSteps << "\nSizes = " << kDt
                                     << "\nOutput = 1\n";
  std::ofstream pts(dir / "durava.pts");
  char line[128];
  for (int k = 0; k <= kLayers; ++k)
    for (int c = 0; c < 4; ++c) {
      const double x = c == 1 || c == 2 ? kSide : 0.0, y = c >= 2 ? kSide : 0.0;
      std::snprintf(line, sizeof line, "%d -1 %.12e %.12e %.12e\n", Node(k, c), x, y, k * kH);
      pts << line;
    }
  std::ofstream elmt(dir / "durava.elmt");
  for (int k = 0; k < kLayers; ++k) {
    elmt << k + 1 << " 1 808";
    for (int c = 0; c < 4; ++c) elmt << ' ' << Node(k, c);
    for (int c = 0; c < 4; ++c) elmt << ' ' << Node(k + 1, c);
    elmt << '\n';
  }
  // Boundary 3 the open sides, 1 the entry face z = 0, 2 the back face z = d:
  // the face listed last decides a shared node, so the electrodes hold
  // their edges.
  std::ofstream bnd(dir / "durava.bnd");
  int id = 0;
  const auto face = [&](int boundary, int element, int a, int b, int c, int d) {
    bnd << ++id << ' ' << boundary << ' ' << element << " 0 404 " << a << ' ' << b << ' ' << c << ' ' << d << '\n';
  };
  for (int k = 0; k < kLayers; ++k)
    for (int c = 0; c < 4; ++c)
      face(3, k + 1, Node(k, c), Node(k, (c + 1) % 4), Node(k + 1, (c + 1) % 4), Node(k + 1, c));
  face(1, 1, Node(0, 0), Node(0, 3), Node(0, 2), Node(0, 1));
  face(2, kLayers, Node(kLayers, 0), Node(kLayers, 1), Node(kLayers, 2), Node(kLayers, 3));
}

// The potential between grounded plates at 0 and d of areal charge sigma
// spread evenly over [a, b]: with G the plates' Green's function,
// eps V(z) = sigma / (b - a) * integral of G(z, s) over [a, b].
double LayerPotential(double z, double a, double b, double sigma, double eps) {
  const double d = kDepth, rho = sigma / (b - a);
  // Integrals of s (d - z) / d for s < z and of z (d - s) / d for s > z.
  const auto below = [&](double lo, double hi) { return (d - z) * (hi * hi - lo * lo) / (2 * d); };
  const auto above = [&](double lo, double hi) { return z * (d * (hi - lo) - (hi * hi - lo * lo) / 2) / d; };
  const double m = std::clamp(z, a, b);
  return rho / eps * (below(a, m) + above(m, b));
}

TEST(CoupledSheet, FieldSolveGivesTheSheetPotentialOfTheTransportedChargeOnEveryRankCount) {
  int size = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &size);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  const fs::path dir = fs::current_path() / ("coupled_sheet_np" + std::to_string(size));
  if (kMyRank == 0) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteCase(dir);
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  std::ostringstream log;
  ReadNew rn;
  const int rc = fieldtest::RunProgramIn(dir, log, rn);
  WMPI_Barrier(WMPI_COMM_WORLD);
  ASSERT_EQ(rc, 0) << log.str();
  ASSERT_EQ(rn.femAll.status.message(), "");

  // The last step's deposit: the whole beam, as charge per volume and
  // second, in the one layer of elements holding the stopping depth.
  ASSERT_EQ(rn.g4DuravaDens.size(), static_cast<std::size_t>(kLayers));
  int layer = -1, holding = 0;
  for (int e = 0; e < kLayers; ++e)
    if (rn.g4DuravaDens[static_cast<std::size_t>(e)] != 0.0) {
      ++holding;
      layer = e;
    }
  ASSERT_EQ(holding, 1) << "straight electrons all stop at one depth";
  const double volume = kSide * kSide * kH;
  EXPECT_NEAR(rn.g4DuravaDens[static_cast<std::size_t>(layer)] * volume, -kFlux, 1e-9 * kFlux);
  const double a = layer * kH, b = a + kH, centre = a + kH / 2;
  EXPECT_NEAR(centre, kRangePublished, 0.03 * kRangePublished + kH / 2) << "the layer holding the CSDA depth";

  // Both steps' charge, over the face, in the potential of the last solve.
  const double sigma = -kFlux * kDt * kSteps / (kSide * kSide);
  const double eps = kEpsR * kVacPerm;
  // The sheet's peak sigma c (d - c) / (eps d), the layer's width w = h
  // taking it down by the factor 1 - w / (2 d), where the field vanishes.
  const double peak = sigma / eps * centre * (kDepth - centre) / kDepth * (1 - kH / (2 * kDepth));
  const double crest = a + kH * (kDepth - centre) / kDepth;
  EXPECT_NEAR(LayerPotential(crest, a, b, sigma, eps), peak, 1e-12 * std::abs(peak));
  // The solve's relative residual of 1e-12 times the condition of the 1-D
  // stiffness, about (d / h)^2, with a hundredfold margin.
  const double tolerance = 100 * 1e-12 * kLayers * kLayers * std::abs(peak);
  const std::vector<int>& owned = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  const std::vector<double>& phi = rn.femAll.potential.slots.at(static_cast<std::size_t>(kMyRank));
  ASSERT_EQ(phi.size(), owned.size());
  double lowest = 0.0;
  for (std::size_t p = 0; p < owned.size(); ++p) {
    const double z = rn.meshNodeCoords[static_cast<std::size_t>(owned[p])][2];
    EXPECT_NEAR(phi[p], LayerPotential(z, a, b, sigma, eps), tolerance) << "node " << owned[p] + 1 << " z " << z;
    lowest = std::min(lowest, phi[p]);
  }
  // No node passes the peak, and the nearest lies within h of it, where
  // the field is at most sigma / eps.
  double all = lowest;
  WMPI_Allreduce(&lowest, &all, 1, WMPI_DOUBLE, WMPI_MIN, WMPI_COMM_WORLD);
  EXPECT_GE(all, peak - tolerance);
  EXPECT_LE(all, peak - sigma * kH / eps);
  if (HasFailure() && kMyRank == 0) std::cout << log.str();
}

}  // namespace
