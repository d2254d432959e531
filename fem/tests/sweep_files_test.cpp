// The test-mesh files: the generator's layout and geometry (area, edges,
// bodies of what it writes, read back), the bundled meshes being its output,
// and the reader's rules and refusals, each naming file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/Globals.h"
#include "root/ReadNew.h"
#include "fem/FemSweeps.h"
#include "fem/TestMeshFiles.h"

namespace {

namespace fs = std::filesystem;
using tarrow::sweeps::ReadTestMesh;

// Scratch directory that lives as long as the object: the destructor deletes the whole tree, so
// files must be read back while the object is in scope. A test that loops declares it inside the
// loop and so starts each pass with an empty directory.
class TempDir {
 public:
  // The process id keeps test programs running at once apart. Clearing first matters because an id
  // can recur: a run that died before its destructor may have left files under the same name.
  TempDir() : path_(fs::temp_directory_path() / ("sweep_files_" + std::to_string(getpid()) + "_" + std::to_string(next_++))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string str() const { return path_.string(); }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // reader opens the file. Opening truncates, so writing a name again replaces its content whole.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  // Numbers the directories within one process, where the process id alone would give them the
  // same path.
  static inline int next_ = 0;
  fs::path path_;
};

// A final newline adds no empty entry, so back() is the last written line, while blank lines in
// between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(TestMeshGenerator, FilesOfMeshOneBeginAndEndAsLaidOut) {
  // 30 divisions give 31 nodes a row: 31 * 31 = 961 nodes, 2 * 30 * 30 = 1800 triangles and 4 * 30
  // = 120 boundary segments, the last numbers in the three files.
  const tarrow::sweeps::TestMeshText t = tarrow::sweeps::GenerateTestMesh(30);
  const auto nodes = Lines(t.nodes), elements = Lines(t.elements), boundary = Lines(t.boundary);
  EXPECT_EQ(nodes.front(), "         1 -1    0.00000000e+00    0.00000000e+00    0.00000000e+00");
  EXPECT_EQ(nodes.back(), "       961 -1    3.14159265e+00    3.14159265e+00    0.00000000e+00");
  // Nodes are numbered along x first, so the node above node 1 is 1 + 31 = 32. The last triangle
  // mirrors this from the top right corner: 961, its left neighbour 960, and 961 - 31 = 930 below.
  EXPECT_EQ(elements.front(), "  1 1 303 1 2 32");
  EXPECT_EQ(elements.back(), "  1800 2 303 961 960 930");
  EXPECT_EQ(boundary.front(), "  1 1    0     0      202 1 32");
  EXPECT_EQ(boundary.back(), "  120 4    0     0      202 960 961");
  // The first triangle of body 2 lies in cell row N/2.
  EXPECT_EQ(elements[900], "  901 2 303 466 467 497");
}

// What the generator writes, read back: the triangles tile the square (no
// overlap: positive areas summing to pi^2), each boundary lies on its edge
// and covers it, body 1 is the lower half. The files hold nine significant
// digits, so pi reads back within 5e-9.
TEST(TestMeshGenerator, MeshesReadBackTileTheSquareWithTheirEdgesAndHalves) {
  constexpr double kWritten = 5e-9;
  // For N divisions: (N + 1)^2 nodes, 2 N^2 triangles, 4 N segments; 60 gives 61^2 = 3721, 7200
  // and 240.
  const struct {
    int divisions, nodes, triangles, segments;
  } rows[] = {{30, 961, 1800, 120}, {60, 3721, 7200, 240}, {90, 8281, 16200, 360}};
  for (const auto& row : rows) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(tarrow::sweeps::WriteTestMesh(dir.str(), row.divisions, 2, error)) << error;
    auto rn = std::make_unique<ReadNew>();
    std::ostringstream log;
    ASSERT_EQ(ReadTestMesh(dir.str(), 2, *rn, log), "");
    EXPECT_EQ(log.str(), "") << "no boundary end outside the nodes";
    ASSERT_EQ(rn->meshNodeCoords.size(), static_cast<std::size_t>(row.nodes));
    ASSERT_EQ(rn->volumeElements.size(), static_cast<std::size_t>(row.triangles));
    ASSERT_EQ(rn->boundaryElements.size(), static_cast<std::size_t>(row.segments));
    // Indices are stored from zero: bodies 1 and 2 become 0 and 1, boundaries 1 to 4 become 0 to
    // 3.
    EXPECT_EQ(rn->maxBodyIndex, 1);
    EXPECT_EQ(rn->maxBoundaryIndex, 3);
    double area = 0.0;
    // An element row holds three node indices and then the body index, e[3].
    for (const auto& e : rn->volumeElements) {
      const auto& p = rn->meshNodeCoords;
      const auto& a = p[e[0]];
      const auto& b = p[e[1]];
      const auto& c = p[e[2]];
      const double signedArea = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
      EXPECT_GT(signedArea, 0.0);  // counter-clockwise, none folded over
      area += signedArea;
      // The centroid decides the half without a rounding risk: N is even, so y = pi/2 is a mesh
      // line and every centroid lies at least a third of a cell away from it.
      const double cy = (a[1] + b[1] + c[1]) / 3.0;
      EXPECT_EQ(e[3], cy < 0.5 * std::numbers::pi ? 0 : 1);
    }
    // A side off by d changes the area pi^2 by about 2 pi d, hence the tolerance.
    EXPECT_NEAR(area, std::numbers::pi * std::numbers::pi, 2 * std::numbers::pi * kWritten);
    // Boundary b: fixed coordinate (axis, value) along its whole length pi.
    const std::pair<int, double> edge[4] = {{0, 0.0}, {0, std::numbers::pi}, {1, 0.0}, {1, std::numbers::pi}};
    double length[4] = {};
    // A segment row holds two node indices and then the boundary index, which selects the edge it
    // must lie on.
    for (const auto& s : rn->boundaryElements) {
      const auto& p = rn->meshNodeCoords[s[0]];
      const auto& q = rn->meshNodeCoords[s[1]];
      const auto [axis, value] = edge[s[2]];
      EXPECT_NEAR(p[axis], value, kWritten);
      EXPECT_NEAR(q[axis], value, kWritten);
      // With both ends on the edge, the sum shows coverage: one segment missing leaves it pi/N
      // short, one repeated makes it as much too long.
      length[s[2]] += std::hypot(p[0] - q[0], p[1] - q[1]);
    }
    for (double l : length) EXPECT_NEAR(l, std::numbers::pi, kWritten);
  }
}

TEST(TestMeshGenerator, TheBundledMeshesAreItsOutput) {
  const fs::path bundled = TD_SWEEP_CASE;
  const int divisions[] = {30, 60, 90};
  for (int mesh = 1; mesh <= 3; ++mesh) {
    const tarrow::sweeps::TestMeshText t = tarrow::sweeps::GenerateTestMesh(divisions[mesh - 1]);
    const std::pair<const char*, const std::string*> files[] = {
        {".pts", &t.nodes}, {".elmt", &t.elements}, {".bnd", &t.boundary}};
    for (const auto& [extension, text] : files) {
      // A file that cannot be opened reads as an empty string, which fails the comparison below
      // like any other difference.
      std::ifstream in(bundled / tarrow::sweeps::TestMeshFile(mesh, extension));
      const std::string stored{std::istreambuf_iterator<char>(in), {}};
      // Compared inside EXPECT_TRUE so that a mismatch prints the file name and not two whole mesh
      // files.
      EXPECT_TRUE(stored == *text) << tarrow::sweeps::TestMeshFile(mesh, extension)
                                   << " differs from the generator's; rewrite it with sweep_meshes";
    }
  }
}

TEST(TestMeshGenerator, RefusesAnOddOrTooSmallDivisionAndAnUnwritableDirectory) {
  std::string error;
  // The message checked next shows that the odd division is what gets refused, not the empty
  // directory name.
  EXPECT_FALSE(tarrow::sweeps::WriteTestMesh("", 7, 1, error));
  EXPECT_NE(error.find("even number of divisions"), std::string::npos) << error;
  // 4 is a valid division, so only the path can fail here; the error names the node file.
  EXPECT_FALSE(tarrow::sweeps::WriteTestMesh("/nonexistent/dir", 4, 1, error));
  EXPECT_NE(error.find("durava1.pts"), std::string::npos) << error;
}

// Three nodes in a right triangle plus a fourth, identifiers out of order.
const char* kNodes = "7 -1 0 0 0\n3 -1 1 0 0\n\n  9 5 0 1 0.5\n1 -1 1 1 0\n";

// Elements refer to nodes by position among the node lines, not by the identifiers 7, 3, 9, 1, and
// the blank line does not count. Type 1303 is taken as a triangle and 404 passed over; in the
// boundary file the 303 line is passed over.
TEST(TestMeshReader, ReadsByLinePositionAndTypeWordAndStoresNumbersFromZero) {
  TempDir dir;
  dir.Write("durava1.pts", kNodes);
  dir.Write("durava1.elmt", "1 2 1303 1 2 3\n2 1 404 1 2 3 4\n3 1 303 2 4 3\n");
  dir.Write("durava1.bnd", "1 4 0 0 202 1 2\n2 2 0 0 303 2 4\n");
  auto rn = std::make_unique<ReadNew>();
  std::ostringstream log;
  ASSERT_EQ(ReadTestMesh(dir.str(), 1, *rn, log), "");
  ASSERT_EQ(rn->meshNodeCoords.size(), 4u);
  // The third node line, identifier 9, becomes index 2; neither its identifier nor its partition
  // field 5 shows in the result.
  EXPECT_EQ(rn->meshNodeCoords[2], (std::array<double, 3>{0, 1, 0.5}));
  EXPECT_EQ(rn->meshNodeIds, (std::unordered_set<int>{0, 1, 2, 3}));
  EXPECT_EQ(rn->volumeElements, (std::vector<std::vector<int>>{{0, 1, 2, 1}, {1, 3, 2, 0}}));
  EXPECT_EQ(rn->partitionTets, rn->volumeElements);
  // Keys count the triangles kept, not the file's lines: the third line becomes element 1 because
  // the 404 line takes no number.
  EXPECT_EQ(rn->partitionTetElement, (std::unordered_map<int, int>{{0, 0}, {1, 1}}));
  EXPECT_EQ(rn->maxBodyIndex, 1);
  EXPECT_EQ(rn->boundaryElements, (std::vector<std::vector<int>>{{0, 1, 3}}));
  // Only ends of segments that were kept: node 4 appears just in the skipped line, so index 3 is
  // absent.
  EXPECT_EQ(rn->meshBoundaryNodes, (std::unordered_set<int>{0, 1}));
  EXPECT_EQ(rn->maxBoundaryIndex, 3);

  // A second mesh replaces the tables but not the largest boundary seen.
  dir.Write("durava2.pts", kNodes);
  dir.Write("durava2.elmt", "1 1 303 1 2 3\n");
  dir.Write("durava2.bnd", "1 1 0 0 202 1 2\n");
  // The same ReadNew is passed again on purpose, to show what a second read resets and what it
  // carries over.
  ASSERT_EQ(ReadTestMesh(dir.str(), 2, *rn, log), "");
  EXPECT_EQ(rn->volumeElements.size(), 1u);
  EXPECT_EQ(rn->maxBodyIndex, 0);
  EXPECT_EQ(rn->boundaryElements, (std::vector<std::vector<int>>{{0, 1, 0}}));
  EXPECT_EQ(rn->maxBoundaryIndex, 3);
  EXPECT_EQ(log.str(), "");
}

// Each row starts from a valid set of three files and spoils one, so the refusal can come only
// from that change.
TEST(TestMeshReader, RefusesBadInputNamingFileAndLine) {
  struct Row {
    const char* what;
    const char* file;  // the file to replace, "" to remove durava1.elmt
    // Null deletes the file; any other text replaces its valid content.
    const char* text;
    const char* message;
    // Counted per bad end, not per line: the segment "5 0" has both ends outside 1 to 4 and logs
    // two lines, while the returned message names the first, 5.
    int boundaryLogLines;  // "Problem in boundary mesh (code 5b)" lines
  };
  const Row rows[] = {
      {"missing nodes", "durava1.pts", nullptr, "Error opening durava1.pts", 0},
      {"missing elements", "durava1.elmt", nullptr, "Error opening durava1.elmt", 0},
      {"missing boundary", "durava1.bnd", nullptr, "Error opening durava1.bnd", 0},
      {"short node line", "durava1.pts", "1 -1 0 0 0\n2 -1 1 0\n",
       "Error in durava1.pts, line 2: a node line needs an identifier, a partition field and x, y, z", 0},
      {"word for a coordinate", "durava1.pts", "1 -1 0 0 0\n2 -1 1 y 0\n",
       "Error in durava1.pts, line 2: coordinate 'y' is not a finite number", 0},
      {"no node", "durava1.pts", "\n", "durava1.pts holds no node line", 0},
      {"short triangle", "durava1.elmt", "1 1 303 1 2\n", "Error in durava1.elmt, line 1: a triangle needs three", 0},
      {"word for a corner", "durava1.elmt", "1 1 303 1 2 x\n", "Error in durava1.elmt, line 1: 'x' is not an integer",
       0},
      {"corner outside", "durava1.elmt", "1 1 303 1 2 3\n2 1 303 1 2 5\n",
       "Error in durava1.elmt, line 2: corner 5 is outside the nodes 1 to 4", 0},
      {"body 0", "durava1.elmt", "1 0 303 1 2 3\n", "Error in durava1.elmt, line 1: body number 0 is below 1", 0},
      {"flat triangle", "durava1.elmt", "1 1 303 1 2 2\n", "Error in durava1.elmt, line 1: the triangle has no area",
       0},
      {"no triangle", "durava1.elmt", "1 1 404 1 2 3 4\n", "durava1.elmt holds no triangle (type 303)", 0},
      {"end outside", "durava1.bnd", "1 1 0 0 202 1 2\n2 1 0 0 202 5 0\n",
       "Error in durava1.bnd, line 2: end node 5 is outside the nodes 1 to 4", 2},
      {"short segment", "durava1.bnd", "1 1 0 0 202 1\n", "Error in durava1.bnd, line 1: a boundary segment needs two",
       0},
  };
  for (const Row& row : rows) {
    TempDir dir;
    dir.Write("durava1.pts", kNodes);
    dir.Write("durava1.elmt", "1 1 303 1 2 3\n");
    dir.Write("durava1.bnd", "1 1 0 0 202 1 2\n");
    if (row.text)
      dir.Write(row.file, row.text);
    else
      fs::remove(fs::path(dir.str()) / row.file);
    // A new reader for each row, since the largest boundary index survives from one read to the
    // next.
    auto rn = std::make_unique<ReadNew>();
    std::ostringstream log;
    const std::string problem = ReadTestMesh(dir.str(), 1, *rn, log);
    // rfind from position 0 matches only at the start, so a row may give just the beginning of its
    // message.
    EXPECT_EQ(problem.rfind(row.message, 0), 0u) << row.what << ": " << problem;
    std::size_t lines = 0;
    for (const auto& l : Lines(log.str())) lines += l == "Problem in boundary mesh (code 5b)";
    EXPECT_EQ(lines, static_cast<std::size_t>(row.boundaryLogLines)) << row.what;
  }
}

TEST(TestMeshReader, HeronAreaOfTheSweepsIsTheTriangleArea) {
  // Sides 3, 4, 5 have half perimeter 6, and sqrt(6 * 3 * 2 * 1) = 6.
  EXPECT_DOUBLE_EQ(tarrow::FemSweeps::AreaFunc({0, 0, 0}, {3, 0, 0}, {0, 4, 0}), 6.0);
  // Out of the plane: |(q - p) x (r - p)| / 2 = |(-2, -3, 6)| / 2 = 3.5.
  EXPECT_NEAR(tarrow::FemSweeps::AreaFunc({1, 1, 1}, {4, 1, 2}, {1, 3, 2}), 3.5, 1e-12);
  // Points on one line: the sides are sqrt(3), sqrt(3) and 2 sqrt(3), so in Heron's formula half
  // the perimeter equals the longest side and one factor is zero. Doubling is exact in binary,
  // which allows the test for exactly 0.
  EXPECT_EQ(tarrow::FemSweeps::AreaFunc({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0);
}

}  // namespace
