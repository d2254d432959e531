// Malformed values and side files of the case file: each is refused with the
// case line that named it, and nothing is stored from the bad value.
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "core/CaseEcho.h"
#include "core/tests/case_reader_fixture.h"

namespace tarrow::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The smallest int: computing `n - 1` from it overflows.
constexpr const char* kMin = "-2147483648";

TEST_F(CaseReaderTest, SurfaceAndBoundaryNumbersBelowOneAreRefused) {
  const std::string m = kMin;
  const LineCase cases[] = {
      {"Kinetic Surface", {"Intervals = 5", "Kinetic Surface " + m + " = Pyrolan", "Intervals = 6"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: Kinetic Surface (durava.call)"));
         EXPECT_TRUE(r.Logged("stopped at line 2"));
         EXPECT_THAT(r.record.kineticSurfaceModels, IsEmpty());
         EXPECT_FALSE(r.record.kineticSurfaces);
       }},
      {"AdaptMesh", {"Intervals = 5", "AdaptMesh = True 2e-5 3 4 " + m + " 7"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: AdaptMesh boundary number -2147483648 (durava.call line 2)"));
         EXPECT_EQ(r.record.adaptiveBoundaries, (std::unordered_map<int, int>{{3, 0}, {6, 1}}));
       }},
      {"PIC_Loss_Surface", {"PIC_Loss_Surface " + m + " = 1 0.4"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: PIC_Loss_Surface surface number -2147483648 (durava.call line 1)"));
         for (const auto& species : r.record.lossSurfaces) EXPECT_THAT(species, IsEmpty());
       },
       [](CaseRun& r) { r.context.environmentCount = 2; }},
      {"PIC_Open_Surface", {"Intervals = 5", "PIC_Open_Surface 0 = 2 0.5"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: PIC_Open_Surface surface number 0 (durava.call line 2)"));
         EXPECT_FALSE(r.record.openSurfaces);
       },
       [](CaseRun& r) { r.record.openSurfaceFractions.resize(2); }},
      {"PIC_Open_Surface at the smallest int", {"PIC_Open_Surface " + m + " = 2 0.5"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("PIC_Open_Surface surface number -2147483648 (durava.call line 1)"));
         EXPECT_THAT(r.record.openSurfaceFractions[1], IsEmpty());
       },
       [](CaseRun& r) { r.record.openSurfaceFractions.resize(2); }},
      {"PIC_Flux interval 0", {"Intervals = 5", "PIC_Flux = True 0"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: PIC_Flux = True interval 0 (durava.call line 2)"));
         EXPECT_FALSE(r.record.picFlux);
         EXPECT_EQ(r.record.picFluxInterval, 1);
       }},
      {"PIC_Drag interval below 0", {"PIC_Drag = True -3"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: PIC_Drag = True interval -3 (durava.call line 1)"));
         EXPECT_FALSE(r.record.picDrag);
       }},
      {"Mesh_Motion", {"Mesh_Motion = gone.dat 3 " + m},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Incorrect Format: Mesh_Motion boundary number -2147483648 (durava.call line 1)"));
         EXPECT_THAT(r.record.meshMotionBoundaries, ElementsAre(2));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CaseRun run = Read(c.lines, c.prepare);
    EXPECT_TRUE(run.record.callFileError);
    c.check(run);
  }
}

// A number beyond the range of the integer it is stored in has no value
// there: converting it was undefined.
TEST_F(CaseReaderTest, NumbersBeyondTheirIntegerRange) {
  CaseRun r = Read({"PIC_Body 1 = Replace 1e300 -1e300 -2 0.5 0.6 0.7"});
  EXPECT_THAT(r.record.picBodySpecies.at(0), ElementsAre(1, -9999, -9999)) << "compared, not converted";
  EXPECT_THAT(r.record.picBodySpecialMask.at(0), ElementsAre(0, 0, 1));
  EXPECT_FALSE(r.record.callFileError);

  r = Read({"PIC Sheath Model 3 = 50 1e20"});
  EXPECT_TRUE(r.record.callFileError);
  EXPECT_TRUE(r.Logged("Incorrect Format: PIC Sheath Model surface 3 input 1e+20 (durava.call line 1)"));
  EXPECT_THAT(r.record.sheathModelSurfaces, IsEmpty());
}

// Probabilities outside [0, 1] and an iteration cap below 1 without a fixed
// sub-step would give walls and sub-steps no meaning: each names its line.
TEST_F(CaseReaderTest, ParticleProbabilitiesAndTheIterationCapAreChecked) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    const char* logged;  // empty: accepted
  };
  const Row rows[] = {
      {"diffuse above 1", {"Intervals = 5", "Diffuse = 1.5"}, "Diffuse probability 1.5 is not in [0, 1] (durava.call line 2)"},
      {"diffuse azimuthal below 0", {"Diffuse Azimuthal = -0.1"},
       "Diffuse Azimuthal probability -0.1 is not in [0, 1] (durava.call line 1)"},
      {"diffuse at the bounds", {"Diffuse = 0", "Diffuse Azimuthal = 1"}, ""},
      {"diffuse azimuthal is no format error", {"Diffuse Azimuthal = 0.4"}, ""},
      {"body loss above 1", {"PIC_Body 1 = Reflect 1 1 0.5 1.2"},
       "PIC_Body loss probability 1.2 is not in [0, 1] (durava.call line 1)"},
      {"body loss below 0", {"Intervals = 5", "PIC_Body 1 = Replace 1 -0.01"},
       "PIC_Body loss probability -0.01 is not in [0, 1] (durava.call line 2)"},
      {"loss surface above 1", {"PIC_Loss_Surface 3 = 1 1.01"},
       "PIC_Loss_Surface probability 1.01 is not in [0, 1] (durava.call line 1)"},
      {"loss surface without its probability", {"PIC_Loss_Surface 3 = 1"},
       "PIC_Loss_Surface probability -1 is not in [0, 1] (durava.call line 1)"},
      {"cap 0 without a fixed sub-step", {"Intervals = 5", "PIC_Max_Iterations = 0"},
       "PIC_Max_Iterations below 1 without PIC_Fixed_DT leaves the particle sub-steps unbounded (durava.call line 2)"},
      {"cap 0 with a fixed sub-step", {"PIC_Max_Iterations = 0", "PIC_Fixed_DT = 1e-9"}, ""},
      {"fixed sub-step not a number", {"PIC_Fixed_DT = soon"}, "soon"},
      {"thermionic work function 0", {"Intervals = 5", "PIC_Thermionic_Surface 2 = 0 1500 0"},
       "PIC_Thermionic_Surface work function 0 eV is not positive (durava.call line 2)"},
      {"field-emission work function below 0", {"PIC_FieldEmission_Surface 3 = -4.5 1"},
       "PIC_FieldEmission_Surface work function -4.5 eV is not positive (durava.call line 1)"},
      {"thermionic and field emission with positive work functions",
       {"PIC_Thermionic_Surface 2 = 2 1500 0", "PIC_FieldEmission_Surface 3 = 4.5"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CaseRun r = Read(row.lines, [](CaseRun& c) { c.context.environmentCount = 2; });
    const std::string logged = row.logged;
    EXPECT_EQ(r.record.callFileError, !logged.empty()) << r.log;
    if (!logged.empty()) {
      EXPECT_TRUE(r.Logged(logged)) << r.log;
    }
  }
}

// A table is read only when it is a regular file with at least one row: a
// directory read as empty, a FIFO blocked the run and a device read for ever.
TEST_F(CaseReaderTest, SideFilesThatAreNoTablesAreRefused) {
  std::filesystem::create_directory(Dir() + "/dir.dat");
  ASSERT_EQ(::mkfifo((Dir() + "/fifo.dat").c_str(), 0600), 0);
  File("words.dat", "time value\nx y\n");
  File("empty.dat", "");
  File("header.dat", "only a header line\n");
  struct Row {
    std::string line;
    std::string message;
  } rows[] = {
      {"Boundary 1 = dir.dat", "Error opening boundary data file: dir.dat\ndir.dat is a directory, not a file (durava.call line 2)"},
      {"Boundary 1 = fifo.dat", "Error opening boundary data file: fifo.dat\nfifo.dat is not a regular file"},
      {"Boundary 1 = words.dat", "Error reading boundary data file: words.dat\nwords.dat holds no row of two numbers (durava.call line 2)"},
      {"PIC_Thermionic_Surface 2 = 4.0 empty.dat", "Error reading source data file: empty.dat\nempty.dat holds no row"},
      {"PIC_SCL_Current_Surface 2 = 1 words.dat 4 0", "Error reading source data file: words.dat\nwords.dat holds no row of two numbers (durava.call line 2)"},
      {"PIC_SCL_Current_Surface 2 = 1 1000 header.dat 0", "Error reading source data file: header.dat\nheader.dat holds no row"},
      {"PIC_Background Bx = dir.dat", "Error opening background data file: dir.dat\ndir.dat is a directory"},
      {"Mapped BFields = /dev/zero", "Error opening source data file: /dev/zero\n/dev/zero is not a regular file but a pipe, socket or device (durava.call line 2)"},
      {"Mapped BFields = header.dat", "Error reading source data file: header.dat\nheader.dat holds no row of six numbers"},
      {"Mesh_Motion = fifo.dat 3", "Error opening mesh motion file: fifo.dat\nfifo.dat is not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const CaseRun r = Read({"Intervals = 5", row.line, "Intervals = 6"});
    EXPECT_TRUE(r.record.callFileError);
    EXPECT_TRUE(r.Logged(row.message)) << r.log;
    EXPECT_THAT(r.record.intervalSteps, ElementsAre(5, 6)) << "the reading goes on";
    EXPECT_FALSE(r.record.mappedBFields);
    EXPECT_FALSE(r.record.meshMotion);
  }
}

// Neither "nan" nor "inf" nor a value beyond a double is a number of the
// case: none reaches the record, and the case fails.
TEST_F(CaseReaderTest, NumbersThatAreNotFiniteNeverReachTheRecord) {
  File("t.dat", "5 6\n0 nan\n");
  for (const char* bad : {"nan", "inf", "-inf", "1e400", "NaN", "Infinity"}) {
    SCOPED_TRACE(bad);
    const std::string v = bad;
    const CaseRun r = Read({"AdaptLimit = " + v, "Material 1 = " + v + " 2 " + v, "Boundary 1 = " + v,
                            "PIC_Background Ex = " + v, "Boundary 2 = t.dat"});
    EXPECT_TRUE(std::isfinite(r.record.adaptiveLimit));
    for (double x : r.record.materialDefinitions.at(0)) EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(r.record.boundaryKinds.at(0).at("Regular")));
    EXPECT_TRUE(std::isfinite(r.record.backgroundFieldValues[0]));
    EXPECT_TRUE(r.record.boundaryTables.at(1).empty()) << "a table with such a word is refused";
    EXPECT_TRUE(r.record.callFileError);
  }
  // A row holding a word that is no finite number, or too few numbers, is
  // named with its file and line; dropping it changed the field or the motion.
  File("mapped.dat", "header\n0 0 0 1 2 3\n0 0 0 1 nan 3\n");
  File("short.dat", "header\n0 0 0 1 2\n");
  File("motion.dat", "time dx dy dz\n2e-6 0 1\n1e-6 0 inf 1\n");
  File("motion2.dat", "2e-6 0 1x\n");
  const CaseRun r = Read({"Mapped BFields = mapped.dat", "Mesh_Motion = motion.dat 3", "Mapped BFields = short.dat",
                          "Mesh_Motion = motion2.dat 3"});
  EXPECT_TRUE(r.record.callFileError);
  EXPECT_FALSE(r.record.mappedBFields);
  EXPECT_FALSE(r.record.meshMotion);
  EXPECT_TRUE(r.record.mappedBFieldRows.empty());
  EXPECT_TRUE(r.record.meshMotionRows.empty());
  for (const char* message :
       {"mapped.dat line 3: the word \"nan\" is not a finite number (durava.call line 1)",
        "motion.dat line 3: the word \"inf\" is not a finite number (durava.call line 2)",
        "short.dat line 2: the row holds 5 numbers, 6 expected (x y z Bx By Bz) (durava.call line 3)",
        "motion2.dat line 1: the word \"1x\" is not a finite number (durava.call line 4)"})
    EXPECT_TRUE(r.Logged(message)) << message << "\n" << r.log;
  EXPECT_EQ(r.record.firstCaseError.find("Error reading source data file: mapped.dat"), 0u) << r.record.firstCaseError;
}

// A background field's table whose rows are not two finite numbers, and a
// background value that is not finite: the case fails naming the file, its
// line and the case line; no row and no value reaches the record (a refused
// table still marks the field as given by tables, for the summary).
TEST_F(CaseReaderTest, ABackgroundFieldThatIsNotFiniteNumbersIsRefused) {
  File("nan.dat", "time Bz\n0 1e-3\n2e-6 nan\n");
  File("one.dat", "0 1e-3\n2e-6\n");
  File("word.dat", "0 1e-3\n2e-6 1e-3T\n");
  File("letters.dat", "time Bz\nsome words\n");  // two header lines, no row
  struct Row {
    const char* line;
    const char* message;
    int component;
  } rows[] = {
      {"PIC_Background Bz = nan.dat",
       "Error reading background data file: nan.dat\nnan.dat line 3: the word \"nan\" is not a finite number "
       "(durava.call line 2)",
       5},
      {"PIC_Background Bx = one.dat",
       "one.dat line 2: a row needs a time and a value, this line holds one number (durava.call line 2)", 3},
      {"PIC_Background By = word.dat", "word.dat line 2: the word \"1e-3T\" is not a finite number (durava.call line 2)", 4},
      {"PIC_Background Ez = letters.dat", "letters.dat holds no row of two numbers (durava.call line 2)", 2},
      {"PIC_Background Bz = inf", "Error in durava.call line 2: the word \"inf\" is not a finite number", 5},
      {"PIC_Background By = 1e400", "Error in durava.call line 2: the word \"1e400\" is not a finite number", 4},
      {"PIC_Background Bx = -nan", "Error in durava.call line 2: the word \"-nan\" is not a finite number", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const CaseRun r = Read({"Intervals = 5", row.line});
    EXPECT_TRUE(r.record.callFileError);
    EXPECT_TRUE(r.Logged(row.message)) << r.log;
    const auto c = static_cast<std::size_t>(row.component);
    EXPECT_TRUE(r.record.backgroundFieldTables[c].empty());
    EXPECT_EQ(r.record.backgroundFieldValues[c], 0.0);
  }
}

TEST_F(CaseReaderTest, ACaseFileThatIsEmptyOrNoFileIsAnError) {
  File("empty.call", "");
  std::filesystem::create_directory(Dir() + "/folder.call");
  ASSERT_EQ(::mkfifo((Dir() + "/fifo.call").c_str(), 0600), 0);
  const std::pair<const char*, const char*> rows[] = {
      {"empty.call", "Error reading empty.call: the file is empty\n"},
      {"folder.call", "Error opening folder.call: it is a directory, not a file\n"},
      {"fifo.call", "Error opening fifo.call: it is not a regular file"},
  };
  for (const auto& [file, message] : rows) {
    SCOPED_TRACE(file);
    const CaseRun r = ReadFile(file);
    EXPECT_TRUE(r.record.callFileError);
    EXPECT_EQ(r.log.rfind(message, 0), 0u) << r.log;
  }
}

}  // namespace
}  // namespace tarrow::test
