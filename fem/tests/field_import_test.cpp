// Imported incident fields: the table layout and every way it can break, the
// time-domain evaluation of a travelling wave, the mapping of mesh nodes onto
// the imported points, the stepped evaluation against the direct one, and the
// sum of several imports through the case file.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "core/tests/CoreTestSupport.h"
#include "fem/FieldImport.h"
#include "fem/FieldImportSteps.h"
#include "fem/ImportBinding.h"
#include "root/ReadNew.h"

namespace {

constexpr double kC = 299792458.0;
// The expected values carry this factor, so table entries act as rms values: A = 1 with B = 0
// gives a wave that peaks at 1.414.
constexpr double kRoot2 = 1.4142135623730951;

// One data line: label, x, y, z, then (A, B) of Ex, Ey, Ez, Hx, Hy, Hz.
std::string Point(const std::string& label, std::array<double, 3> x, std::array<double, 12> v) {
  std::ostringstream s;
  // Seventeen significant digits let a double survive the trip through text unchanged, which the
  // comparisons with exact equality and tight tolerances depend on.
  s.precision(17);
  s << label;
  for (double c : x) s << ' ' << c << ',';
  // Every number but the last ends in a comma. The reader insists on these separators, as the
  // malformed case with "1 0," shows, while the last token may stand bare.
  for (std::size_t k = 0; k < 12; ++k) s << ' ' << v[k] << (k < 11 ? "," : "");
  return s.str() + "\n";
}

// The count is passed on its own and written as given, not taken from the blocks, so a caller has
// to keep the two in step to get a readable table.
std::string Table(int count, const std::vector<std::pair<double, std::vector<std::string>>>& blocks) {
  std::string t = "Imported field\nFrequencies " + std::to_string(count) + "\n";
  for (const auto& [f, lines] : blocks) {
    std::ostringstream h;
    h.precision(17);
    h << "Frequency " << f << " Hz\n";
    t += h.str();
    for (const auto& l : lines) t += l;
  }
  return t;
}

// Each call overwrites the same t.dat, so the returned object is all that remains of an earlier
// table. It is returned even when reading failed, and callers have to look at ok before using the
// arrays.
FieldImport Read(const coretest::ScratchDir& dir, const std::string& text, int component = 0) {
  dir.Write("t.dat", text);
  FieldImport f;
  f.fileName = "t.dat";
  f.component = component;
  f.ImportData();
  return f;
}

// GoogleTest builds a new fixture for every test, so captured messages and scratch files do not
// carry over from one test to the next.
class FieldImportTest : public ::testing::Test {
 protected:
  coretest::CapturedLog log;
  coretest::ScratchDir dir;
};

TEST_F(FieldImportTest, TableValuesLandInBlockAndPointOrder) {
  // The value arrays are indexed by block first and point second. The distinct numbers show a swap
  // at once: -1 is the last value of point b in block 1 and must land in hzB[0][1], while 13 opens
  // block 2 and must land in exA[1][0].
  const FieldImport f = Read(dir, Table(2, {{1e6, {Point("a", {0, 1, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                                                   Point("b", {3, 4, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1})}},
                                            {2e6, {Point("a", {0, 1, 2}, {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                                   Point("b", {3, 4, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}}));
  ASSERT_TRUE(f.ok) << f.problem;
  EXPECT_EQ(f.frequencies, (std::vector<double>{1e6, 2e6}));
  EXPECT_EQ(f.pointX, (std::vector<double>{0, 3}));
  EXPECT_EQ(f.pointZ, (std::vector<double>{2, 5}));
  EXPECT_EQ(f.exA[0][0], 1);
  EXPECT_EQ(f.exB[0][0], 2);
  EXPECT_EQ(f.eyA[0][0], 3);
  EXPECT_EQ(f.hzB[0][0], 12);
  EXPECT_EQ(f.hzB[0][1], -1);
  EXPECT_EQ(f.exA[1][0], 13);
}

TEST_F(FieldImportTest, MalformedTablesAreRefusedWithFileAndLine) {
  const std::string p = Point("a", {0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string head = "title\nFrequencies 1\nFrequency 1e6\n";
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty file", "", "Error in t.dat, line 1: the file is empty"},
      {"no count line", "title\n", "Error in t.dat, line 2: the line with the number of frequency blocks is missing"},
      {"count not a number", "title\nFrequencies many\n", "line 2: a word and the number of frequency blocks"},
      {"count not whole", "title\nFrequencies 1.5\n", "line 2: a word and the number of frequency blocks"},
      {"negative count", "title\nFrequencies -1\n", "line 2: the number of frequency blocks -1 is negative"},
      {"count beyond the file", "title\nFrequencies 1000\n",
       "line 2: the number of frequency blocks 1000 is more than the file's lines can hold"},
      {"short data line", head + "a 0, 0, 0, 1, 0\n", "line 4: a data line holds 6 tokens, 16 expected"},
      {"blank line", head + p + "\n", "line 5: a data line holds 0 tokens, 16 expected"},
      {"header without frequency", "title\nFrequencies 1\nFrequency\n", "line 3: the frequency header gives no frequency"},
      {"data before the first header", "title\nFrequencies 1\n" + p, "line 3: a data line before the first frequency header"},
      {"more blocks than announced", head + p + "Frequency 2e6\n" + p, "line 5: more frequency blocks than the 1 announced"},
      {"fewer blocks than announced", "title\nFrequencies 2\nFrequency 1e6\n" + p,
       "line 4: the file ends after 1 of 2 frequency blocks"},
      {"later block short of points", "title\nFrequencies 2\nFrequency 1e6\n" + p + p + "Frequency 2e6\n" + p,
       "line 6: frequency block 2 lists 1 points, block 1 lists 2"},
      {"later block with extra points", "title\nFrequencies 2\nFrequency 1e6\n" + p + "Frequency 2e6\n" + p + p,
       "line 7: frequency block 2 lists more points than block 1 (1)"},
      {"value that is not a number", head + "a 0, 0, 0, x, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n",
       "line 4: token 5 \"x,\" is not a finite number"},
      {"token without its separator", head + "a 0, 0, 0, 1 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n",
       "line 4: token 5 \"1\" does not end in a separator"},
  };
  for (const Case& c : cases) {
    const FieldImport f = Read(dir, c.text);
    EXPECT_FALSE(f.ok) << c.what;
    // A substring search, so most cases spell out only the part from the line number on; the first
    // two also pin the prefix with the file name.
    EXPECT_NE(f.problem.find(c.message), std::string::npos) << c.what << ": " << f.problem;
    EXPECT_TRUE(log.Has(f.problem)) << c.what;
    // Nothing half-read is left to evaluate.
    EXPECT_TRUE(f.frequencies.empty() && f.pointX.empty() && f.exA.empty()) << c.what;
  }
  // A file that cannot be opened has no line to point at, so its message takes another form.
  FieldImport missing;
  missing.fileName = "absent.dat";
  missing.ImportData();
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(log.Has("Error opening absent.dat\n"));
}

TEST_F(FieldImportTest, TheWaveTravelsAlongItsAxisAtTheSpeedOfLight) {
  const double f0 = 1e6;
  FieldImport t = Read(dir, Table(1, {{f0, {Point("a", {0, 0, 0}, {1, 0, 0, 2, 0, 0.5, 0, 0, 0, 0, 3, 0}),
                                              Point("b", {0, 10, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}}),
                       /*component=*/1);
  ASSERT_TRUE(t.ok) << t.problem;
  // Axis y: the mapping looks at x and z, the retardation at y.
  const std::vector<std::array<double, 3>> nodes = {{0, 0, 0}, {0, 5, 0}, {20, 0, 0}, {0, 0, 10}};
  // In the (x, z) plane the points are (0, 0) and (0, 10), a rectangle with no width in x. Its
  // borders count as inside, otherwise no node would map. Node 1 differs from node 0 only along y
  // and shares its point, x = 20 falls outside and gives -1, and z = 10 gives point 1.
  t.MapPoints(nodes, 1);
  EXPECT_EQ(t.nodePoint, (std::vector<int>{0, 0, -1, 1}));
  // d = 0, t = 1/(4f): phi = -pi/2, so Ex = sqrt(2) (A sin - B cos) = -sqrt(2).
  EXPECT_NEAR(t.EF(1 / (4 * f0), 0)[0], -kRoot2, 1e-12);
  // t = 0, d = 0: every component is -sqrt(2) times its B.
  EXPECT_NEAR(t.EF(0, 0)[0], 0.0, 1e-15);
  // At phase 0 the sine is exactly 0 and the cosine exactly 1, which allows the tighter tolerance.
  // Ey has B = 2 and gives -2.828; Ez has B = 0.5 and gives -0.707.
  EXPECT_NEAR(t.EF(0, 0)[1], -kRoot2 * 2, 1e-15);
  EXPECT_NEAR(t.EF(0, 0)[2], -kRoot2 * 0.5, 1e-15);
  EXPECT_NEAR(t.HF(0, 0)[2], 0.0, 1e-15);
  // Hz has A = 3 and B = 0, so it is zero at t = 0 and -3 sqrt(2) a quarter period later, the same
  // phase rule as for E.
  EXPECT_NEAR(t.HF(1 / (4 * f0), 0)[2], -kRoot2 * 3, 1e-12);
  // The field at y = 5 m is that at y = 0 a time 5/c earlier.
  for (double time : {0.0, 1e-7, 3.3e-7})
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(t.EF(time + 5 / kC, 1)[k], t.EF(time, 0)[k], 1e-12);
  // Outside the points' rectangle: nothing, whatever the time.
  for (double time : {0.0, 2.5e-7}) EXPECT_EQ(t.EF(time, 2), (std::array<double, 3>{0, 0, 0}));
}

// Zero blocks is a valid table, not an error. Mapping then has to cope with an empty point list,
// and evaluation returns exact zeros.
TEST_F(FieldImportTest, ATableWithoutBlocksGivesNoField) {
  FieldImport t = Read(dir, "title\nFrequencies 0\n");
  ASSERT_TRUE(t.ok) << t.problem;
  t.MapPoints({{0, 0, 0}}, 1);
  EXPECT_EQ(t.EF(1.0, 0), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(t.HF(1.0, 0), (std::array<double, 3>{0, 0, 0}));
}

// The scan the index must reproduce: smallest squared distance in the plane
// across the axis, the first point of equal ones, inside the rectangle only.
std::vector<int> ScanMap(const FieldImport& t, const std::vector<std::array<double, 3>>& nodes) {
  const auto ab = TransverseAxes(t.component);
  const std::vector<double>* axes[3] = {&t.pointX, &t.pointY, &t.pointZ};
  const auto& pa = *axes[ab[0]];
  const auto& pb = *axes[ab[1]];
  std::vector<int> map(nodes.size(), -1);
  // Needs at least one point, since the iterators of an empty range must not be dereferenced.
  const double aLo = *std::min_element(pa.begin(), pa.end()), aHi = *std::max_element(pa.begin(), pa.end());
  const double bLo = *std::min_element(pb.begin(), pb.end()), bHi = *std::max_element(pb.begin(), pb.end());
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const double a = nodes[n][ab[0]], b = nodes[n][ab[1]];
    if (a < aLo || a > aHi || b < bLo || b > bHi) continue;
    double best = 0;
    for (std::size_t p = 0; p < pa.size(); ++p) {
      const double da = a - pa[p], db = b - pb[p], d = da * da + db * db;
      // A map entry of -1 doubles as "no candidate yet", so the initial best of 0 is never
      // compared. The strict comparison keeps the lowest index on ties: a node at 0.25 between
      // points at 0 and 0.5 has 0.0625 to both and takes the one listed first.
      if (map[n] < 0 || d < best) map[n] = static_cast<int>(p), best = d;
    }
  }
  return map;
}

TEST_F(FieldImportTest, MappingMatchesTheScanIncludingTies) {
  // A fixed seed makes the generator deliver the same sequence on every run.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> grid(0, 12);
  std::uniform_real_distribution<double> any(-1.0, 13.0);
  for (int axis = 0; axis < 3; ++axis) {
    FieldImport t;
    t.component = axis;
    // Points on a coarse grid, with repeats: many nodes lie equally near
    // several points.
    for (int p = 0; p < 300; ++p) {
      // Multiples of 0.5, and of 0.25 for the nodes, are exact in binary, so equal distances are
      // truly equal and not decided by rounding. The plane has 13 x 13 = 169 grid places for 300
      // points, so some points must coincide there.
      t.pointX.push_back(grid(rng) * 0.5);
      t.pointY.push_back(grid(rng) * 0.5);
      t.pointZ.push_back(grid(rng) * 0.5);
    }
    std::vector<std::array<double, 3>> nodes;
    for (int n = 0; n < 4000; ++n)
      nodes.push_back(n % 2 ? std::array<double, 3>{any(rng), any(rng), any(rng)}
                            : std::array<double, 3>{grid(rng) * 0.25, grid(rng) * 0.25, grid(rng) * 0.25});
    // The second argument is the mesh number that mappedMesh reports afterwards.
    t.MapPoints(nodes, 3);
    EXPECT_EQ(t.nodePoint, ScanMap(t, nodes)) << "axis " << axis;
    EXPECT_EQ(t.mappedMesh, 3u);
  }
}

TEST_F(FieldImportTest, SteppedFieldEqualsTheDirectOneWithinRounding) {
  std::vector<std::string> lines[3];
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> v(-2.0, 2.0);
  for (int b = 0; b < 3; ++b)
    for (int p = 0; p < 5; ++p) {
      std::array<double, 12> a{};
      for (double& x : a) x = v(rng);
      lines[b].push_back(Point("p", {0, p * 1.0, 0}, a));
    }
  FieldImport t = Read(dir, Table(3, {{1e6, lines[0]}, {3.7e6, lines[1]}, {2.5e5, lines[2]}}), 2);
  ASSERT_TRUE(t.ok) << t.problem;
  std::vector<std::array<double, 3>> nodes;
  // The points lie at y = 0 to 4, so the nodes at -0.3, -0.2 and -0.1 map to none and must give
  // zero both ways. The growing z gives each node its own delay along the axis.
  for (int n = 0; n < 40; ++n) nodes.push_back({0.0, n * 0.1 - 0.3, n * 2.0});
  t.MapPoints(nodes, 1);
  std::vector<int> rows;
  for (int n = 0; n < 40; ++n) rows.push_back(n);
  tarrow::FieldImportSteps steps;
  steps.Bind(t, rows);
  std::array<std::vector<double>, 6> out;
  double time = 0.0;
  for (int step = 0; step < 3000; ++step) {
    time += step < 1500 ? 1e-9 : 2.3e-9;  // the step changes half way
    // Cleared before each call, so the comparison sees the field of one step and not a sum over
    // steps.
    for (auto& o : out) o.assign(rows.size(), 0.0);
    steps.Add(time, {out[0].data(), out[1].data(), out[2].data()}, {out[3].data(), out[4].data(), out[5].data()});
    // Every step is advanced but only each hundredth is compared, up to the last one, 2999, so
    // rounding that builds up over the steps has a chance to show.
    if (step % 100 != 99) continue;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const auto e = t.EF(time, rows[j]), h = t.HF(time, rows[j]);
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(out[k][j], e[k], 1e-11) << "step " << step << " node " << j;
        EXPECT_NEAR(out[3 + k][j], h[k], 1e-11) << "step " << step << " node " << j;
      }
    }
  }
  // The change of step length at step 1500 must not restart the count either.
  EXPECT_EQ(steps.StepsSinceExact(), 2999u);  // every step after the first by angle addition
}

TEST_F(FieldImportTest, ImportsOfACaseAreSummed) {
  dir.Write("one.dat", Table(1, {{1e6, {Point("a", {0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}}));
  dir.Write("two.dat", Table(1, {{1e6, {Point("a", {0, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0})}}}));
  auto rn = std::make_unique<ReadNew>();
  rn->meshNodeCoords = {{0, 0, 0}};
  // The ids need not be consecutive; they are the keys under which the imports are looked up
  // below.
  rn->fieldImportIds = {0, 4};
  ASSERT_TRUE(tarrow::ImportTable(*rn, 0, 0, "one.dat"));
  ASSERT_TRUE(tarrow::ImportTable(*rn, 4, 1, "two.dat"));
  // A quarter period at 1 MHz, where the sine is -1: Ex comes from the first table's A = 1, Hx
  // from the second table's A = 2.
  const double t = 1 / 4e6;
  const auto e = rn->EF(t, 0), h = rn->HF(t, 0);
  const auto e1 = rn->fieldImports.at(0).EF(t, 0), h2 = rn->fieldImports.at(4).HF(t, 0);
  EXPECT_NEAR(e[0], -kRoot2, 1e-12);
  EXPECT_NEAR(h[0], -2 * kRoot2, 1e-12);
  // Exact equality holds because the same two doubles are added.
  EXPECT_EQ(e[0], e1[0] + rn->fieldImports.at(4).EF(t, 0)[0]);
  EXPECT_EQ(h[0], rn->fieldImports.at(0).HF(t, 0)[0] + h2[0]);
  EXPECT_FALSE(tarrow::ImportTable(*rn, 5, 0, "absent.dat"));
  rn->fieldImportIds.erase(5);

  // A new mesh set-up maps the tables again before they are evaluated there.
  rn->meshNodeCoords = {{5, 5, 5}, {0, 0, 0}};
  // The test does not call MapPoints itself: raising this counter along with the new coordinates
  // marks the set-up as new, and the next evaluation has to remap.
  ++rn->patternBuilds[0];
  // The origin is now node 1, so its field must equal the one node 0 had before.
  EXPECT_EQ(rn->EF(t, 1)[0], e[0]);
  // A single point spans a rectangle of no size, so the node at (5, 5, 5) is outside it.
  EXPECT_EQ(rn->fieldImports.at(0).nodePoint, (std::vector<int>{-1, 0}));
}

}  // namespace
