// The three mesh readers, the saved copies and the element refill, on small
// files written into a scratch working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;
using coretest::CapturedLog;
using coretest::ScratchDir;
using Rows = std::vector<std::vector<int>>;

// Unit cube nodes 1-8 (bottom face 1-4 in order, 5-8 above them).
const char* kCubePts =
    "1 -1 0 0 0\n2 -1 1 0 0\n3 -1 1 1 0\n4 -1 0 1 0\n"
    "5 -1 0 0 1\n6 -1 1 0 1\n7 -1 1 1 1\n8 -1 0 1 1\n";
const char* kCubeHex = "1 2 808 1 2 3 4 5 6 7 8\n";
const char* kCubeBnd = "1 3 1 0 404 1 2 3 4\n";

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {kWorldSize, kMyRank, kMPIControl, kTetAll, kFEMComm};
    kWorldSize = 1;
    kMyRank = 0;
    kMPIControl = 0;
    kTetAll = false;
    kFEMComm = WMPI_COMM_NULL;  // the readers' barrier returns at once
    rn = std::make_unique<ReadNew>();
  }
  void TearDown() override {
    kWorldSize = saved_.world;
    kMyRank = saved_.rank;
    kMPIControl = saved_.control;
    kTetAll = saved_.tetAll;
    kFEMComm = saved_.comm;
  }
  void ReadAll() {
    rn->FillNodes();
    rn->FillElements();
    rn->FillBoundary();
  }
  struct Saved {
    int world, rank, control;
    bool tetAll;
    WMPI_Handle comm;
  } saved_{};
  ScratchDir dir;
  CapturedLog log;
  std::unique_ptr<ReadNew> rn;
};

TEST_F(MeshFiles, NodesAreNumberedByLineAndBoundaryQuadsSplit) {
  dir.Write("durava.pts", "7 -1 0 0 0\n3 -1 1 0 0\n12 -1 0 1 0\n99 -1 0 0 1\n\n\n");
  dir.Write("durava.elmt", "\n1 1 504 1 2 3 4\n1 1 303 1 2 3\n\n");
  dir.Write("durava.bnd", "1 3 1 0 404 1 2 3 4\n2 5 1 0 202 2 4\n\n1 1 1 0 504 1 2 3 4\n");
  ReadAll();
  EXPECT_FALSE(rn->callFileError) << log.str();
  ASSERT_EQ(rn->meshNodeCoords.size(), 4u) << "trailing blank lines are not nodes";
  EXPECT_EQ(rn->meshNodeCoords[1], (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(rn->meshNodeIds, (std::unordered_set<int>{0, 1, 2, 3}));
  EXPECT_EQ(rn->volumeElements, (Rows{{0, 1, 2, 3, 0}}));
  EXPECT_EQ(rn->partitionTets, (Rows{{0, 1, 2, 3, 0}})) << "a tetrahedron is always a partition cell";
  EXPECT_EQ(rn->boundaryElements, (Rows{{0, 1, 2, 2}, {2, 3, 0, 2}, {1, 3, 4}}));
  EXPECT_EQ(rn->boundaryQuadPartner, (std::vector<int>{1, 0, -1})) << "the halves of the quadrilateral";
  EXPECT_EQ(rn->maxBoundaryIndex, 4);
  EXPECT_EQ(rn->maxBodyIndex, 0);
  EXPECT_EQ(rn->meshBoundaryNodes, (std::unordered_set<int>{0, 1, 2, 3}));
  EXPECT_TRUE(log.Has("Mesh nodes read from durava.pts"));
  EXPECT_TRUE(rn->elementAreaX.empty()) << "no areas without flux scoring or surface kinetics";
}

// Each bad line: the file, the line number and the problem in the log, the
// error flag set, and nothing of the line stored.
TEST_F(MeshFiles, BadLinesAreRefusedWithFileAndLine) {
  const std::string pts = "1 -1 0 0 0\n2 -1 1 0 0\n3 -1 0 1 0\n4 -1 0 0 1\n";
  const std::string tet = "1 1 504 1 2 3 4\n";
  const std::string bnd = "1 1 1 0 303 1 2 3\n";
  struct Case {
    const char* name;
    std::string pts, elmt, bnd;
    const char* where;
  } cases[] = {
      {"blank node line inside", "1 -1 0 0 0\n\n" + pts.substr(11), tet, bnd, "durava.pts, line 2"},
      {"node coordinate not a number", pts + "5 -1 0 x 1\n", tet, bnd, "durava.pts, line 5"},
      {"node identifier not an integer", "1.5 -1 0 0 0\n" + pts.substr(11), tet, bnd, "durava.pts, line 1"},
      {"element node beyond the nodes", pts, tet + "2 1 504 1 2 3 5\n", bnd, "durava.elmt, line 2"},
      {"element node 0", pts, "1 1 504 0 2 3 4\n" + tet, bnd, "durava.elmt, line 1"},
      {"element body 0", pts, tet + "2 0 504 1 2 3 4\n", bnd, "durava.elmt, line 2"},
      {"element node not an integer", pts, tet + "2 1 504 1 2 3 4.5\n", bnd, "durava.elmt, line 2"},
      {"element with too few nodes", pts, tet + "2 1 808 1 2 3 4\n", bnd, "durava.elmt, line 2"},
      {"boundary number 0", pts, tet, bnd + "2 0 1 0 303 1 2 3\n", "durava.bnd, line 2"},
      {"boundary node beyond the nodes", pts, tet, bnd + "2 1 1 0 303 1 2 9\n", "durava.bnd, line 2"},
      {"boundary parent not an integer", pts, tet, bnd + "2 1 x 0 303 1 2 3\n", "durava.bnd, line 2"},
      {"boundary node INT_MIN", pts, tet, bnd + "2 1 1 0 303 -2147483648 2 3\n", "durava.bnd, line 2"},
      {"boundary node 0", pts, tet, bnd + "2 1 1 0 303 0 2 3\n", "durava.bnd, line 2"},
      {"node coordinate with text", pts + "5 -1 0 1e-3x 1\n", tet, bnd, "durava.pts, line 5"},
      {"no boundary element", pts, tet, "\n", "Error in durava.bnd: the file holds no boundary element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    CapturedLog l;
    ReadNew r;
    d.Write("durava.pts", c.pts);
    d.Write("durava.elmt", c.elmt);
    d.Write("durava.bnd", c.bnd);
    r.FillNodes();
    r.FillElements();
    r.FillBoundary();
    EXPECT_TRUE(r.callFileError);
    EXPECT_TRUE(l.Has(c.where)) << l.str();
    for (const auto& row : r.volumeElements)
      for (std::size_t i = 0; i + 1 < row.size(); ++i) EXPECT_LT(row[i], static_cast<int>(r.meshNodeCoords.size()));
    for (const auto& row : r.boundaryElements)
      for (std::size_t i = 0; i + 1 < row.size(); ++i) EXPECT_LT(row[i], static_cast<int>(r.meshNodeCoords.size()));
    EXPECT_LE(r.maxBoundaryIndex, 0);
  }
}

// A lone CR ended no line: the file read as one line and the rest was lost.
TEST_F(MeshFiles, EveryLineEndReadsTheSameMesh) {
  const std::string pts = "1 -1 0 0 0\n2 -1 1 0 0\n3 -1 0 1 0\n4 -1 0 0 1\n";
  const std::string tet = "1 1 504 1 2 3 4\n";
  const std::string bnd = "1 1 1 0 303 1 2 3\n2 2 1 0 303 1 2 4\n";
  auto with = [](std::string text, const char* end) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string(end) : std::string(1, ch);
    return out;
  };
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    ScratchDir d;
    CapturedLog l;
    ReadNew r;
    d.Write("durava.pts", with(pts, end));
    d.Write("durava.elmt", with(tet, end));
    d.Write("durava.bnd", with(bnd, end));
    r.FillNodes();
    r.FillElements();
    r.FillBoundary();
    EXPECT_FALSE(r.callFileError) << l.str();
    EXPECT_EQ(r.meshNodeCoords.size(), 4u);
    EXPECT_EQ(r.volumeElements.size(), 1u);
    EXPECT_EQ(r.boundaryElements.size(), 2u);
    EXPECT_EQ(r.maxBoundaryIndex, 1);
  }
}

// A file that was not read is named once, as such; what it would have held
// is not reported again as mismatches of the other files.
TEST_F(MeshFiles, AFileNotReadIsTheOnlyError) {
  struct Case {
    const char* name;
    void (*make)();
    const char* error;
  } cases[] = {
      {"no node file", [] { std::filesystem::remove("durava.pts"); }, "Error opening durava.pts: it does not exist"},
      {"node file a directory",
       [] {
         std::filesystem::remove("durava.pts");
         std::filesystem::create_directory("durava.pts");
       },
       "Error opening durava.pts: it is a directory, not a file"},
      {"no element file", [] { std::filesystem::remove("durava.elmt"); }, "Error opening durava.elmt: it does not exist"},
      {"boundary file a directory",
       [] {
         std::filesystem::remove("durava.bnd");
         std::filesystem::create_directory("durava.bnd");
       },
       "Error opening durava.bnd: it is a directory, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    CapturedLog l;
    ReadNew r;
    d.Write("durava.pts", kCubePts);
    d.Write("durava.elmt", kCubeHex);
    d.Write("durava.bnd", kCubeBnd);
    c.make();
    r.FillNodes();
    r.FillElements();
    r.FillBoundary();
    EXPECT_TRUE(r.callFileError);
    EXPECT_EQ(r.firstCaseError, c.error);
    const std::string text = l.str();
    EXPECT_EQ(text.find("Error"), text.rfind("Error")) << "one error only:\n" << text;
  }
}

TEST_F(MeshFiles, MissingFilesAndUnreferencedNodes) {
  rn->FillNodes();
  EXPECT_TRUE(log.Has("Error opening durava.pts"));
  EXPECT_TRUE(rn->callFileError);

  ScratchDir d;
  CapturedLog l;
  ReadNew r;
  d.Write("durava.pts", std::string(kCubePts) + "9 -1 2 2 2\n");
  d.Write("durava.elmt", kCubeHex);
  r.FillNodes();
  r.FillElements();
  r.FillBoundary();
  EXPECT_TRUE(l.Has("ERROR: Number of points in durava.pts does not match what is referenced in durava.elmt"));
  EXPECT_TRUE(l.Has("Error opening durava.bnd"));
  EXPECT_TRUE(r.callFileError);
}

// The saved copies: which file each reader takes, which copy the control
// rank writes, and when the copy gets its name.
TEST_F(MeshFiles, SavedCopiesFollowTheRemeshingSwitch) {
  struct Case {
    const char* name;
    bool adapt, stackUp, ptsCopy, elmtCopy;
    bool nodesFromCopy, elementsFromCopy;
    std::vector<const char*> written;  // copies that exist afterwards and hold the plain file
  } cases[] = {
      {"stale copies without remeshing", false, false, true, true, false, false, {}},
      {"remeshing writes both copies", true, false, false, false, false, false, {"durava_orig.pts", "durava_orig.elmt"}},
      {"stack-up writes the v2 copies", true, true, false, false, false, false,
       {"durava_orig_v2.pts", "durava_orig_v2.elmt"}},
      {"copies present are read and kept", true, false, true, true, true, true, {}},
      {"each reader chooses by itself", true, false, false, true, false, true, {"durava_orig.pts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    CapturedLog l;
    ReadNew r;
    r.adaptiveMesh = c.adapt;
    r.adaptiveStackUp = c.stackUp;
    d.Write("durava.pts", std::string(kCubePts) + "9 -1 2 2 2");  // no line end at the end
    d.Write("durava.elmt", std::string(kCubeHex) + "2 1 504 1 2 3 9\n");
    d.Write("durava.bnd", kCubeBnd);
    // A copy holds the cube alone, so reading it shows in the node count.
    if (c.ptsCopy) d.Write("durava_orig.pts", kCubePts);
    if (c.elmtCopy) d.Write("durava_orig.elmt", kCubeHex);
    r.FillNodes();
    for (const char* f : c.written) EXPECT_FALSE(fs::exists(f)) << f << " named before every rank has read";
    r.FillElements();
    r.FillBoundary();
    EXPECT_EQ(r.nodesFromCopy, c.nodesFromCopy);
    EXPECT_EQ(r.elementsFromCopy, c.elementsFromCopy);
    EXPECT_EQ(r.meshNodeCoords.size(), c.nodesFromCopy ? 8u : 9u);
    EXPECT_EQ(r.volumeElements.size(), c.elementsFromCopy ? 1u : 2u);
    for (const char* f : c.written) {
      const bool nodes = std::string(f).find(".pts") != std::string::npos;
      EXPECT_EQ(Slurp(f), nodes ? std::string(kCubePts) + "9 -1 2 2 2\n" : std::string(kCubeHex) + "2 1 504 1 2 3 9\n")
          << f;
      EXPECT_FALSE(fs::exists(std::string(f) + ".partial"));
    }
    if (c.written.empty() && !c.ptsCopy) {
      EXPECT_FALSE(fs::exists("durava_orig.pts"));
    }
    EXPECT_TRUE(l.Has(c.nodesFromCopy ? "Mesh nodes read from durava_orig.pts" : "Mesh nodes read from durava.pts"));
    EXPECT_TRUE(l.Has(c.elementsFromCopy ? "Mesh elements read from durava_orig.elmt"
                                         : "Mesh elements read from durava.elmt"));
  }
}

TEST_F(MeshFiles, OnlyTheControlRankWritesCopies) {
  kMyRank = 1;
  rn->adaptiveMesh = true;
  dir.Write("durava.pts", kCubePts);
  dir.Write("durava.elmt", kCubeHex);
  dir.Write("durava.bnd", kCubeBnd);
  ReadAll();
  EXPECT_FALSE(rn->callFileError) << log.str();
  EXPECT_FALSE(fs::exists("durava_orig.pts"));
  EXPECT_FALSE(fs::exists("durava_orig.pts.partial"));
}

// With the remeshing on, the copy is the only original that will be left.
TEST_F(MeshFiles, ACopyThatCannotBeWrittenIsAnError) {
  rn->adaptiveMesh = true;
  dir.Write("durava.pts", kCubePts);
  dir.Write("durava.elmt", kCubeHex);
  fs::create_directory("durava_orig.pts.partial");
  rn->FillNodes();
  rn->FillElements();
  EXPECT_TRUE(rn->callFileError);
  EXPECT_TRUE(log.Has("could not write the mesh copy durava_orig.pts")) << log.str();
  EXPECT_TRUE(fs::exists("durava_orig.elmt"));
}

TEST_F(MeshFiles, SurfaceFieldSolverCountsAsRemeshing) {
  rn->femSolver = true;
  rn->surfaceChargingOn = true;
  dir.Write("durava.pts", kCubePts);
  dir.Write("durava.elmt", kCubeHex);
  rn->FillNodes();
  rn->FillElements();
  EXPECT_TRUE(fs::exists("durava_orig.pts"));
  EXPECT_TRUE(fs::exists("durava_orig.elmt"));
}

// Partition tetrahedra of a hexahedron exist only on more than one rank,
// unless every element is split.
TEST_F(MeshFiles, HexahedronSplits) {
  dir.Write("durava.pts", kCubePts);
  dir.Write("durava.elmt", "1 2 808 1 2 3 4 5 6 7 8\n");
  const Rows six{{0, 7, 1, 3, 1}, {4, 1, 7, 5, 1}, {4, 7, 1, 0, 1}, {1, 7, 2, 3, 1}, {5, 2, 7, 6, 1}, {5, 7, 2, 1, 1}};
  {
    ReadNew r;
    r.FillNodes();
    r.FillElements();
    EXPECT_EQ(r.volumeElements, (Rows{{0, 1, 2, 3, 4, 5, 6, 7, 1}}));
    EXPECT_TRUE(r.partitionTets.empty());
  }
  {
    kWorldSize = 2;
    ReadNew r;
    r.FillNodes();
    r.FillElements();
    EXPECT_EQ(r.partitionTets, six);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(r.partitionTetElement.at(t), 0);
  }
  {
    kWorldSize = 1;
    kTetAll = true;
    ReadNew r;
    r.FillNodes();
    r.FillElements();
    EXPECT_EQ(r.volumeElements, six);
    EXPECT_EQ(r.partitionTets, six);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(r.partitionTetElement.at(t), t);
  }
}

// Partition cells are numbered in file order over mixed kinds, each naming
// the element it came from.
TEST_F(MeshFiles, MixedElementsNumberTheirPartitionCellsInFileOrder) {
  kWorldSize = 2;
  dir.Write("durava.pts", kCubePts);
  dir.Write("durava.elmt", "1 1 504 1 2 4 5\n" + std::string(kCubeHex) + "3 1 706 1 2 4 5 6 8\n4 2 504 2 3 4 7\n");
  rn->FillNodes();
  rn->FillElements();
  ASSERT_FALSE(rn->callFileError);
  EXPECT_EQ(rn->volumeElements,
            (Rows{{0, 1, 3, 4, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 1}, {0, 1, 3, 4, 5, 7, 0}, {1, 2, 3, 6, 1}}));
  const Rows cells{{0, 1, 3, 4, 0},                                                      // the tetrahedron
                   {0, 7, 1, 3, 1}, {4, 1, 7, 5, 1}, {4, 7, 1, 0, 1}, {1, 7, 2, 3, 1},  // the hexahedron
                   {5, 2, 7, 6, 1}, {5, 7, 2, 1, 1},
                   {0, 7, 1, 3, 0}, {4, 1, 7, 5, 0}, {4, 7, 1, 0, 0},  // the wedge
                   {1, 2, 3, 6, 1}};
  EXPECT_EQ(rn->partitionTets, cells);
  const std::unordered_map<int, int> parents{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
                                             {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}};
  EXPECT_EQ(rn->partitionTetElement, parents);
}

// The quadratic basis on a hexahedron or wedge ended with an uncaught
// exception: the case fails naming its line and the element's.
TEST_F(MeshFiles, QuadraticBasisRefusesHexahedraAndWedgesNamingTheCaseLine) {
  struct Case {
    const char* name;
    std::string elmt;
    const char* message;  // empty: accepted
  } cases[] = {
      {"hexahedron", "1 1 504 1 2 4 5\n" + std::string(kCubeHex),
       "Error in durava.call line 7 (\"QuadraticBasis = True\"): the quadratic basis takes a mesh of tetrahedra only, "
       "and durava.elmt line 2 holds a hexahedron or wedge"},
      {"wedge", "3 1 706 1 2 4 5 6 8\n4 2 504 2 3 4 7\n", "durava.elmt line 1 holds a hexahedron or wedge"},
      {"tetrahedra", "1 1 504 1 2 4 5\n2 2 504 2 3 4 7\n3 1 504 5 6 7 8\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    CapturedLog l;
    ReadNew r;
    kTetAll = r.quadraticBasis = true;
    r.keywordLines["QuadraticBasis = True"] = {7, "QuadraticBasis = True"};
    d.Write("durava.pts", kCubePts);
    d.Write("durava.elmt", c.elmt);
    r.FillNodes();
    r.FillElements();
    if (*c.message == '\0') {
      EXPECT_FALSE(r.callFileError) << l.str();
      continue;
    }
    EXPECT_TRUE(r.callFileError);
    EXPECT_NE(r.firstCaseError.find(c.message), std::string::npos) << r.firstCaseError;
    EXPECT_TRUE(l.Has(c.message)) << l.str();
  }
}

// The split tetrahedra of a cube and of a prism fill them exactly.
TEST_F(MeshFiles, SplitTetrahedraFillTheirElement) {
  kTetAll = true;
  dir.Write("durava.pts", std::string(kCubePts) + "9 -1 0 1 3\n");
  // A slanted prism: bottom 1 2 4, top 5 6 9 (top vertex 9 shifted and raised).
  dir.Write("durava.elmt", std::string(kCubeHex) + "2 1 706 1 2 4 5 6 9\n");
  rn->evaluateFlux = true;
  rn->FillNodes();
  rn->FillElements();
  ASSERT_EQ(rn->volumeElements.size(), 9u);
  double cube = 0.0, prism = 0.0;
  for (int e = 0; e < 9; ++e) {
    const auto& t = rn->volumeElements[static_cast<std::size_t>(e)];
    (e < 6 ? cube : prism) += rn->VolTet(t[0], t[1], t[2], t[3]);
  }
  EXPECT_NEAR(cube, 1.0, 1e-14);
  // Prism volume: the mean height of its three vertical edges times the base area 1/2.
  EXPECT_NEAR(prism, 0.5 * (1.0 + 1.0 + 3.0) / 3.0, 1e-14);
  EXPECT_TRUE(rn->partitionTets.size() == 6u) << "wedge tetrahedra are partition cells only on several ranks";
  EXPECT_EQ(rn->elementAreaX.size(), 9u);
  EXPECT_EQ(rn->elementAreaZ.size(), 9u);
}

TEST_F(MeshFiles, FlatTetrahedraAreDroppedOnlyWithTheCheck) {
  dir.Write("durava.pts", std::string(kCubePts) + "9 -1 0.5 0.5 1e-18\n");
  // Third recognised line: a tetrahedron of volume 1e-18 / 6 on the cube's bottom face.
  dir.Write("durava.elmt", std::string(kCubeHex) + "9 9 303 1 2 3\n2 1 504 1 2 4 5\n3 1 504 1 2 4 9\n");
  rn->minVolume = true;
  rn->FillNodes();
  rn->FillElements();
  EXPECT_FALSE(rn->callFileError) << "its nodes still count as referenced";
  EXPECT_EQ(rn->volumeElements.size(), 2u);
  EXPECT_TRUE(log.Has("Near zero volume element 3 ")) << log.str();
  EXPECT_TRUE(log.Has("Element 3 will not be included in the simulation"));
}

TEST_F(MeshFiles, MeshMotionRefusesAnElementTableThatDiffersFromTheFile) {
  struct Case {
    const char* name;
    bool tetAll, quadratic, minVol;
    const char* elmt;
    bool refused;
  } cases[] = {
      {"plain", false, false, false, "1 2 808 1 2 3 4 5 6 7 8\n", false},
      {"split hexahedron", true, false, false, "1 2 808 1 2 3 4 5 6 7 8\n", true},
      {"quadratic basis", true, true, false, "1 1 504 1 2 3 4\n2 1 504 5 6 7 8\n", true},
      {"tetrahedra under kTetAll", true, false, false, "1 1 504 1 2 3 4\n2 1 504 5 6 7 8\n", false},
      {"dropped element", false, false, true, "1 2 808 1 2 3 4 5 6 7 8\n2 1 504 1 2 3 4\n3 1 504 1 2 3 3\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    CapturedLog l;
    ReadNew r;
    kTetAll = c.tetAll;
    r.meshMotion = true;
    r.quadraticBasis = c.quadratic;
    r.minVolume = c.minVol;
    d.Write("durava.pts", kCubePts);
    d.Write("durava.elmt", c.elmt);
    r.FillNodes();
    r.FillElements();
    EXPECT_EQ(r.callFileError, c.refused) << l.str();
    EXPECT_EQ(l.Has("mesh motion needs the element table"), c.refused);
  }
}

TEST_F(MeshFiles, RefillReproducesTheTableOrFails) {
  rn->kineticSurfaces = true;
  dir.Write("durava.pts", kCubePts);
  dir.Write("durava.elmt", kCubeHex);
  rn->FillNodes();
  rn->FillElements();
  const Rows before = rn->volumeElements;
  kTetAll = true;  // a refill never splits
  rn->ReFillElements();
  EXPECT_FALSE(rn->callFileError) << log.str();
  EXPECT_EQ(rn->volumeElements, before);
  EXPECT_EQ(rn->maxBodyIndex, 2) << "body 2 read, then raised to at least 2";
  EXPECT_EQ(rn->elementAreaX.size(), 1u);

  dir.Write("durava.elmt", "1 1 504 1 2 3 4\n");
  rn->ReFillElements();
  EXPECT_TRUE(rn->callFileError);
  EXPECT_TRUE(log.Has("durava.elmt read again differs")) << log.str();
  EXPECT_EQ(rn->volumeElements, (Rows{{0, 1, 2, 3, 0}}));
  EXPECT_EQ(rn->elementAreaX.size(), 1u);

  fs::remove("durava.elmt");
  rn->ReFillElements();
  EXPECT_TRUE(log.Has("Error opening durava.elmt (Adapt)"));
}

TEST_F(MeshFiles, MappedFieldOfTheWrongSizeIsAWarning) {
  rn->mappedBFields = true;
  rn->mappedBFieldRows.resize(7);
  dir.Write("durava.pts", kCubePts);
  rn->FillNodes();
  EXPECT_TRUE(log.Has("Warning: Mapped B-Field has wrong size"));
  EXPECT_FALSE(rn->callFileError);
}

}  // namespace
