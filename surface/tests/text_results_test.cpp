// The surface text results: the block of "tarrowSURF_results.dat" with 11
// and 16 columns and a wide material name, the ElmerPost file's header and
// frames with node values averaged over their triangles, and "average.dat".
#include <gtest/gtest.h>

#include <string>

#include "core/tests/CoreTestSupport.h"
#include "surface/SurfaceTextResults.h"

namespace {

using coretest::ScratchDir;
using coretest::Slurp;
using tarrow::SurfaceResultRow;

SurfaceResultRow Row(const std::string& name, double potential, int chassis = 1) {
  SurfaceResultRow r;
  r.material = name;
  r.potential = potential;
  r.field = -2.0 * potential;
  r.env = 1e-6;
  r.chassisPotential = -3.0;
  r.sey = 0.5;
  r.chassis = chassis;
  return r;
}

std::size_t Columns(const std::string& line) {
  std::size_t n = 0;
  bool in = false;
  for (char c : line) {
    if (c != ' ' && !in) ++n;
    in = c != ' ';
  }
  return n;
}

TEST(SurfaceText, BlockLayoutAndColumns) {
  ScratchDir dir;
  for (const bool debug : {false, true}) {
    tarrow::SurfaceTextResults w;
    w.debug = debug;
    w.Start();
    ASSERT_EQ(w.Write(1.5, {Row("Kapton", -10.0), Row("Aluminium", 2.5, 2)}, 10, 4), "");
    const std::string text = Slurp("tarrowSURF_results.dat");
    const std::string head =
        "\n******************************\n***** Simulation Update ******\n******************************\n"
        "\nCurrent time: 1.50000000000000e+00\n\nQuantities on the Elements:\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::istringstream rest(text.substr(head.size()));
    std::string header, row;
    std::getline(rest, header);
    std::getline(rest, row);
    EXPECT_EQ(Columns(header), debug ? 16u : 11u);
    EXPECT_EQ(Columns(row), debug ? 16u : 11u);
    EXPECT_EQ(header.substr(0, 30), "Material       Potential      ");
    EXPECT_EQ(row.substr(0, 45), "Kapton         -1.000000e+01  2.000000e+01   ");
    EXPECT_EQ(row.substr(row.size() - 15), "1              ");
  }
  // A name of 20 characters widens the first column to 21 in every line.
  tarrow::SurfaceTextResults w;
  w.Start();
  const std::string name(20, 'n');
  ASSERT_EQ(w.Write(0.0, {Row(name, 1.0), Row("k", 1.0)}, 21, 1), "");
  const std::string text = Slurp("tarrowSURF_results.dat");
  EXPECT_NE(text.find("Material             Potential"), std::string::npos);
  EXPECT_NE(text.find(name + " 1.000000e+00"), std::string::npos);
  EXPECT_NE(text.find("\nk                    1.000000e+00"), std::string::npos);
}

TEST(SurfaceText, ElmerPostFramesAverageNodesOverTheirTriangles) {
  ScratchDir dir;
  // Node 1 is used by all three triangles, node 5 by none.
  dir.Write("nodes.dat", "h\nh\n1 0 0 0 0 X\n2 1 0 0 0 X\n3 0 1 0 0 X\n4 -1 0 0 0 X\n5 9 9 9 0 X\n");
  dir.Write("mesh.dat", "a\nb\nc\n1 TR3 / 1/ 6 S1 1 2 3\n2 TR3 / 1/ 6 S1 1 3 4\n3 TR3 / 1/ 6 S1 1 4 2\n");
  tarrow::SurfaceTextResults w;
  w.elmerOut = true;
  w.Start();
  const std::vector<SurfaceResultRow> rows{Row("k", 1.0), Row("k", 2.0), Row("k", 3.0)};
  ASSERT_EQ(w.Write(2.0, rows, 2, 7), "");
  ASSERT_EQ(w.Write(4.0, rows, 2, 7), "");
  const std::string v2 = Slurp("tarrowSURF_results_v2.dat");
  EXPECT_EQ(v2.substr(0, v2.find('\n')), "   5   3   2   7 scalar: Potential scalar: Field     ");
  EXPECT_NE(v2.find("\n#File started at: \n  0.000000e+00   0.000000e+00   0.000000e+00   \n"), std::string::npos);
  EXPECT_NE(v2.find("#group all\nbound0   303    0         1         2         \n"), std::string::npos);
  EXPECT_NE(v2.find("#endgroup all\n#time      1     1  2.000000000e+00\n2.000000e+00    -4.000000e+00\n"),
            std::string::npos);
  EXPECT_NE(v2.find("#time      2     2  4.000000000e+00\n"), std::string::npos);
  // Node 2 (triangles 1 and 3): (1 + 3) / 2; node 5: none, 0.
  EXPECT_NE(v2.find("\n2.000000e+00    -4.000000e+00\n2.000000e+00    -4.000000e+00\n1.500000e+00"),
            std::string::npos);
  EXPECT_NE(v2.find("0.000000e+00    0.000000e+00\n#time      2"), std::string::npos);
  EXPECT_EQ(Slurp("average.dat"), "2 2\n4 2\n");
}

}  // namespace
