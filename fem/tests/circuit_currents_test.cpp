// Circuit boundary currents on a resistive unit cube over the ranks: Ohm's
// law through the face held by the circuit, the mean potential of its nodes,
// and the boundaries that feed nothing from the field.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/CircuitCurrents.h"
#include "fem/tests/FieldCase.h"

namespace {

constexpr double kVolts = 40.0;
constexpr double kSigma = 2e-3;

struct Slab {
  FemMatrix f;
  MeshRecord m;
  testlayout::Mesh tm;
  std::vector<std::array<double, 3>> normals;
  std::vector<double> areas;
  std::vector<int> own;
  parvector<double> potential, sigma;
  std::vector<parvector<double>> e;

  Slab() {
    fieldtest::BuildCube(f, m, tm, 5, [](double, double, double) { return 0; });
    // Faces on x = 1 are boundary 0, on x = 0 boundary 1, on y = 0
    // boundary 2; normals point into the cube.
    for (const auto& row : m.volumeElements)
      for (int skip = 0; skip < 4; ++skip) {
        std::vector<int> face;
        for (int k = 0; k < 4; ++k)
          if (k != skip) face.push_back(row[static_cast<std::size_t>(k)]);
        auto all = [&](int axis, double v) {
          for (int g : face)
            if (std::fabs(m.meshNodeCoords[static_cast<std::size_t>(g)][static_cast<std::size_t>(axis)] - v) > 1e-12)
              return false;
          return true;
        };
        int boundary = -1;
        std::array<double, 3> inward{0, 0, 0};
        if (all(0, 1.0)) boundary = 0, inward = {-1, 0, 0};
        else if (all(0, 0.0)) boundary = 1, inward = {1, 0, 0};
        else if (all(1, 0.0)) boundary = 2, inward = {0, 1, 0};
        if (boundary < 0) continue;
        const auto& a = m.meshNodeCoords[static_cast<std::size_t>(face[0])];
        const auto& b = m.meshNodeCoords[static_cast<std::size_t>(face[1])];
        const auto& c = m.meshNodeCoords[static_cast<std::size_t>(face[2])];
        const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const std::array<double, 3> x{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (f.ownerRank[static_cast<std::size_t>(face[0])] == kMyRank)
          own.push_back(static_cast<int>(m.boundaryElements.size()));
        face.push_back(boundary);
        m.boundaryElements.push_back(face);
        normals.push_back(inward);
        areas.push_back(0.5 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]));
      }
    // phi = V (x + 1): E = (-V, 0, 0) per unit length, owned and ghost entries alike.
    const auto& layout = f.layouts[static_cast<std::size_t>(f.nodeLayout)];
    potential = parvector<double>(layout);
    sigma = parvector<double>(layout);
    e.assign(3, parvector<double>(layout));
    for (std::size_t r = 0; r < layout.slotMaps.size(); ++r)
      for (const auto& [g, slot] : layout.slotMaps[r]) {
        potential.slots[r][slot] = kVolts * (m.meshNodeCoords[g][0] + 1.0);
        sigma.slots[r][slot] = kSigma;
        e[0].slots[r][slot] = -kVolts;
      }
  }
};

TEST(CircuitCurrents, ResistiveSlabFollowsOhmsLawAndGivesTheFacePotential) {
  Slab s;
  const std::vector<std::map<std::string, double>> kinds{{{"Circuit", 0.0}}, {{"NGSpiceType", 0.0}}, {{"Regular", 0.0}}};
  const std::unordered_map<int, int> index{{0, 0}, {1, 1}};
  // Boundary 1 takes its first input from a data file and has no second.
  const std::vector<std::array<std::string, 7>> defs{{"net.cir", "V1", "v(out)", "I1", "i(out)", "Null", "Null"},
                                                     {"net.cir", "V2", "v(b)", "NullSource", "i(b)", "in.dat", "Null"}};
  const tarrow::CircuitCurrentInputs in{s.f,    kMyRank, s.own,      s.m.boundaryElements, s.normals, s.areas,
                                        kinds,  index,   defs,       4,                    s.potential, s.e,
                                        s.sigma, 1};
  tarrow::CircuitCurrentTable table;
  std::vector<double> current, mean;
  tarrow::UpdateBoundaryCurrents(table, in, current, mean);
  ASSERT_EQ(current.size(), 4u);
  // I = sigma A V / d through the unit face, the face at x = 1 at 2 V.
  EXPECT_NEAR(current[0], kSigma * 1.0 * kVolts / 1.0, 1e-12);
  EXPECT_NEAR(mean[0], 2 * kVolts, 1e-10);
  // Neither input of boundary 1 comes from the field; boundaries 2 and 3
  // carry no circuit: nothing, and a mean over no entries is 0.
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(current[static_cast<std::size_t>(k)], 0.0) << k;
    EXPECT_EQ(mean[static_cast<std::size_t>(k)], 0.0) << k;
  }
  // A second call starts from zero again.
  tarrow::UpdateBoundaryCurrents(table, in, current, mean);
  EXPECT_NEAR(current[0], kSigma * kVolts, 1e-12);
}

}  // namespace
