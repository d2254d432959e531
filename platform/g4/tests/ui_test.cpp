// UI commands, messengers and macros: return codes, parameter checks, unit
// conversion, aliases and loops.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "G4GenericMessenger.hh"
#include "G4StateManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4ThreeVector.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIdirectory.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4VExceptionHandler.hh"

namespace {

// A boundary-box-like target bound through the generic messenger.
struct Bound {
  G4ThreeVector min;
  G4String type;
  int planes = 0;
  void SetMin(G4ThreeVector v) { min = v; }
  void SetType(G4String t) { type = t; }
  // Sets bits 0 and 1, so planes goes from 0 to 3 on the first call and stays 3 on later ones.
  void SetX() { planes |= 3; }
};

// A messenger with a length command and a string command, recording values.
class Recorder : public G4UImessenger {
 public:
  Recorder() {
    dir = std::make_unique<G4UIdirectory>("/testem/");
    stepMax = std::make_unique<G4UIcmdWithADoubleAndUnit>("/testem/stepMax", this);
    // Both flags are false: the value may not be left out, and no current value stands in for it.
    // The range expression below refers to the parameter by this name, so the two must change
    // together.
    stepMax->SetParameterName("mxStep", false, false);
    // The comparison is strict, so 0 mm is refused just like -1 mm.
    stepMax->GetParameter(0)->SetParameterRange("mxStep>0.");
    stepMax->SetUnitCategory("Length");
    name = std::make_unique<G4UIcmdWithAString>("/testem/name", this);
    name->SetParameterName("PList", false, false);
    idleOnly = std::make_unique<G4UIcmdWithAString>("/testem/idleOnly", this);
    idleOnly->SetParameterName("v", false);
    // The fixture sets the PreInit state, so this command is refused for its state even when its
    // argument is good.
    idleOnly->AvailableForStates(G4State_Idle);
    counts = std::make_unique<G4UIcommand>("/testem/count", this);
    // The command takes ownership of parameters added to it and deletes them, hence the bare new.
    // The last argument says whether the parameter may be omitted.
    counts->SetParameter(new G4UIparameter("n", 'i', false));
    counts->SetParameter(new G4UIparameter("flag", 'b', true));
    // Index 1 is the flag. With this default, "/testem/count 3" arrives in SetNewValue as "3
    // true".
    counts->GetParameter(1)->SetDefaultValue("true");
  }
  // Runs only for commands that passed their checks, so a refused one leaves both vectors as they
  // were. Commands are told apart by pointer; all but stepMax are logged as name=value, in order
  // of arrival.
  void SetNewValue(G4UIcommand* c, G4String v) override {
    if (c == stepMax.get()) lengths.push_back(G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(v));
    else values.push_back(c->GetCommandName() + "=" + v);
  }
  std::unique_ptr<G4UIdirectory> dir;
  std::unique_ptr<G4UIcmdWithADoubleAndUnit> stepMax;
  std::unique_ptr<G4UIcmdWithAString> name, idleOnly;
  std::unique_ptr<G4UIcommand> counts;
  std::vector<double> lengths;
  std::vector<std::string> values;
};

std::string WriteMacro(const std::string& name, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a macro command can open it. An existing file of that name is overwritten.
  std::ofstream(name) << text;
  return name;
}

// GoogleTest builds a new fixture for each test, so bound and rec start empty and the commands are
// registered again, while the UI and state managers are shared by the whole process.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    G4StateManager::GetStateManager()->SetNewState(G4State_PreInit);
    messenger = std::make_unique<G4GenericMessenger>(&bound, "/voskbound/", "Configuration for boundaries");
    messenger->DeclareMethod("setMin", &Bound::SetMin, "Set minimum coordinates of boundary volume.")
        .SetParameterName("min", false, false);
    messenger->DeclareMethod("setType", &Bound::SetType, "Set type of boundary process.")
        .SetDefaultValue("reflecting")
        .SetCandidates("reflecting periodic");
    messenger->DeclareMethod("setX", &Bound::SetX, "Apply boundary to both x planes.");
  }
  G4UImanager* ui = G4UImanager::GetUIpointer();
  Bound bound;
  // Holds the address of bound. Being declared after it, the messenger is destroyed first and
  // never outlives its target.
  std::unique_ptr<G4GenericMessenger> messenger;
  Recorder rec;
};

TEST_F(UiTest, ReturnCodesOfEachRefusal) {
  struct Case {
    const char* command;
    int code;
  };
  // Refusals tied to one parameter add its index to the base code: in "stepMax 2 MeV" the unit is
  // parameter 1, giving fParameterOutOfCandidates + 1. The value 1e400 overflows a double, and
  // looping from 0 to 1 in steps of 1e-300 would take about 1e300 passes.
  const Case cases[] = {
      {"/testem/name emlivermore", fCommandSucceeded},
      {"/testem/nothing 1", fCommandNotFound},
      {"/testem/idleOnly x", fIllegalApplicationState},
      {"/testem/stepMax -1 mm", fParameterOutOfRange + 0},
      {"/testem/stepMax 0 mm", fParameterOutOfRange + 0},
      {"/testem/stepMax abc mm", fParameterUnreadable + 0},
      {"/testem/stepMax 1e400 mm", fParameterUnreadable + 0},
      {"/testem/stepMax nan mm", fParameterUnreadable + 0},
      {"/voskbound/setMin 1 2 1e400", fParameterUnreadable},
      {"/control/loop ui_test_none.mac i 0 1 1e-300", fParameterOutOfRange},
      {"/control/loop ui_test_none.mac i 0 1e9 1", fParameterOutOfRange},
      {"/control/execute /dev/zero", fParameterUnreadable},
      {"/control/execute .", fParameterUnreadable},
      {"/testem/stepMax 2", fParameterUnreadable + 1},
      {"/testem/stepMax 2 MeV", fParameterOutOfCandidates + 1},
      {"/testem/count 3 maybe", fParameterUnreadable + 1},
      {"/testem/count 3", fCommandSucceeded},
      {"/testem/name", fParameterUnreadable + 0},
      {"/voskbound/setType sideways", fParameterOutOfCandidates + 0},
      {"/voskbound/setMin 1 2", fParameterUnreadable},
      {"/testem/name {undefinedAlias}", fAliasNotFound},
      {"/control/verbose 3", fParameterOutOfRange + 0},
      {"/control/execute no-such-macro.mac", fParameterUnreadable},
      {"/control/shell ls", fCommandNotFound},
      {"/control/getEnv HOME", fCommandNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(ui->ApplyCommand(c.command), c.code) << c.command;
  EXPECT_EQ(bound.type, "") << "a refused candidate must not reach the method";
  // Only the two accepted commands are recorded, in table order; a new accepted row for these
  // commands must be added here too.
  EXPECT_EQ(rec.values, (std::vector<std::string>{"name=emlivermore", "count=3 true"}));
}

TEST_F(UiTest, GenericMessengerReachesBoundMethods) {
  EXPECT_EQ(ui->ApplyCommand("/voskbound/setMin 1 2 3"), fCommandSucceeded);
  EXPECT_EQ(bound.min, G4ThreeVector(1, 2, 3));
  EXPECT_EQ(ui->ApplyCommand("/voskbound/setType periodic"), fCommandSucceeded);
  EXPECT_EQ(bound.type, "periodic");
  EXPECT_EQ(ui->ApplyCommand("/voskbound/setX"), fCommandSucceeded);
  EXPECT_EQ(bound.planes, 3);
  messenger.reset();
  EXPECT_EQ(ui->ApplyCommand("/voskbound/setX"), fCommandNotFound) << "deleting the messenger removes its commands";
}

TEST_F(UiTest, UnitsConvertToInternalUnits) {
  const struct {
    const char* command;
    double mm;
  } cases[] = {{"/testem/stepMax 2 um", 0.002}, {"/testem/stepMax 1.5 cm", 15.0}, {"/testem/stepMax 3 km", 3e6}};
  for (const auto& c : cases) {
    // Stops the test on a refusal, because back() on an empty vector is undefined.
    ASSERT_EQ(ui->ApplyCommand(c.command), fCommandSucceeded) << c.command;
    EXPECT_DOUBLE_EQ(rec.lengths.back(), c.mm) << c.command;
  }
}

TEST_F(UiTest, MacroSkipsCommentsSolvesAliasesAndLoops) {
  // The loop replaces {pointID} on every pass. Its end value is included, so 2 4 1 gives 2, 3 and
  // 4.
  WriteMacro("ui_test_body.mac", "# a comment\n/testem/name point{pointID}\n\n");
  const std::string main = WriteMacro("ui_test_main.mac",
                                      "#pointcloud 3\n"
                                      "   # indented comment\n"
                                      "/control/alias tag alpha\n"
                                      "/testem/name {tag}\n"
                                      "/control/loop ui_test_body.mac pointID 2 4 1\n");
  EXPECT_EQ(ui->ApplyCommand("/control/execute " + main), fCommandSucceeded);
  EXPECT_EQ(rec.values, (std::vector<std::string>{"name=alpha", "name=point2", "name=point3", "name=point4"}));
  std::remove("ui_test_body.mac");
  std::remove(main.c_str());
}

TEST_F(UiTest, FailingLineInterruptsTheMacro) {
  WriteMacro("ui_test_inner.mac", "/testem/name first\n/testem/stepMax 2 MeV\n/testem/name never\n");
  const std::string outer = WriteMacro("ui_test_outer.mac", "/control/execute ui_test_inner.mac\n/testem/name after\n");
  // The inner macro's code comes back unchanged through the outer execute, so neither "never" nor
  // "after" is recorded.
  EXPECT_EQ(ui->ApplyCommand("/control/execute " + outer), fParameterOutOfCandidates + 1);
  EXPECT_EQ(rec.values, (std::vector<std::string>{"name=first"}));
  std::remove("ui_test_inner.mac");
  std::remove(outer.c_str());
}

// As in the toolkit: without a handler a warning passes and everything
// else ends the program; a handler decides, and its request to abort does.
TEST(Exceptions, SeveritiesAndHandler) {
  ASSERT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), nullptr);
  G4Exception("UiTest", "T000", JustWarning, "only a warning");
  // Each death test runs its statement in a child process, so the parent survives to try the next
  // severity. The pattern spans lines because the report comes before the abort message.
  for (const G4ExceptionSeverity severity : {FatalException, FatalErrorInArgument, RunMustBeAborted, EventMustBeAborted})
    EXPECT_DEATH(G4Exception("UiTest", "T001", severity, "a test report"), "a test report(.|\n)*Aborting execution")
        << severity;
  struct Handler : G4VExceptionHandler {
    bool abort = false;
    int seen = 0;
    G4bool Notify(const char*, const char*, G4ExceptionSeverity, const char*) override {
      ++seen;
      return abort;
    }
  };
  Handler h;  // installs itself
  G4Exception("UiTest", "T002", FatalException, "handled");
  EXPECT_EQ(h.seen, 1);
  h.abort = true;
  // Even a mere warning ends the program once Notify returns true. The call happens in the child,
  // so the parent's seen stays 1.
  EXPECT_DEATH(G4Exception("UiTest", "T003", JustWarning, "abort asked"), "Aborting execution");
  G4StateManager::GetStateManager()->SetExceptionHandler(nullptr);  // a handler's end leaves it installed
}

TEST(Streams, NoBufferSilencesOnlyTheToolkitStream) {
  // A stream without a buffer goes bad and drops its output; the old buffer is kept to be put back
  // below.
  std::streambuf* old = G4cout.rdbuf(nullptr);
  G4cout << "dropped" << G4endl;
  EXPECT_TRUE(std::cout.good());
  G4cout.rdbuf(old);
  G4cout.clear();
  // Inserting an empty string tests the restored stream without printing anything.
  EXPECT_TRUE((G4cout << "").good());
}

}  // namespace
