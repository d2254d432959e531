// The surface mesh and material loader on small cases: the tables it fills,
// node cleaning, the one-chassis variant, the conductivity and resistivity
// rules, the triboelectric line, groups, and each check and bad input with
// its message and place. Run at several rank counts: every rank reads the
// files itself and must build the same tables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/MeshInitialize.h"
#include "surface/tests/LoaderFiles.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;
using loadertest::Block;
using loadertest::Materials;
using loadertest::Mesh;
using loadertest::Nodes;
using MI = tarrow::MeshInitialize;

// Every case runs in its own scratch directory with the static tables of the loader emptied on
// both sides. A test writes its input files, fills kChassis, and only then builds a loader,
// because the constructor does all the reading.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    savedForm = MI::kSEYForm;
    Clear();
    dir.Write("environments.dat", "SEY_Form 1\n");
  }
  // By now the loader of the test body is destroyed, and kMaterialsEle may still point into its
  // materials vector. Clearing drops those pointers before another test can follow them.
  void TearDown() override {
    Clear();
    MI::kSEYForm = savedForm;
  }
  // Static tables outlive a loader, so tests that build several loaders call this between them. It
  // empties kChassis too, so the chassis assignment has to be filled again afterwards.
  static void Clear() {
    MI::kChassis.clear();
    MI::kMeshNodes.clear();
    MI::kMeshElems.clear();
    MI::kMaterialsEle.clear();
    MI::kLMaterialsEle.clear();
  }
  // Keys are element positions counted from 0, while the node numbers inside mesh.dat count from
  // 1.
  static void AllChassisOne(int n) {
    for (int e = 0; e < n; ++e) MI::kChassis[e] = 1;
  }
  // A valid two-material case of three triangles over five nodes.
  void WriteCase() {
    dir.Write("nodes.dat", Nodes(5));
    dir.Write("mesh.dat", Mesh({{1, 2, 3}, {2, 3, 4}, {3, 4, 5}}));
    // Value 4 of a block is the bulk conductivity; 3.5e7 makes Aluminium a conductor, and Kapton
    // keeps the default of the helper and stays a dielectric.
    dir.Write("materials_defined.dat", Materials({Block("Kapton"), Block("Aluminium", {{4, "3.5e7"}})}));
    // One line per element, in mesh order. Elements 0 and 2 carry the numbers 3 and -1, which put
    // them into group 3; the zeros of element 1 give it no group.
    dir.Write("elements_materials.dat", "Kapton 3 -1 0 0\nAluminium 0 0 0 0\nKapton 3 -1 0 0\n");
    AllChassisOne(3);
  }
  int savedForm = 0;
  ScratchDir dir;
  CapturedLog log;
};

// Coordinates are snapped to multiples of the tolerance: equal to the file's
// values within rounding.
void ExpectNodes(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& want) {
  // The assertion leaves this helper on a size mismatch, which keeps the loop below from indexing
  // past the end of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-12) << i;
}

// Flattens the tables into text that can be compared between ranks. Materials go in by name, since
// their addresses differ from process to process, and an element without a material prints as "-".
// Numbers have the default six significant digits of the stream, so that is the precision of the
// comparison.
std::string Digest(const MI& m) {
  std::ostringstream s;
  for (const auto& n : MI::kMeshNodes) s << n[0] << ',' << n[1] << ',' << n[2] << ';';
  for (const auto& e : MI::kMeshElems) s << e[0] << ',' << e[1] << ',' << e[2] << ';';
  for (const PROPERTY* p : MI::kMaterialsEle) s << (p ? p->name : "-") << ';' << (p ? p->seyScale : 0.0) << ';';
  for (const auto& [g, list] : m.groups) s << g << ':' << list.size() << ';';
  return s.str();
}

TEST_F(Loader, WholeSurfaceFillsTheProgramTables) {
  WriteCase();
  MI m(-1);
  EXPECT_TRUE(m.filesOpen && m.meshValid && m.materialsValid) << m.problem;
  EXPECT_EQ(m.problem, "");
  ASSERT_EQ(MI::kMeshNodes.size(), 5u);
  // Node n of the helper lies at (n, 2n, 3n). Position 3 holds node 4, hence 4, 8, 12.
  ExpectNodes({MI::kMeshNodes[3]}, {{4, 8, 12}});
  EXPECT_EQ(MI::kMeshElems[2], (std::vector<int>{3, 4, 5}));
  ASSERT_EQ(MI::kMaterialsEle.size(), 3u);
  // The table has one pointer per element, aimed into the materials vector of the loader itself.
  // It is valid only while m lives.
  EXPECT_EQ(MI::kMaterialsEle[0], &m.materials[0]);
  EXPECT_EQ(MI::kMaterialsEle[1], &m.materials[1]);
  EXPECT_TRUE(m.materials[1].conductor);
  // Counts elements rather than materials: Kapton is a single material, but it covers elements 0
  // and 2.
  EXPECT_EQ(m.dielectricCount, 2);
  EXPECT_EQ(m.nameWidth, 10);  // "Aluminium" + 1
  EXPECT_EQ(m.meshElementCount, 3);
  EXPECT_EQ(m.materialLineCount, 3);
  EXPECT_EQ(m.groups, (std::map<int, std::vector<int>>{{3, {0, 2}}}));
  // The key is a node number counted from 1 and the values are element positions counted from 0.
  // Node 3 is a corner of all three triangles.
  EXPECT_EQ(m.nodeElements.at(3), (std::vector<int>{0, 1, 2}));
  // With -1 the mesh goes to the static tables, and the tables of the instance stay empty.
  EXPECT_TRUE(m.elements.empty() && m.nodes.empty());
  EXPECT_GT(m.materials[0].seyScale, 0.0);
  EXPECT_GT(m.materials[0].backscatterPeakEnergy, 0.0);
  EXPECT_EQ(MI::kSEYForm, 1);
  for (const char* step : {"Starting Surface Charging Simulation", "mesh_initialize::ReadSEYForm()",
                           "mesh_initialize:ReadMesh()", "mesh_initialize::ReadMaterials()",
                           "mesh_initialize::ReadChassis()"})
    EXPECT_TRUE(log.Has(step)) << step;
  // A copy refers to the materials of the loader it was copied from.
  const MI copy = m;
  EXPECT_EQ(copy.groups, m.groups);
  EXPECT_EQ(copy.materials.size(), 2u);
  EXPECT_TRUE(coretest::SameOnEveryRank(Digest(m)));
}

// First use runs 5, 3, 9, so these become nodes 1, 2 and 3 and the other six are dropped. The
// elements are renumbered with them: 5 3 5 turns into 1 2 1, and 9 5 3 into 3 1 2. Tables and
// elements must change together or the corners would point at the wrong nodes.
TEST_F(Loader, CleaningKeepsUsedNodesInOrderOfFirstUse) {
  dir.Write("nodes.dat", Nodes(9, true));
  dir.Write("mesh.dat", Mesh({{5, 3, 5}, {9, 5, 3}}));
  dir.Write("materials_defined.dat", Materials({Block("Kapton")}));
  dir.Write("elements_materials.dat", "Kapton 0 0 0 0\nKapton 0 0 0 0\n");
  AllChassisOne(2);
  MI m(-1);
  EXPECT_TRUE(m.meshValid) << m.problem;
  EXPECT_TRUE(log.Has("mesh_initialize::CleanNodes()"));
  ExpectNodes(MI::kMeshNodes, {{5, 10, 15}, {3, 6, 9}, {9, 18, 27}});
  EXPECT_EQ(MI::kMeshElems, (std::vector<std::vector<int>>{{1, 2, 1}, {3, 1, 2}}));
  EXPECT_TRUE(coretest::SameOnEveryRank(Digest(m)));
}

TEST_F(Loader, CleaningSkipsLinesThatAreNotNodes) {
  std::string nodes = Nodes(3, true);
  // The stray line goes in just before node 2. If it were taken for a node, the coordinates of
  // nodes 2 and 3 would shift by one place or 99 would turn up in the table.
  nodes.insert(nodes.find("2 2 4 6"), "x 99 99 99\n");
  dir.Write("nodes.dat", nodes);
  dir.Write("mesh.dat", Mesh({{3, 2, 1}}));
  dir.Write("materials_defined.dat", Materials({Block("Kapton")}));
  dir.Write("elements_materials.dat", "Kapton 0 0 0 0\n");
  AllChassisOne(1);
  MI m(-1);
  EXPECT_TRUE(m.meshValid) << m.problem;
  ExpectNodes(MI::kMeshNodes, {{3, 6, 9}, {2, 4, 6}, {1, 2, 3}});
}

TEST_F(Loader, CoordinatesSnapToTheTolerance) {
  // With a tolerance of 1e-5, 0.123456789 is 12345.6789 steps and rounds to 12346, giving 0.12346.
  // The second value is -2.5 steps, a half that goes away from zero to -3. The third is 0.01 of a
  // step and becomes exactly 0.
  dir.Write("nodes.dat", "h\nh\n1 0.123456789 -2.5e-5 1e-7 0 X\n2 1 1 1 0 X\n3 2 2 2 0 X\n");
  dir.Write("mesh.dat", Mesh({{1, 2, 3}}));
  dir.Write("materials_defined.dat", Materials({Block("Kapton")}));
  dir.Write("elements_materials.dat", "Kapton 0 0 0 0\n");
  AllChassisOne(1);
  MI m(-1);
  EXPECT_DOUBLE_EQ(MI::kMeshNodes[0][0], 0.12346);
  EXPECT_DOUBLE_EQ(MI::kMeshNodes[0][1], -3e-5);
  EXPECT_EQ(MI::kMeshNodes[0][2], 0.0);
}

TEST_F(Loader, MeshChecksNameTheirLine) {
  struct Case {
    std::string nodes, mesh;
    // Kept equal to the number of element lines, so that the check for elements without a chassis
    // does not fire before the one under test.
    int chassisLines;
    const char* message;
    const char* where;
  };
  // Without cleaning, a node number outside 1 to 9 is reported by its mesh line. With cleaning,
  // the absent node 12 is reported by its number. The value 1e30 reads as a number and is refused
  // all the same.
  const Case cases[] = {
      {Nodes(9), Mesh({{1, 2, 3}, {0, 2, 3}}), 2, "mesh initialize error 21z", "mesh.dat line 5"},
      {Nodes(9), Mesh({{-1, 2, 3}}), 1, "mesh initialize error 21z", "mesh.dat line 4"},
      {Nodes(9), Mesh({{1, 2, 10}}), 1, "mesh initialize error 21z", "mesh.dat line 4"},
      {Nodes(9, true), Mesh({{1, 2, 12}}), 1, "mesh initialize error 23f", "mesh.dat names node 12"},
      {Nodes(9), "a\nb\nc\n", 0, "mesh initialize error: no element", "mesh.dat holds no element"},
      {Nodes(9), "a\nb\nc\n1 TR3 / 1/ 6 S1 1 2\n", 1, "bad element line", "mesh.dat line 4"},
      {"h\nh\n1 0 0 zero 0 X\n", Mesh({{1, 1, 1}}), 1, "bad node line", "nodes.dat line 3"},
      {"h\nh\n1 0 0 1e30 0 X\n", Mesh({{1, 1, 1}}), 1, "bad node line", "nodes.dat line 3"},
  };
  for (const Case& c : cases) {
    Clear();
    // A log of its own for each case, so that a message from an earlier case cannot satisfy this
    // one.
    CapturedLog caseLog;
    dir.Write("nodes.dat", c.nodes);
    dir.Write("mesh.dat", c.mesh);
    AllChassisOne(c.chassisLines);
    MI m(-1);
    EXPECT_FALSE(m.meshValid) << c.where;
    EXPECT_TRUE(caseLog.Has(c.message)) << caseLog.str();
    EXPECT_NE(m.problem.find(c.where), std::string::npos) << m.problem;
    // A failed mesh stops the loader before the materials, which is why this test never writes the
    // material files.
    EXPECT_FALSE(caseLog.Has("mesh_initialize::ReadMaterials()"));
  }
  // The element with a node outside the table is still stored.
  EXPECT_EQ(MI::kMeshElems.size(), 1u);
}

TEST_F(Loader, MoreElementsThanChassisLinesStopsAtTheFirstWithout) {
  std::vector<std::vector<int>> ten(10, {1, 2, 3});
  dir.Write("nodes.dat", Nodes(3));
  dir.Write("mesh.dat", Mesh(ten));
  AllChassisOne(9);
  MI m(-1);
  EXPECT_FALSE(m.meshValid);
  EXPECT_EQ(MI::kMeshElems.size(), 10u);
  EXPECT_EQ(m.meshElementCount, 10);
  EXPECT_TRUE(log.Has("mesh initialize error 31z\nPlease ensure the number of elements in elements_chassis.dat matches mesh.dat\n"));
  EXPECT_NE(m.problem.find("mesh.dat line 13"), std::string::npos) << m.problem;
}

// Chassis 2 owns mesh elements 0 and 2. They become positions 0 and 1 in the loader, and groups,
// materials and node lists all use these new positions. All five nodes are kept, so the corner
// numbers need no change.
TEST_F(Loader, OneChassisLoaderKeepsItsOwnTables) {
  WriteCase();
  MI::kChassis = {{0, 2}, {1, 1}, {2, 2}};
  MI m(2);
  EXPECT_TRUE(m.meshValid && m.materialsValid) << m.problem;
  EXPECT_TRUE(MI::kMeshElems.empty() && MI::kMeshNodes.empty() && MI::kMaterialsEle.empty());
  EXPECT_EQ(m.nodes.size(), 5u);
  EXPECT_EQ(m.elements, (std::vector<std::vector<int>>{{1, 2, 3}, {3, 4, 5}}));
  EXPECT_EQ(m.elementMaterials, (std::vector<PROPERTY*>{&m.materials[0], &m.materials[0]}));
  EXPECT_EQ(m.groups, (std::map<int, std::vector<int>>{{3, {0, 1}}}));  // positions among chassis 2
  // Node 3 also belongs to mesh element 1, but that one sits on chassis 1 and is left out here.
  EXPECT_EQ(m.nodeElements.at(3), (std::vector<int>{0, 1}));
  // These totals still describe the whole files, not just the two elements of this chassis.
  EXPECT_EQ(m.meshElementCount, 3);
  EXPECT_EQ(m.materialLineCount, 3);
  EXPECT_EQ(m.dielectricCount, 2);
}

TEST_F(Loader, ConductivityAndResistivityRules) {
  struct Case {
    const char* conductivity;
    bool conductor;
    double reads;
  };
  // 1e-8 is still a dielectric and 2e-8 already a conductor, as is a negative value. Conductors
  // keep the number they were given. A dielectric above 1e-12 is brought down to 1e-12, while
  // 1e-15 stays as it is.
  const Case cases[] = {{"5e-10", false, 1e-12}, {"1e-8", false, 1e-12}, {"2e-8", true, 2e-8},
                        {"-1", true, -1.0},      {"1e-12", false, 1e-12}, {"1e-15", false, 1e-15}};
  std::vector<std::string> blocks;
  // Value 15 is the surface resistivity. Even blocks give 0, which is replaced by 1e13; odd ones
  // give -5, which is kept.
  for (int i = 0; i < 6; ++i)
    blocks.push_back(Block("m" + std::to_string(i), {{4, cases[i].conductivity}, {15, i % 2 ? "-5" : "0"}}));
  dir.Write("nodes.dat", Nodes(3));
  dir.Write("mesh.dat", Mesh({{1, 2, 3}}));
  dir.Write("materials_defined.dat", Materials(blocks));
  // Only m0 is assigned to an element, yet all six are checked below: the rules act when a block
  // is read, not when it is used.
  dir.Write("elements_materials.dat", "m0 0 0 0 0\n");
  AllChassisOne(1);
  MI m(-1);
  ASSERT_EQ(m.materials.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m.materials[i].conductor, cases[i].conductor) << cases[i].conductivity;
    EXPECT_EQ(m.materials[i].bulkConductivity, cases[i].reads) << cases[i].conductivity;
    EXPECT_EQ(m.materials[i].surfaceResistivity, i % 2 ? -5.0 : 1e13);
  }
}

// The line after a block is optional. A number becomes a constant, a file name a table. Block b
// has none, so the reader must find block c intact after looking for it; the names and the 4.5 of
// c show that it does.
TEST_F(Loader, TriboLinesValuesTablesAndTheirAbsence) {
  dir.Write("tribo.dat", "0 1\n10 3\n");
  dir.Write("nodes.dat", Nodes(3));
  dir.Write("mesh.dat", Mesh({{1, 2, 3}}));
  dir.Write("materials_defined.dat",
            Materials({Block("a", {}, "Tribo 2.5e-9"), Block("b"), Block("c", {{2, "4.5"}}, "Tribo tribo.dat"),
                       Block("d", {}, "Tribo missing.dat")}));
  dir.Write("elements_materials.dat", "c 0 0 0 0\n");
  AllChassisOne(1);
  MI m(-1);
  EXPECT_TRUE(m.materialsValid) << m.problem;
  ASSERT_EQ(m.materials.size(), 4u);
  EXPECT_EQ(m.materials[0].triboValue, 2.5e-9);
  EXPECT_FALSE(m.materials[0].hasTriboTable);
  EXPECT_EQ(m.materials[1].name, "b");
  EXPECT_EQ(m.materials[1].triboValue, 0.0);
  EXPECT_EQ(m.materials[2].name, "c");
  EXPECT_EQ(m.materials[2].dielectricConstant, 4.5);
  EXPECT_TRUE(m.materials[2].hasTriboTable);
  EXPECT_DOUBLE_EQ(m.materials[2].TriboFunc(5.0), 2.0);
  // A table file that cannot be opened is logged but does not fail the materials. The material
  // then has no table and its constant stays 0.
  EXPECT_FALSE(m.materials[3].hasTriboTable);
  EXPECT_EQ(m.materials[3].TriboFunc(5.0), 0.0);
  EXPECT_TRUE(log.Has("error opening tribo data file"));
}

TEST_F(Loader, GroupsAndRepeatedNames) {
  dir.Write("nodes.dat", Nodes(3));
  dir.Write("mesh.dat", Mesh({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}));
  dir.Write("materials_defined.dat", Materials({Block("k"), Block("k", {{2, "9"}})}));
  // A group needs a positive first number and a negative second one, so only element 0 joins group
  // 3. A name alone on its line is accepted and means no group.
  dir.Write("elements_materials.dat", "k 3 -1 0 0\nk 3 1 0 0\nk -3 -1 0 0\nk\n");
  AllChassisOne(4);
  MI m(-1);
  EXPECT_TRUE(m.materialsValid) << m.problem;
  EXPECT_EQ(m.groups, (std::map<int, std::vector<int>>{{3, {0}}}));
  // When two blocks share a name, the later one is used for every element.
  for (const PROPERTY* p : MI::kMaterialsEle) EXPECT_EQ(p, &m.materials[1]);
}

TEST_F(Loader, MaterialBadInputNamesFileAndLine) {
  struct Case {
    std::string materials, assignments;
    const char* where;
  };
  const std::string one = Materials({Block("k")});
  const Case cases[] = {
      {"Materials x\n" + Block("k"), "k 0 0 0 0\n", "materials_defined.dat line 1"},
      {"Materials -1\n", "k 0 0 0 0\n", "materials_defined.dat line 1"},
      {Materials({Block("k", {{3, "thin"}})}), "k 0 0 0 0\n", "materials_defined.dat line 4"},
      {Materials({Block("k", {{17, ""}})}), "k 0 0 0 0\n", "materials_defined.dat line 18"},
      {"Materials 2\n" + Block("k"), "k 0 0 0 0\n", "ends inside material block 2"},
      {Materials({Block("bad\x01name")}), "k 0 0 0 0\n", "materials_defined.dat line 2: the material name holds a control character"},
      {Materials({Block("bad\xc3name")}), "k 0 0 0 0\n", "materials_defined.dat line 2: the material name is not valid UTF-8"},
      {Materials({Block("k", {}, "Tribo t.dat")}), "k 0 0 0 0\n", "t.dat line 2: times must increase"},
      {Materials({Block("k", {}, "Tribo u.dat")}), "k 0 0 0 0\n", "u.dat line 1: a row needs a time and a value"},
      {Materials({Block("k", {}, "Tribo high")}), "k 0 0 0 0\n", "materials_defined.dat line 19"},
      {one, "kk 0 0 0 0\n", "elements_materials.dat line 1: material \"kk\" is not defined"},
      {one, "k 0 zero 0 0\n", "elements_materials.dat line 1: the material name is followed by four integers"},
  };
  dir.Write("t.dat", "0 1\n0 2\n");
  dir.Write("u.dat", "0\n");
  for (const Case& c : cases) {
    Clear();
    CapturedLog caseLog;
    dir.Write("nodes.dat", Nodes(3));
    dir.Write("mesh.dat", Mesh({{1, 2, 3}}));
    dir.Write("materials_defined.dat", c.materials);
    dir.Write("elements_materials.dat", c.assignments);
    AllChassisOne(1);
    MI m(-1);
    EXPECT_FALSE(m.materialsValid) << c.where;
    EXPECT_NE(m.problem.find(c.where), std::string::npos) << m.problem;
    EXPECT_TRUE(caseLog.Has(c.where)) << caseLog.str();
  }
}

TEST_F(Loader, AssignmentLinesAgainstElements) {
  dir.Write("nodes.dat", Nodes(3));
  dir.Write("mesh.dat", Mesh({{1, 2, 3}, {1, 2, 3}}));
  dir.Write("materials_defined.dat", Materials({Block("k")}));
  AllChassisOne(2);
  dir.Write("elements_materials.dat", "k 0 0 0 0\nk 0 0 0 0\nk 0 0 0 0\n");
  {
    MI m(-1);
    EXPECT_EQ(m.materialLineCount, 3);
    // All three lines are counted, but the pointer table keeps the size of the mesh.
    EXPECT_EQ(MI::kMaterialsEle.size(), 2u);  // the third line has no slot
    EXPECT_NE(m.problem.find("elements_materials.dat line 3: more lines than the 2 elements"), std::string::npos);
  }
  // The first loader is gone, and the table still points into its materials.
  Clear();
  AllChassisOne(2);
  dir.Write("elements_materials.dat", "k 0 0 0 0\n");
  MI m(-1);
  EXPECT_EQ(m.materialLineCount, 1);
  // An element without a line keeps a null pointer, so code that walks this table has to test for
  // it.
  EXPECT_EQ(MI::kMaterialsEle[1], nullptr);
  EXPECT_NE(m.problem.find("elements_materials.dat: 1 lines for the 2 elements"), std::string::npos);
}

TEST_F(Loader, MissingFilesClearFilesOpen) {
  WriteCase();
  const char* const files[] = {"environments.dat", "nodes.dat", "mesh.dat", "materials_defined.dat",
                               "elements_materials.dat"};
  std::map<std::string, std::string> text;
  // Read back before the loop, because each pass works in a new and empty directory.
  for (const char* f : files) text[f] = coretest::Slurp(f);
  for (const char* missing : files) {
    ScratchDir other;
    for (const char* f : files)
      if (std::string(f) != missing) other.Write(f, text[f]);
    Clear();
    AllChassisOne(3);
    CapturedLog caseLog;
    MI m(-1);
    EXPECT_FALSE(m.filesOpen) << missing;
    // Leaving out the first letter lets the text match whether the message begins with a capital
    // or not.
    EXPECT_TRUE(caseLog.Has(std::string("rror opening ") + missing)) << caseLog.str();
  }
}

TEST_F(Loader, TheObjectCastExportsOnlyAFullyCheckedSurfaceFromTheControlRank) {
  const bool saved = kObjCast;
  kObjCast = true;
  WriteCase();
  {
    MI m(-1);
    EXPECT_EQ(std::filesystem::exists("baseObject.xml"), kMyRank == kMPIControl);
  }
  // Removes the first export, which would otherwise make the later absence check fail. On ranks
  // that have no such file the call just returns false.
  std::filesystem::remove("baseObject.xml");
  Clear();
  AllChassisOne(3);
  // Steel has no block in materials_defined.dat, so the assignment of element 1 fails while the
  // mesh itself is sound.
  dir.Write("elements_materials.dat", "Kapton 3 -1 0 0\nSteel 0 0 0 0\nKapton 3 -1 0 0\n");
  {
    MI m(-1);
    EXPECT_FALSE(m.ChecksPassed());
    EXPECT_FALSE(std::filesystem::exists("baseObject.xml"));
  }
  kObjCast = saved;
}

}  // namespace
