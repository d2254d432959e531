// The reactor table: one fixture per message and per rejection, and what a
// sound table fills.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "surface/SurfaceKinetics.h"
#include "surface/tests/KineticsFixture.h"

namespace tarrow::kinetics_test {
namespace {

using Table = std::vector<std::string>;

// One reactor, one background, two kinetic surfaces (file numbers 1 and 3),
// one surface species (Si) and two bulk species (SiH4, Ar): 20 lines.
Table SoundTable() {
  return {"Reactor count 1",
          "reactor1.key",
          "",
          "Background Environments 1",
          "300 1e19",
          "",
          "Surface species count 1",
          "Bulk species count 2",
          "",
          "Surface PIC env 1",
          "Surface fluid env -1",
          "",
          "Bulk PIC env -1 -1",
          "Bulk fluid env -1 -1",
          "Bulk background env 1 1",
          "",
          "Surface 1",
          "Reactor 1",
          "Surface 3",
          "Reactor 1"};
}

KineticsCase Case(const std::string& secondModel = "Pyrolan") {
  KineticsCase c;
  c.kineticSurfaces = {{0, "Pyrolan"}, {2, secondModel}};
  c.picSpeciesCount = 1;
  c.fluidSpeciesCount = 1;
  return c;
}

class ReactorTable : public KineticsDir {
 protected:
  void SetUp() override {
    KineticsDir::SetUp();
    Write("reactor1.key", "Surface Chemistry = True\n");
  }
  bool Read(const Table& lines, std::string& log, SurfaceKinetics& sk, const KineticsCase& c = Case()) {
    WriteLines("durava.kinetic.bnd", lines);
    std::ostringstream out;
    const bool ok = sk.ReadReactorMats(c, out);
    log = out.str();
    return ok;
  }
};

TEST_F(ReactorTable, EveryFaultIsRefusedWithItsMessage) {
  const std::string format = "Error in durava.kinetic.bnd format:\n";
  auto set = [](int line, std::string text) {
    return [line, text](Table& l) { l[static_cast<std::size_t>(line)] = text; };
  };
  struct Row {
    const char* what;
    std::function<void(Table&)> change;
    std::string log;  // the whole log, or its start when it ends in "..."
  } rows[] = {
      {"2N + 7 lines", [](Table& l) { l.resize(11); }, "Error in durava.kinetic.bnd format\n"},
      {"2N + 8 lines pass the length test, then end", [](Table& l) { l.resize(12); },
       format + "line 13 is past the end of the file (12 lines)\n"},
      {"reactor count not a number", set(0, "Reactor count one"),
       format + "line 1: reactor count \"one\" is not an integer of at least 0\n"},
      {"reactor count negative", set(0, "Reactor count -1"),
       format + "line 1: reactor count \"-1\" is not an integer of at least 0\n"},
      {"background count beyond its lines", set(3, "Background Environments 40"),
       format + "line 6: a background environment needs two numbers\n"},
      {"background count far beyond the file",
       [](Table& l) {
         l[3] = "Background Environments 400";
         for (std::size_t i = 4; i < l.size(); ++i) l[i] = "1 1";
         while (l.size() < 40) l.push_back("1 1");
       },
       format + "line 41 is past the end of the file (40 lines)\n"},
      {"background not numbers", set(4, "300 dense"), format + "line 5: a background environment needs two numbers\n"},
      {"surface species count missing", set(6, "Surface species count"),
       format + "line 7: surface species count \"\" is not an integer of at least 0\n"},
      {"surface PIC environment", set(9, "Surface PIC env 2"),
       format + "Surface species 0 references invalid PIC environment.\n"},
      {"surface fluid environment", set(10, "Surface fluid env 2"),
       format + "Surface species 0 references invalid fluid environment.\n"},
      {"index below -1", set(12, "Bulk PIC env -1 -2"), format + "line 13: index -2 is below -1\n"},
      {"bulk with two sources", set(12, "Bulk PIC env 1 -1"), format + "Bulk species 0 has multiple Zadizi species.\n"},
      {"bulk without source", set(14, "Bulk background env 1 -1"),
       format + "Bulk species 1 has no corresponding Zadizi species.\n"},
      {"bulk PIC environment",
       [](Table& l) {
         l[12] = "Bulk PIC env -1 2";
         l[14] = "Bulk background env 1 -1";
       },
       format + "Bulk species 1 references invalid PIC environment.\n"},
      {"bulk fluid environment",
       [](Table& l) {
         l[13] = "Bulk fluid env 3";
         l[14] = "Bulk background env -1 1";
       },
       format + "Bulk species 0 references invalid fluid environment.\n"},
      {"bulk background environment", set(14, "Bulk background env 1 2"),
       format + "Bulk species 1 references invalid background environment.\n"},
      {"surface not kinetic", set(18, "Surface 2"), format + "Surface 2 not found\n"},
      {"one surface twice, the other without", set(18, "Surface 1"),
       format + "Surface 1 has a second reactor line (line 19)\n"},
      {"reactor number 0", set(17, "Reactor 0"), format + "line 18: reactor 0 of surface 1 is not one of 1..1\n"},
      {"reactor number beyond R", set(19, "Reactor 2"), format + "line 20: reactor 2 of surface 3 is not one of 1..1\n"},
      {"keyword file missing", set(1, "absent.key"), "Error opening absent.key\n"},
      {"surface species count differs", set(6, "Surface species count 2"),
       "...Number of surface materials in durava.kinetic.bnd\ndoes not match those in Pyrolan files: \n1 2\n"},
      {"bulk species count differs",
       [](Table& l) {
         l[7] = "Bulk species count 3";
         l[14] = "Bulk background env 1 1 1";
       },
       "...Number of gas materials in durava.kinetic.bnd\ndoes not match those in Pyrolan files: \n2 3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Table lines = SoundTable();
    row.change(lines);
    SurfaceKinetics sk;
    std::string log;
    EXPECT_FALSE(Read(lines, log, sk));
    if (row.log.rfind("...", 0) == 0) {
      const std::string tail = row.log.substr(3);
      ASSERT_GE(log.size(), tail.size()) << log;
      EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    } else {
      EXPECT_EQ(log, row.log);
    }
  }
}

TEST_F(ReactorTable, MissingTableIsNamed) {
  SurfaceKinetics sk;
  std::ostringstream log;
  EXPECT_FALSE(sk.ReadReactorMats(Case(), log));
  EXPECT_EQ(log.str(), "Error opening durava.kinetic.bnd\n");
}

TEST_F(ReactorTable, SoundTableFillsTheMembers) {
  SurfaceKinetics sk;
  std::string log;
  ASSERT_TRUE(Read(SoundTable(), log, sk)) << log;
  EXPECT_EQ(sk.reactorCount, 1);
  EXPECT_EQ(sk.reactorFiles, std::vector<std::string>{"reactor1.key"});
  ASSERT_EQ(sk.backgroundEnvs.size(), 1u);
  EXPECT_EQ(sk.backgroundEnvs[0], std::make_pair(300.0, 1e19));
  EXPECT_EQ(sk.surfacePicEnv, std::vector<int>{0});
  EXPECT_EQ(sk.surfaceFluidEnv, std::vector<int>{-1});
  EXPECT_EQ(sk.bulkBackgroundEnv, (std::vector<int>{0, 0}));
  EXPECT_EQ(sk.surfaceReactor, (std::map<int, int>{{0, 0}, {2, 0}}));
  ASSERT_EQ(sk.surfaceQuantities.size(), 2u);
  EXPECT_EQ(sk.surfaceQuantities.at(2).electronTemp, 1.0);
  EXPECT_TRUE(sk.libraryReactors);
  ASSERT_EQ(sk.reactors.size(), 1u);
  const PyrReactor& r = sk.reactors[0];
  EXPECT_EQ(r.reactorIndex, 0);
  EXPECT_EQ(r.bulkToSurfaceSpecies, std::vector<int>{0});
  EXPECT_EQ(r.gasToBulkSpecies, (std::vector<int>{0, 1}));
  EXPECT_EQ(r.surfaceDensity, 2.2050716648291067e28);
  EXPECT_EQ(r.chemistrySet, 1);
}

TEST_F(ReactorTable, IndexListsCountFromOne) {
  struct Row {
    std::string pic, fluid;
    std::vector<int> picEnv, fluidEnv;
  } rows[] = {
      {"Surface PIC env 0", "Surface fluid env -1", {0}, {-1}},   // 0 is the first, as 1 is
      {"Surface PIC env", "Surface fluid env 1", {-1}, {0}},      // a short list leaves -1
      {"Surface PIC env -1 7", "Surface fluid env x", {-1}, {-1}},  // extra words past S are not read
  };
  for (const Row& row : rows) {
    Table lines = SoundTable();
    lines[9] = row.pic;
    lines[10] = row.fluid;
    SurfaceKinetics sk;
    std::string log;
    ASSERT_TRUE(Read(lines, log, sk)) << row.pic << "\n" << log;
    EXPECT_EQ(sk.surfacePicEnv, row.picEnv) << row.pic;
    EXPECT_EQ(sk.surfaceFluidEnv, row.fluidEnv) << row.fluid;
  }
}

TEST_F(ReactorTable, LibraryOnlyWhenAModelNamesIt) {
  struct Row {
    const char* first;
    const char* second;
    bool library;
  } rows[] = {{"Pyrolan", "Pyrolan", true}, {"Analytic", "Pyrolan", true}, {"Analytic", "Other", false}};
  for (const Row& row : rows) {
    KineticsCase c = Case(row.second);
    c.kineticSurfaces[0] = row.first;
    SurfaceKinetics sk;
    std::string log;
    ASSERT_TRUE(Read(SoundTable(), log, sk, c)) << log;
    EXPECT_EQ(sk.libraryReactors, row.library) << row.first << " " << row.second;
    EXPECT_EQ(sk.reactors.size(), 1u);  // defined all the same
  }
}

}  // namespace
}  // namespace tarrow::kinetics_test
