/*
 * Checks how a particle population is set up and kept going, from small meshes built in memory and
 * owned by one rank. The requested particle number becomes a target per element for each species,
 * an initial-state text becomes values per node, and those values, or the species' own defaults,
 * become the first density, temperature and energy of each element. The last test puts a particle
 * back into an element drawn from a list. Bodies decide which species an element may hold, so the
 * tests vary the body number that ends each element's row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "plasma/Creation.h"
#include "plasma/ElementWalk.h"
#include "plasma/Population.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

// Elements of one node (no faces) in the given bodies: enough for the counts.
struct Bodies {
  std::vector<std::array<double, 3>> nodes{{0, 0, 0}};
  std::vector<std::vector<int>> elements;
  std::vector<double> volumes;
  std::vector<std::vector<int>> boundary;
  std::vector<int> parents;
  Bodies(int inBody0, int inBody1) {
    for (int i = 0; i < inBody0 + inBody1; ++i) {
      // A row lists the element's nodes and ends with its body number. All elements share node 0,
      // and those of body 0 come first.
      elements.push_back({0, i < inBody0 ? 0 : 1});
      volumes.push_back(1.0);
    }
  }
  PicMesh Mesh() const { return {nodes, elements, volumes, boundary, parents}; }
};

// The requested total is split evenly between the species, then divided by the elements whose body
// admits each one. In the first case species 0 lives in body 0 only, so 100000 / 1000 = 100, while
// species 1 gets 100000 / 3000 and is rounded up to 34.
TEST(ElementTargets, RequestedShareRoundedUpThenToEven) {
  struct Case {
    int body0, body1;
    double requested;
    std::vector<int> targets;
  } cases[] = {
      {1000, 2000, 200000, {100, 34}},   // species 1 in both bodies: 3000 elements, 33.3 -> 34
      {100000, 0, 200000, {2, 0}},       // 1, then even; species 1 only in an empty body: 0
  };
  for (const Case& c : cases) {
    const Bodies b(c.body0, c.body1);
    const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
    PopulationModel m;
    m.species.assign(2, SMAX(1.0, 1.0, 1));
    // Rows are bodies and columns are species: body 0 admits both, body 1 only species 1.
    m.admits = {{1, 1}, {0, 1}};
    if (c.body1 == 0) m.admits = {{1, 0}, {0, 1}};
    m.particleTarget = c.requested;
    std::vector<int> unheld;
    EXPECT_EQ(ElementTargets(d, m, &unheld), c.targets) << c.body0;
    // A species whose bodies have no elements gets the target 0 and is reported in the list
    // instead of being divided by zero elements.
    EXPECT_EQ(unheld.size(), c.body1 == 0 ? 1u : 0u);
  }
}

TEST(InitialState, FileTextsAndTheirFaults) {
  // One node's line of 19 values: three coordinates, six more values, then five for each of the
  // two species. With elmerOut the coordinates are left out and 16 remain.
  const std::string two = "0 0 0 1 1 1 1 1 1 4e11 1 2 3 5 2e11 0 0 0 7\n";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::size_t nodes;
    bool elmerOut;
    const char* message;  // empty: read
  } cases[] = {
      {"one line per node, a surplus line unused", {two, two, "junk"}, 2, false, ""},
      {"without coordinates", {"1 1 1 1 1 1 4e11 1 2 3 5 2e11 0 0 0 7"}, 1, true, ""},
      {"fewer lines than nodes", {two}, 2, false,
       "Error in pic_initial.dat, line 2: the file ends after 1 lines, but the mesh has 2 nodes"},
      {"a short line", {two, "0 0 0 1 1 1 1 1 1 4e11"}, 2, false,
       "Error in pic_initial.dat, line 2: the line holds 10 values, but node 1 needs 19"},
      {"a word that is no number", {"0 0 0 1 1 1 1 1 1 4e11 1 2 x 5 2e11 0 0 0 7"}, 1, false,
       "Error in pic_initial.dat, line 1: the word \"x\" is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitialNodeState s;
    const RunStatus r = ReadInitialState(c.lines, c.nodes, 2, c.elmerOut, s);
    if (*c.message) {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(s.species[0][0], (std::array<double, 5>{4e11, 1, 2, 3, 5}));
    EXPECT_EQ(s.species[1][0], (std::array<double, 5>{2e11, 0, 0, 0, 7}));
  }
}

TEST(FirstElementUpdate, ElementMeansOfTheNodesForTheBodiesThatHoldTheSpecies) {
  test::TetBox box(1, 1, 1, 0.1);
  // The last entry of a row is the body, so this moves the second half of the cube's six
  // tetrahedra to body 1.
  for (std::size_t e = 3; e < 6; ++e) box.elements[e].back() = 1;
  const PicDomain d = MakePicDomain(box.Mesh(), std::vector<int>(box.elements.size(), 0), 0, {});
  PopulationModel m;
  m.species = {SMAX(1e11, 2.0, 1), SMAX(5e10, 1.0, 2)};
  m.admits = {{1, 1}, {1, 0}};  // body 1 does not hold species 1
  m.maxwellMean = 1.5;
  InitialNodeState file;
  file.species.assign(2, std::vector<std::array<double, 5>>(box.nodes.size()));
  for (std::size_t n = 0; n < box.nodes.size(); ++n) {
    // The density grows with the node number so that a wrong node shows in the mean: an element on
    // nodes 0, 1, 3 and 7 would have 1e11 * (1 + 2 + 4 + 8) / 4 = 3.75e11.
    file.species[0][n] = {1e11 * (1 + static_cast<double>(n)), 0, 0, 0, 3.0};
    file.species[1][n] = {2e10, 0, 0, 0, 1.0};
  }
  for (const bool withFile : {false, true}) {
    ElementMoments mo;
    mo.Shape(2, d.ownedElements.size());
    FirstElementUpdate(d, m, withFile ? &file : nullptr, 0.0, mo);
    for (std::size_t k = 0; k < d.ownedElements.size(); ++k) {
      const auto& el = box.elements[static_cast<std::size_t>(d.ownedElements[k])];
      double mean = 0;
      for (int u = 0; u < 4; ++u) mean += 1e11 * (1 + el[static_cast<std::size_t>(u)]) / 4;
      // Species s is stored at index s + 1 in the moments. Without a file the species' own density
      // applies in every element that may hold it.
      EXPECT_DOUBLE_EQ(mo.density[1][k], withFile ? mean : 1e11);
      EXPECT_DOUBLE_EQ(mo.temperature[1][k], (withFile ? 3.0 : 2.0) * keDurava);
      // Body 1 does not admit species 1, so its elements stay at exactly zero even when the file
      // gives a density at their nodes.
      EXPECT_EQ(mo.density[2][k], el.back() == 1 ? 0.0 : (withFile ? 2e10 : 5e10));
      EXPECT_DOUBLE_EQ(mo.energy[1][k], mo.temperature[1][k] * 1.5 * box.volumes[0] * mo.density[1][k]);
    }
  }
}

// Fifty rounds move one particle into element 4 or 9 with a new velocity, while its weight and
// alive flag must stay as they were.
TEST(Replacement, FreshPositionAndVelocityKeepTheRestAndAnEmptyListLosesIt) {
  const test::TetBox box(2, 1, 1, 0.1);
  const PicDomain d = MakePicDomain(box.Mesh(), std::vector<int>(box.elements.size(), 0), 0, {});
  PopulationModel m;
  m.species = {SMAX(1e11, 4.0, 2, 3.0)};  // kappa 3: sampled as a Maxwellian
  m.species[0].massMult = m.species[0].duravaMult = 1.0;
  m.particles = {ParticleOf(m.species[0])};
  ParticleStore s;
  s.SizeFirst(1);
  s.weight[0] = 7.0, s.durava[0] = 7.0 * keDurava, s.mass[0] = kpMass, s.element[0] = 0, s.key[0] = 99;
  KeyedDraws draws(5);
  const std::vector<std::vector<int>> lists{{4, 9}};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(Replacement(d, s, 0, lists, m, 0.0, draws));
    EXPECT_TRUE(s.element[0] == 4 || s.element[0] == 9);
    const double q[3] = {s.x[0], s.y[0], s.z[0]};
    EXPECT_TRUE(InsideElement(d.faces, s.element[0], q));
    const double v2 = s.vx[0] * s.vx[0] + s.vy[0] * s.vy[0] + s.vz[0] * s.vz[0];
    // The species is at 4 eV, so the bounds below hold the new energy between about 0.152 and
    // 19.56 eV.
    const double x = 0.5 * kpMass * v2 / (4.0 * keDurava);  // E / kT, slow limit
    EXPECT_GT(x, 0.038);
    EXPECT_LT(x, 4.8898);
    EXPECT_EQ(s.weight[0], 7.0);
    EXPECT_EQ(s.alive[0], 1);
    s.key[0] += 1;
  }
  const double x0 = s.x[0];
  const std::vector<std::vector<int>> empty{{}};
  // With no element to choose from the call returns false and leaves the position untouched, so
  // the caller has to deal with the particle.
  EXPECT_FALSE(Replacement(d, s, 0, empty, m, 0.0, draws));
  EXPECT_EQ(s.x[0], x0);
}

}  // namespace
}  // namespace tarrow
