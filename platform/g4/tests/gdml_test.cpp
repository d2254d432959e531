// GDML: the golden fixture loads with stripped names, its materials, solids,
// rotations and nested auxiliary lists; broken variants fail naming the file
// and line; the loaded world is navigated.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "G4Box.hh"
#include "G4GDMLParser.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"
#include "G4Tubs.hh"
#include "G4VPhysicalVolume.hh"
#include "TestKernel.h"

namespace {

const std::string kFixture = std::string(TD_G4_FIXTURES) + "/world.gdml";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixture's first lines, and the same with a document type declaring
// `entities` and the <define> section's text referring to one of them.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gdml xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"gdml.xsd\">\n  <define>";
std::string WithDoctype(const std::string& entities, const std::string& reference) {
  std::string head = kHead;
  head.insert(head.find('\n'), "<!DOCTYPE gdml [" + entities + "]>");
  return head + reference;
}

class GdmlTest : public ::testing::Test {
 protected:
  void TearDown() override { g4test::CleanGeometry(); }
};

TEST_F(GdmlTest, GoldenWorldLoadsWithStrippedNames) {
  G4GDMLParser parser;
  parser.Read(kFixture, false);
  G4VPhysicalVolume* world = parser.GetWorldVolume("Default");
  ASSERT_NE(world, nullptr);
  G4LogicalVolume* worldLv = world->GetLogicalVolume();
  EXPECT_EQ(worldLv->GetName(), "World");
  ASSERT_EQ(worldLv->GetNoDaughters(), 3u);
  EXPECT_EQ(worldLv->GetDaughter(0)->GetName(), "shield");
  EXPECT_EQ(worldLv->GetDaughter(1)->GetName(), "BallVol_PV") << "an unnamed placement";
  EXPECT_EQ(worldLv->GetDaughter(2)->GetCopyNo(), 3);
  G4LogicalVolumeStore* store = G4LogicalVolumeStore::GetInstance();
  G4LogicalVolume* shield = store->GetVolume("Shield", false);
  ASSERT_NE(shield, nullptr) << "the 0x suffix is stripped";
  EXPECT_EQ(shield->GetSolid()->GetName(), "ShieldBox");
  EXPECT_DOUBLE_EQ(static_cast<G4Box*>(shield->GetSolid())->GetXHalfLength(), 100.0) << "GDML gives full lengths";
  auto* rod = static_cast<G4Tubs*>(store->GetVolume("RodVol")->GetSolid());
  EXPECT_DOUBLE_EQ(rod->GetDeltaPhiAngle(), twopi);
  EXPECT_DOUBLE_EQ(rod->GetZHalfLength(), 40.0);

  // Glass: SiO2 built from isotopes by atom counts; density as given.
  G4Material* glass = shield->GetMaterial();
  EXPECT_EQ(glass->GetName(), "Glass");
  EXPECT_NEAR(glass->GetDensity() / (g / cm3), 2.32, 1e-12);
  const double sio2 = 28.0855 + 2 * 15.9994;
  EXPECT_NEAR(glass->GetTotNbOfAtomsPerVolume() * cm3, 3 * 2.32 / sio2 * 6.02214076e23, 1e-4 * 6.98e22);
  std::ostringstream printed;
  printed << glass << "\n" << *shield->GetSolid();
  EXPECT_NE(printed.str().find("Material: Glass    density: 2.32 g/cm3"), std::string::npos) << printed.str();
  EXPECT_NE(printed.str().find("G4Box ShieldBox: half-lengths 100 50 50 mm"), std::string::npos) << printed.str();
  G4Material* wet = store->GetVolume("BallVol")->GetMaterial();
  EXPECT_EQ(wet->GetNumberOfElements(), 4u) << "water's H and O, the glass's Si and its own oxygen element";

  // The shield's frame is turned 30 degrees about z: a point 80 mm along
  // the turned x axis from its centre is inside it, the same distance along
  // the world's y is not.
  G4Navigator nav;
  nav.SetWorldVolume(world);
  const G4ThreeVector centre(-200, 0, 0), turnedX(std::cos(30 * deg), -std::sin(30 * deg), 0);
  EXPECT_EQ(nav.LocateGlobalPointAndSetup(centre + 80 * turnedX)->GetName(), "shield");
  EXPECT_EQ(nav.LocateGlobalPointAndSetup(centre + G4ThreeVector(0, 80, 0))->GetName(), "World_PV");
  EXPECT_EQ(nav.LocateGlobalPointAndSetup(centre)->GetName(), "rodPlacement");
  EXPECT_EQ(nav.LocateGlobalPointAndSetup({0, 300, 25})->GetName(), "WedgeVol_PV");
}

TEST_F(GdmlTest, AuxiliaryListsNest) {
  G4GDMLParser parser;
  parser.Read(kFixture, false);
  G4LogicalVolumeStore* store = G4LogicalVolumeStore::GetInstance();
  const G4GDMLAuxListType shield = parser.GetVolumeAuxiliaryInformation(store->GetVolume("Shield"));
  ASSERT_EQ(shield.size(), 1u);
  EXPECT_EQ(shield[0].type, "SensDet");
  EXPECT_EQ(shield[0].value, "ShieldSD");
  EXPECT_EQ(shield[0].auxList, nullptr);
  const G4GDMLAuxListType ball = parser.GetVolumeAuxiliaryInformation(store->GetVolume("BallVol"));
  ASSERT_EQ(ball.size(), 1u);
  EXPECT_EQ(ball[0].unit, "mm");
  ASSERT_NE(ball[0].auxList, nullptr);
  const auto& thickness = (*ball[0].auxList)[0];
  EXPECT_EQ(thickness.type, "Thickness");
  ASSERT_NE(thickness.auxList, nullptr);
  EXPECT_EQ((*thickness.auxList)[0].type, "Layer");
  EXPECT_TRUE(parser.GetVolumeAuxiliaryInformation(store->GetVolume("World")).empty());
  const G4GDMLAuxListType* global = parser.GetAuxList();
  ASSERT_EQ(global->size(), 1u);
  EXPECT_EQ((*global)[0].value, "charging");
  ASSERT_NE((*global)[0].auxList, nullptr);
  EXPECT_EQ((*(*global)[0].auxList)[0].value, "coupled");
  EXPECT_DOUBLE_EQ(parser.GetConstant("HALF"), 500);
}

TEST_F(GdmlTest, BrokenFilesNameFileAndLine) {
  const std::string golden = ReadFile(kFixture);
  struct Case {
    const char* what;
    std::string from, to;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"malformed", "<trd name=\"Wedge\" x1=\"40\" x2=\"20\" y1=\"40\" y2=\"20\" z=\"60\"/>",
       "<trd name=\"Wedge\" x1=\"40\"", 33, "malformed XML"},
      {"unknown tag", "<constant name=\"HALF\" value=\"500\"/>", "<constant name=\"HALF\" value=\"500\"/><scale name=\"s\"/>",
       4, "<scale>"},
      {"unknown solid", "<sphere name=\"Ball\"", "<cone name=\"Ball\"", 31, "solid <cone> is not supported"},
      {"undefined reference", "<solidref ref=\"Rod\"/>", "<solidref ref=\"Rood\"/>", 36, "undefined reference to solid 'Rood'"},
      {"undefined expression name", "x=\"2*HALF\"", "x=\"2*HALFF\"", 28, "undefined name 'HALFF'"},
      {"missing world", "<world ref=\"World\"/>", "", 66, "has no <world>"},
      {"no setup", "<setup name=\"Default\" version=\"1.0\">\n    <world ref=\"World\"/>\n  </setup>", "", 2,
       "no <setup>"},
      {"parentheses nested without end", "lunit=\"mm\"",
       "lunit=\"" + std::string(20000, '(') + "1" + std::string(20000, ')') + "\"", 28, "nested deeper than"},
      {"a power beyond the numbers", "x=\"2*HALF\"", "x=\"pow(10,400)\"", 28, "beyond the range"},
      {"a literal beyond the numbers", "x=\"2*HALF\"", "x=\"1e999\"", 28, "beyond the range"},
      {"an infinite unit", "unit=\"g/cm3\"", "unit=\"1/0\"", 18, "beyond the range"},
      {"an infinity compared away", "x=\"2*HALF\"", "x=\"((1/0)>1)*1000\"", 28, "beyond the range"},
      {"a quantity beyond the numbers", "value=\"2\" unit=\"mm\"", "value=\"1e300\" unit=\"1e300\"", 5,
       "beyond the range"},
      {"a length beyond the numbers", "x=\"2*HALF\" y=\"2*HALF\" z=\"2*HALF\" lunit=\"mm\"",
       "x=\"1e300\" y=\"1\" z=\"1\" lunit=\"1e300\"", 28, "<box> has a value beyond the range of numbers"},
      {"a position beyond the numbers", "x=\"-200\" y=\"0\" z=\"0\" unit=\"mm\"", "x=\"1e300\" y=\"0\" z=\"0\" unit=\"1e300\"",
       6, "<position> has a value beyond the range of numbers"},
      {"a solid the toolkit refuses", "x=\"2*HALF\"", "x=\"-HALF\"", 28, "the toolkit refuses solid <box> 'WorldBox'"},
      {"an external entity", kHead, WithDoctype("<!ENTITY x SYSTEM \"file:///etc/passwd\">", "&x;"), 3,
       "external entity \"file:///etc/passwd\" is refused"},
      {"entities that expand without end", kHead, WithDoctype("<!ENTITY e0 \"0123456789\"><!ENTITY e1 \"&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;\"><!ENTITY e2 \"&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;\"><!ENTITY e3 \"&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;\"><!ENTITY e4 \"&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;&e3;\"><!ENTITY e5 \"&e4;&e4;&e4;&e4;&e4;&e4;&e4;&e4;&e4;&e4;\"><!ENTITY e6 \"&e5;&e5;&e5;&e5;&e5;&e5;&e5;&e5;&e5;&e5;\"><!ENTITY e7 \"&e6;&e6;&e6;&e6;&e6;&e6;&e6;&e6;&e6;&e6;\"><!ENTITY e8 \"&e7;&e7;&e7;&e7;&e7;&e7;&e7;&e7;&e7;&e7;\"><!ENTITY e9 \"&e8;&e8;&e8;&e8;&e8;&e8;&e8;&e8;&e8;&e8;\"><!ENTITY e10 \"&e9;&e9;&e9;&e9;&e9;&e9;&e9;&e9;&e9;&e9;\"><!ENTITY e11 \"&e10;&e10;&e10;&e10;&e10;&e10;&e10;&e10;&e10;&e10;\">", "&e11;"), 3, "entity"},
  };
  g4test::ThrowingHandler throwing;
  for (const auto& c : cases) {
    std::string text = golden;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    const std::string path = std::string("broken-") + std::to_string(&c - cases) + ".gdml";
    std::ofstream(path) << text;
    const std::size_t volumesBefore = G4LogicalVolumeStore::GetInstance()->size();
    G4GDMLParser parser;
    try {
      parser.Read(path, false);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(path + ":" + std::to_string(c.line) + ":"), std::string::npos) << c.what << ": " << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
    }
    EXPECT_EQ(G4LogicalVolumeStore::GetInstance()->size(), volumesBefore) << c.what << ": half-built geometry left";
    std::remove(path.c_str());
  }
}

// A file the case names that is no regular file is refused before a read, and
// an external document type is never read: both files here would block.
TEST_F(GdmlTest, SpecialFilesAndExternalDocumentTypesAreNeverRead) {
  ::unlink("gdml-pipe");
  ASSERT_EQ(::mkfifo("gdml-pipe", 0600), 0);
  g4test::ThrowingHandler throwing;
  for (const char* path : {"gdml-pipe", "/dev/zero", "/dev/null", "."}) {
    G4GDMLParser parser;
    try {
      parser.Read(path, false);
      ADD_FAILURE() << path << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(path) + ":0: the file "), std::string::npos) << e.what();
    }
  }
  std::string text = ReadFile(kFixture);
  text.insert(text.find('\n'), "<!DOCTYPE gdml SYSTEM \"gdml-pipe\">");
  std::ofstream("external-dtd.gdml") << text;
  G4GDMLParser parser;
  try {
    parser.Read("external-dtd.gdml", false);
    EXPECT_NE(parser.GetWorldVolume(), nullptr);
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("external entity"), std::string::npos) << e.what();
  }
  std::remove("external-dtd.gdml");
  ::unlink("gdml-pipe");
}

}  // namespace
