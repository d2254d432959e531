// The controller's charging set-up from the case files and its two-chassis
// modes: a biased chassis held at its bias above chassis 1 after every step
// (one solver for all chassis, or one per chassis), the chassis solvers'
// results collected in the whole-surface solver, deposits reaching the
// chassis solvers, inputs refused before any step, and the world mean.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"
#include "surface/SurfControl.h"
#include "surface/tests/QuietCase.h"
#include "surface/tests/SolverRig.h"

namespace {

using tarrow::SurfControl;

// A sphere of 80 triangles of one conductor; with two chassis the upper
// half is chassis 1 and the lower half chassis 2.
class ChassisModes : public surfacetest::QuietCase {
 protected:
  void SetUp() override {
    surfacetest::UseGroup(WMPI_COMM_WORLD);
    surfacetest::ResetStatics();
    static PROPERTY none = surfacetest::Quiet("none", true);
    const surfacetest::Mesh sphere = surfacetest::Icosphere(1, 1.0, &none);
    std::ostringstream nodes, mesh, materials, chassis;
    nodes << "Coordinates\nNODE x y z\n";
    for (std::size_t k = 0; k < sphere.nodes.size(); ++k)
      nodes << k + 1 << ' ' << surfacetest::Num(sphere.nodes[k][0]) << ' ' << surfacetest::Num(sphere.nodes[k][1])
            << ' ' << surfacetest::Num(sphere.nodes[k][2]) << " 000000000 TBI\n";
    mesh << "one\ntwo\nthree\n";
    for (std::size_t e = 0; e < sphere.elements.size(); ++e) {
      const std::vector<int>& t = sphere.elements[e];
      mesh << e + 1 << " TR3 / 1/ 6 S1 " << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
      materials << "Metal 0 0 0 0\n";
      double z = 0.0;
      for (const int n : t) z += sphere.nodes[static_cast<std::size_t>(n - 1)][2];
      chassis << e + 1 << ' ' << (z > 0.0 ? 1 : 2) << '\n';
      centroidZ.push_back(z / 3.0);
      const auto& a = sphere.nodes[static_cast<std::size_t>(t[0] - 1)];
      const auto& b = sphere.nodes[static_cast<std::size_t>(t[1] - 1)];
      const auto& d = sphere.nodes[static_cast<std::size_t>(t[2] - 1)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      areas.push_back(0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    }
    elements = static_cast<int>(sphere.elements.size());
    dir.Write("nodes.dat", nodes.str());
    dir.Write("mesh.dat", mesh.str());
    dir.Write("elements_materials.dat", materials.str());
    chassisLines = chassis.str();
    dir.Write("materials_defined.dat",
              "Materials 1\nMaterial Name Metal\nDielectric 1\nThickness 0\nConductivity 3.5e7\nZ 13\nDeltaMax 0\n"
              "EMax 0.3\nb1 -1\nq1 0\nb2 0\nq2 0\nProtonYield 0\nProtonMax 140\nPhoto 0\nResistivity 1e16\n"
              "Density 2700\nReserved 0\n");
    dir.Write("environments.dat", surfacetest::Hydrogen(1e6, 1.0));
    dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-5, 1e-3, 12, 0.005));
  }

  // Sets up the controller; the whole run's chassis potentials after each
  // step when it passed.
  bool Run(SurfControl& c, bool shared, std::vector<std::vector<double>>* trace = nullptr) {
    c.wholeSurface.quadrature = &q;
    c.SurfFirst();
    c.settings.sharedSurfaceMatrix = c.settings.wholeSurfaceFields = shared;
    c.writeResults = [](tarrow::SurfacePotentials&, int) {};
    if (!c.SurfInitialCall().ok()) return false;
    c.SurfMemorySet();
    const auto record = [&] {
      if (!trace) return;
      std::vector<double> v;
      for (int j = 0; j < c.chassisCount; ++j) v.push_back(*c.network.chassis[static_cast<std::size_t>(j)].potential);
      trace->push_back(v);
    };
    record();
    c.StartSurfRun();
    for (int k = 0; k < 4; ++k) {
      c.SurfNextRun();
      record();
    }
    c.FinishSurf();
    record();
    c.SurfFinalCall();
    return true;
  }

  tarrow::NumericalIntegrator q;
  int elements = 0;
  std::string chassisLines;
  std::vector<double> centroidZ, areas;  // per element
};

// Net current density into the metal at V (T = 1 eV), in units of the proton
// current at 0 V: protons raised by 1 - V, electrons cut by exp(V).
double NetCurrent(double V) { return (1.0 - V) - std::sqrt(kpMass / keMass) * std::exp(V); }

// The potential V of chassis 1 at which the elements of chassis 1 and of the
// chassis held at offset[c] above it (0 for chassis 1) draw no net current.
double JointRoot(const std::vector<double>& area, const std::vector<double>& offset) {
  double lo = -40.0, hi = 0.0;
  for (int i = 0; i < 200; ++i) {
    const double x = 0.5 * (lo + hi);
    double sum = 0.0;
    for (std::size_t c = 0; c < area.size(); ++c) sum += area[c] * NetCurrent(x + offset[c]);
    (sum < 0.0 ? hi : lo) = x;
  }
  return 0.5 * (lo + hi);
}

// Chassis networks in both modes: each chassis ends at the root of the
// current balance of its elements (alone, or with the chassis biased to
// chassis 1), and the two modes end at the same potentials.
TEST_F(ChassisModes, EveryNetworkFloatsAtItsCurrentBalanceInBothModes) {
  struct Case {
    const char* what;
    int chassis;        // 2: halves at z = 0; 3: bands at z = +-0.35
    std::string defined;
    std::vector<double> bias;  // per chassis, relative to chassis 1; 0: none
  };
  const double open = 1e20;
  const auto row = [](std::vector<double> r) {
    std::ostringstream o;
    for (const double v : r) o << v << ' ';
    return o.str();
  };
  const Case cases[] = {
      {"two isolated chassis", 2, "c\none\n" + row({0, open, 0}) + "\ntwo\n" + row({open, 0, 0}) + "\n", {0, 0}},
      {"a resistor", 2, "c\none\n" + row({0, 1e3, 0}) + "\ntwo\n" + row({1e3, 0, 0}) + "\n", {0, 0}},
      {"a +5 V bias", 2, "c\none\n" + row({0, open, 0}) + "\ntwo\n" + row({open, 0, 5}) + "\n", {0, 5}},
      {"three chassis, a resistor and one isolated", 3,
       "c\none\n" + row({0, 1e3, open, 0}) + "\ntwo\n" + row({1e3, 0, open, 0}) + "\nthree\n" +
           row({open, open, 0, 0}) + "\n",
       {0, 0, 0}},
      {"three chassis, a bias and one isolated", 3,
       "c\none\n" + row({0, open, open, 0}) + "\ntwo\n" + row({open, 0, open, 5}) + "\nthree\n" +
           row({open, open, 0, 0}) + "\n",
       {0, 5, 0}},
  };
  dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-5, 5e-3, 60, 0.3));
  for (const Case& k : cases) {
    std::ostringstream lines;
    std::vector<double> area(static_cast<std::size_t>(k.chassis), 0.0);
    for (int e = 0; e < elements; ++e) {
      const double z = centroidZ[static_cast<std::size_t>(e)];
      const int c = k.chassis == 2 ? (z > 0.0 ? 1 : 2) : (z > 0.35 ? 1 : (z > -0.35 ? 2 : 3));
      lines << e + 1 << ' ' << c << '\n';
      area[static_cast<std::size_t>(c - 1)] += areas[static_cast<std::size_t>(e)];
    }
    dir.Write("elements_chassis.dat", lines.str());
    dir.Write("chassis_defined.dat", k.defined);
    // The expected potential of each chassis, from the current law alone.
    std::vector<double> groupArea, groupOffset, expected(static_cast<std::size_t>(k.chassis));
    for (std::size_t c = 0; c < area.size(); ++c)
      if (c == 0 || k.bias[c] != 0.0) {
        groupArea.push_back(area[c]);
        groupOffset.push_back(k.bias[c]);
      }
    const double first = JointRoot(groupArea, groupOffset);
    for (std::size_t c = 0; c < area.size(); ++c)
      expected[c] = c == 0 || k.bias[c] != 0.0 ? first + k.bias[c] : JointRoot({area[c]}, {0.0});
    std::vector<double> ends[2];
    for (const bool shared : {true, false}) {
      SurfControl c;
      std::vector<std::vector<double>> trace;
      ASSERT_TRUE(Run(c, shared, &trace)) << k.what << ": " << c.setUpStatus.message();
      ASSERT_EQ(c.chassisCount, k.chassis) << k.what;
      ends[shared] = trace.back();
      for (std::size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(trace.back()[j], expected[j], 1e-4) << k.what << ", shared " << shared << ", chassis " << j + 1;
    }
    for (std::size_t j = 0; j < expected.size(); ++j)
      EXPECT_NEAR(ends[0][j], ends[1][j], 1e-4) << k.what << ", chassis " << j + 1;
  }
}

TEST_F(ChassisModes, ABiasedChassisStaysAtItsBiasAboveChassisOneInEitherMode) {
  dir.Write("elements_chassis.dat", chassisLines);
  // Chassis 2 at 5 V above chassis 1, the resistor between them ignored.
  dir.Write("chassis_defined.dat", "chassis\none\n0 1e3 0\ntwo\n1e3 0 5\n");
  for (const bool shared : {true, false}) {
    SurfControl c;
    std::vector<std::vector<double>> trace;
    ASSERT_TRUE(Run(c, shared, &trace)) << c.setUpStatus.message();
    EXPECT_EQ(c.mode, shared ? SurfControl::Mode::kShared : SurfControl::Mode::kPerChassis);
    ASSERT_EQ(c.chassisCount, 2);
    for (std::size_t k = 0; k < trace.size(); ++k)
      EXPECT_NEAR(trace[k][1] - trace[k][0], 5.0, 1e-9) << "shared " << shared << ", step " << k;
    // The plasma charged chassis 1 negative, and every rank holds its potential.
    EXPECT_LT(trace.back()[0], -0.5);
    std::vector<double> mine = trace.back(), control = mine;
    WMPI_Bcast(control.data(), 2, WMPI_DOUBLE, 0, WMPI_COMM_WORLD);
    EXPECT_EQ(mine, control);
    if (!shared) {
      // The whole-surface solver holds each chassis solver's element potentials.
      const tarrow::SurfacePotentials& w = c.wholeSurface;
      for (int e = 0; e < elements; ++e) {
        const int chassis = tarrow::MeshInitialize::kChassis.at(e);
        const tarrow::SurfacePotentials& s = c.chassisSolvers[static_cast<std::size_t>(chassis - 1)];
        const int row = s.meshToSolver.at(c.chassisOrdinals[static_cast<std::size_t>(e)]);
        EXPECT_EQ(w.allPotentials[static_cast<std::size_t>(w.meshToSolver.at(e))],
                  s.allPotentials[static_cast<std::size_t>(row)]);
      }
    }
  }
}

TEST_F(ChassisModes, EachChassisOfItsOwnFloatsAtThePlasmasFloatingPotential) {
  // No resistor joins the halves: each floats where its electron current,
  // reduced by exp(V / T), meets the proton current, raised by 1 - V / T.
  dir.Write("elements_chassis.dat", chassisLines);
  dir.Write("chassis_defined.dat", "chassis\none\n0 1e12\ntwo\n1e12 0\n");
  dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-5, 5e-3, 60, 0.3));
  double lo = -20.0, hi = 0.0;
  const double r = std::sqrt(kpMass / keMass);
  for (int i = 0; i < 200; ++i) {
    const double x = 0.5 * (lo + hi);
    (r * std::exp(x) - (1.0 - x) > 0.0 ? hi : lo) = x;
  }
  const double floating = 0.5 * (lo + hi);  // T = 1 eV
  SurfControl c;
  std::vector<std::vector<double>> trace;
  ASSERT_TRUE(Run(c, false, &trace)) << c.setUpStatus.message();
  ASSERT_EQ(c.mode, SurfControl::Mode::kPerChassis);
  for (const double V : trace.back()) EXPECT_NEAR(V, floating, 1e-6);
  EXPECT_NE(c.chassisSolvers[0].vehicleCapacitance, 0.0);
}

// A block of the whole surface's results, one line per element, continues a
// per-chassis run: each chassis solver starts from its own elements' lines
// and its chassis's potential.
TEST_F(ChassisModes, EachChassisSolverStartsFromItsLinesOfTheWholeSurfacesFile) {
  dir.Write("elements_chassis.dat", chassisLines);
  dir.Write("chassis_defined.dat", "chassis\none\n0 1e12\ntwo\n1e12 0\n");
  const auto start = [](int e, int chassis) { return (chassis == 1 ? -2.0 : -7.0) - 1e-3 * e; };
  std::ostringstream lines;
  std::istringstream of(chassisLines);
  std::vector<int> chassisOf;
  for (int label = 0, c = 0; of >> label >> c;) chassisOf.push_back(c);
  ASSERT_EQ(static_cast<int>(chassisOf.size()), elements);
  for (int e = 0; e < elements; ++e)
    lines << "Metal " << start(e, chassisOf[e]) << " 0 0 0 0 0 0 0 " << (chassisOf[e] == 1 ? -2.0 : -7.0) << ' '
          << chassisOf[e] << '\n';
  dir.Write("surf_initial.dat", lines.str());
  SurfControl c;
  c.wholeSurface.quadrature = &q;
  c.SurfFirst();
  c.settings.sharedSurfaceMatrix = c.settings.wholeSurfaceFields = false;
  ASSERT_TRUE(c.SurfInitialCall().ok()) << c.setUpStatus.message();
  ASSERT_EQ(c.mode, SurfControl::Mode::kPerChassis);
  EXPECT_EQ(c.chassisSolvers.at(0).chassisPotential, -2.0);
  EXPECT_EQ(c.chassisSolvers.at(1).chassisPotential, -7.0);
  for (int e = 0; e < elements; ++e) {
    const tarrow::SurfacePotentials& s = c.chassisSolvers[static_cast<std::size_t>(chassisOf[e] - 1)];
    const int row = s.meshToSolver.at(c.chassisOrdinals[static_cast<std::size_t>(e)]);
    EXPECT_EQ(s.allPotentials.at(static_cast<std::size_t>(row)), start(e, chassisOf[e])) << e;
  }

  // A line that puts its element on another chassis than elements_chassis.dat.
  std::string moved = lines.str();
  const std::size_t end = moved.find('\n');
  moved.replace(end - 1, 1, chassisOf[0] == 1 ? "2" : "1");
  dir.Write("surf_initial.dat", moved);
  SurfControl refused;
  refused.wholeSurface.quadrature = &q;
  refused.SurfFirst();
  refused.settings.sharedSurfaceMatrix = refused.settings.wholeSurfaceFields = false;
  EXPECT_FALSE(refused.SurfInitialCall().ok());
  EXPECT_NE(refused.setUpStatus.message().find("surf_initial.dat line 1: chassis"), std::string::npos) << refused.setUpStatus.message();
  EXPECT_NE(refused.setUpStatus.message().find("elements_chassis.dat puts element 1 on chassis"), std::string::npos)
      << refused.setUpStatus.message();
}

TEST_F(ChassisModes, DepositsReachTheChassisSolversAtTheirOwnRows) {
  dir.Write("elements_chassis.dat", chassisLines);
  SurfControl c;
  c.wholeSurface.quadrature = &q;
  c.SurfFirst();
  c.settings.sharedSurfaceMatrix = c.settings.wholeSurfaceFields = false;
  ASSERT_TRUE(c.SurfInitialCall().ok()) << c.setUpStatus.message();
  std::vector<LPROPERTY>& shared = tarrow::MeshInitialize::kLMaterialsEle;
  ASSERT_EQ(static_cast<int>(shared.size()), elements);
  for (int r = 0; r < elements; ++r) {
    // Row r of the shared table belongs to mesh element solverToMesh(r).
    const int e = c.wholeSurface.solverToMesh.at(r);
    shared[static_cast<std::size_t>(r)].transportCurrent = 1e-9 * (e + 1);
    shared[static_cast<std::size_t>(r)].plumeCurrent = -2e-9 * (e + 1);
  }
  c.RefreshSPZero(1);
  for (int e = 0; e < elements; ++e) {
    tarrow::SurfacePotentials& s =
        c.chassisSolvers[static_cast<std::size_t>(tarrow::MeshInitialize::kChassis.at(e) - 1)];
    const LPROPERTY& own = s.RecordOfRow(s.meshToSolver.at(c.chassisOrdinals[static_cast<std::size_t>(e)]));
    EXPECT_EQ(own.transportCurrent, 1e-9 * (e + 1)) << e;
    EXPECT_EQ(own.plumeCurrent, -2e-9 * (e + 1)) << e;
  }
}

TEST_F(ChassisModes, BadChassisInputsStopTheSetUpOnEveryRank) {
  struct Case {
    const char* what;
    std::string chassis, defined, message;
  };
  std::string gap = chassisLines;
  for (std::size_t at = gap.find(" 2\n"); at != std::string::npos; at = gap.find(" 2\n", at)) gap.replace(at, 3, " 3\n");
  const Case cases[] = {
      {"a chassis number below 1", "1 1\n2 0\n", "", "elements_chassis.dat line 2"},
      {"a gap in the chassis numbers", gap, "", "chassis 2 has no element"},
      {"a negative resistance", chassisLines, "c\none\n0 -5\ntwo\n1e3 0\n", "chassis_defined.dat line 3"},
      {"a resistance that is no number", chassisLines, "c\none\n0 1e3\ntwo\n1e3x 0\n", "chassis_defined.dat line 5"},
      {"a short circuit of 0 ohm", chassisLines, "c\none\n0 0\ntwo\n0 0\n",
       "chassis_defined.dat line 3: resistance 2 of chassis 1 is below 1e-8 ohm"},
      {"a short circuit below 1e-8 ohm", chassisLines, "c\none\n0 9e-9\ntwo\n9e-9 0\n",
       "chassis_defined.dat line 3: resistance 2 of chassis 1 is below 1e-8 ohm"},
  };
  for (const Case& k : cases) {
    dir.Write("elements_chassis.dat", k.chassis);
    dir.Write("chassis_defined.dat", k.defined);
    SurfControl c;
    EXPECT_FALSE(Run(c, true)) << k.what;
    EXPECT_NE(c.setUpStatus.message().find(k.message), std::string::npos) << k.what << ": " << c.setUpStatus.message();
    EXPECT_TRUE(log.Has(k.message)) << k.what;
  }
}

TEST(AverageDoubleAll, EveryRankHoldsTheWorldMean) {
  int rank = 0, size = 1;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &size);
  SurfControl c;
  double x = 2.0 * (rank + 1);
  c.AverageDoubleAll(x);
  EXPECT_DOUBLE_EQ(x, size + 1.0);
}

}  // namespace
