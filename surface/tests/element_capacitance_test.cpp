// Element geometry and capacitances: the vehicle as an isolated sphere of its
// total area, the layers as parallel plates, per chassis when they share one
// solver, and the diagnostic file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/tests/SurfaceMesh.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ElementCapacitance : public ::testing::Test {
 protected:
  ElementCapacitance() { conductor.conductor = true; }
  ScratchDir dir;
  surfacetest::SurfaceMesh mesh;
  tarrow::SurfacePotentials s;
  PROPERTY conductor;
};

TEST_F(ElementCapacitance, SphereOfTheSameAreaAndParallelPlateLayers) {
  // A square of area 4 pi m^2 (one dielectric, one conductor triangle) and a
  // small dielectric triangle of 1e-4 m^2.
  const double side = std::sqrt(4 * std::numbers::pi) * std::sqrt(1 - 1e-4 / (4 * std::numbers::pi));
  mesh.Triangle({0, 0, 0}, {side, 0, 0}, {side, side, 0});
  mesh.Triangle({0, 0, 0}, {side, side, 0}, {0, side, 0}, &conductor);
  mesh.Triangle({0, 0, 5}, {0.02, 0, 5}, {0, 0.01, 5});
  mesh.Bind(s);
  mesh.records[1].transportCurrent = 3.0;
  CapturedLog log;
  EXPECT_EQ(s.DetermineCapacitance(false, 1, {}, true), "");
  EXPECT_NEAR(s.totalArea, 4 * std::numbers::pi, 1e-12);
  EXPECT_NEAR(s.defaultRadius, 1.0, 1e-12);
  EXPECT_NEAR(s.minRadius, 0.01, 1e-14);
  EXPECT_NEAR(s.vehicleCapacitance, 4 * std::numbers::pi * kVacPerm, 1e-22);
  EXPECT_TRUE(log.Has("Vehicle Capacitance associated with Chassis 1: 1.1127e-10\nleaving capacitance\n")) << log.str();
  EXPECT_NEAR(mesh.dielectric.layerCapacitance, 1.77084e-07, 1e-12);  // per unit area
  EXPECT_EQ(conductor.layerCapacitance, 0.0);
  EXPECT_NEAR(conductor.spaceCapacitance, mesh.records[1].area * kVacPerm, 1e-24);
  EXPECT_EQ(mesh.records[1].transportCurrent, 0.0);
  EXPECT_EQ(mesh.records[2].extraValues1, (std::vector<double>{0, 0, 1}));
  EXPECT_NEAR(mesh.records[2].extraValues2[0], 0.02 / 3, 1e-15);
  EXPECT_NEAR(mesh.records[2].area, 1e-4, 1e-18);
  const std::string file = FileText("diagnostic_information.dat");
  std::istringstream lines(file);
  std::string header, first, second, third;
  std::getline(lines, header), std::getline(lines, first), std::getline(lines, second), std::getline(lines, third);
  EXPECT_EQ(header, "Element # Capacitance");
  EXPECT_EQ(second, "Element 2 0");
  EXPECT_EQ(third, "Element 3 1.77084e-11");
}

TEST_F(ElementCapacitance, ChassisShareOneSolver) {
  mesh.Square(0, 1, 0, 1, 0);
  mesh.Square(0, 2, 0, 1, 3);
  mesh.Triangle({9, 9, 9}, {10, 9, 9}, {9, 10, 9});
  mesh.Bind(s);
  tarrow::SurfacePotentials alone;
  alone.nodesRef = s.nodesRef, alone.elementsRef = s.elementsRef, alone.materialsRef = s.materialsRef;
  alone.recordsRef = s.recordsRef;
  CapturedLog log;
  alone.DetermineCapacitance(false, 1, {}, false);
  // Element 4 sits on chassis 0, which no solver lists or sums.
  const std::unordered_map<int, int> chassis = {{0, 2}, {1, 1}, {2, 1}, {3, 2}, {4, 0}};
  EXPECT_EQ(s.DetermineCapacitance(true, 2, chassis, true), "");
  ASSERT_EQ(s.chassisCapacitance.size(), 2u);
  const double third = mesh.records[4].area / s.defaultRadius * kVacPerm;
  EXPECT_NEAR(s.chassisCapacitance[0] + s.chassisCapacitance[1] + third, alone.vehicleCapacitance, 1e-24);
  EXPECT_EQ(s.vehicleCapacitance, 0.0);
  const std::string file = FileText("diagnostic_information.dat");
  const auto at = [&](const std::string& line) { return file.find(line); };
  EXPECT_LT(at("Element 2 "), at("Element 3 "));
  EXPECT_LT(at("Element 3 "), at("Element 1 "));
  EXPECT_LT(at("Element 1 "), at("Element 4 "));
  EXPECT_EQ(at("Element 5 "), std::string::npos);
}

TEST_F(ElementCapacitance, OnlyTheWriterTouchesTheFileAndAFailureIsReported) {
  mesh.Square(0, 1, 0, 1, 0);
  mesh.Bind(s);
  CapturedLog log;
  EXPECT_EQ(s.DetermineCapacitance(false, 1, {}, false), "");
  EXPECT_FALSE(std::ifstream("diagnostic_information.dat").good());
  std::filesystem::create_directory("diagnostic_information.dat");
  EXPECT_NE(s.DetermineCapacitance(false, 1, {}, true).find("diagnostic_information.dat"), std::string::npos);
  EXPECT_NEAR(s.totalArea, 1.0, 1e-15);  // the values are made all the same
}

}  // namespace
