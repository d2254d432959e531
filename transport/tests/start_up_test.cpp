// The transport start-up on broken and unusual cases: refusals that come
// before anything is built, the case macros checked before they run (each
// on a start-up of its own, the geometry cleared in between), a master-macro
// command that fails at its run, and the physics names of the geometry
// macro reaching the physics list before its processes are built.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "G4LogicalVolumeStore.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4RunManager.hh"
#include "G4SolidStore.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/G4Control.h"
#include "transport/PhysicsList.h"
#include "transport/tests/TransportMeshes.h"

namespace {

const std::string kGeometry = transporttest::BoxGdml("B1_Slab", 40, {10, 10, 4}, {0, 0, 2});

const char* const kSource = "/gps/particle e-\n/gps/energy 1 MeV\n/gps/pos/centre 0 0 -5 mm\n/gps/direction 0 0 1\n";

// One start-up in a scratch case directory holding a slab, a geometry
// macro and a one-run master macro, after `edit` changed them.
class StartUp {
 public:
  explicit StartUp(const std::function<void(const coretest::ScratchDir&, tarrow::G4Control&)>& edit) {
    kMyRank = 0;
    kWorldSize = 1;
    kMPIControl = 0;
    dir_.Write("G4_model.gdml", kGeometry);
    dir_.Write("geo_tarrow_int.in", kSource);
    dir_.Write("mast_tarrow_int.in", "/run/beamOn 2\n \n \n");
    const transporttest::MeshCase mesh = transporttest::LayerMesh({0.0, 4e-3}, 5e-3);
    mapped_ = transporttest::MapCase(mesh);
    Extract& x = *mapped_.extract;
    transporttest::OneSourceRuns(x, 2, 1);
    tarrow::TransportStepView& v = control.view;
    v.results = &results;
    v.extract = &x;
    v.tree = mapped_.tree.get();
    v.currentDt = &dt_;
    v.nodeCount = mesh.nodes.size();
    v.runOptions = [this] {
      VoskRunOptions o;
      o.deterministic = true;
      o.backgroundField = false;
      o.currentDt = &dt_;
      return o;
    };
    edit(dir_, control);
    control.G4First();
    control.G4InitialCall();
  }
  ~StartUp() {
    control.DeleteRunManager();
    // A later start-up reads the geometry afresh.
    G4PhysicalVolumeStore::Clean();
    G4LogicalVolumeStore::Clean();
    G4SolidStore::Clean();
  }
  const std::string& Failure() const { return mapped_.extract->status.message(); }
  std::string Log() const { return log_.str(); }

  TransportRecord results;
  tarrow::G4Control control;

 private:
  coretest::CapturedLog log_;
  coretest::ScratchDir dir_;
  transporttest::Mapped mapped_;
  double dt_ = 1.0;
};

TEST(StartUp, BrokenCasesStopBeforeAnythingIsBuilt) {
  using Dir = const coretest::ScratchDir&;
  using Control = tarrow::G4Control&;
  struct Case {
    const char* what;
    std::function<void(Dir, Control)> edit;
    std::string failure;
  };
  const Case cases[] = {
      {"no geometry", [](Dir, Control) { std::remove("G4_model.gdml"); }, "G4_model.gdml cannot be read"},
      {"a word in an option file", [](Dir d, Control) { d.Write("energy_verbosity.in", "1\nx\n"); },
       "Error in energy_verbosity.in, line 2: a whole number is needed"},
      {"a switch that is not 0 or 1", [](Dir d, Control) { d.Write("navigator_verbosity.in", "2\n"); },
       "Error in navigator_verbosity.in, line 1: the switch must be 0 or 1"},
      {"no master macro", [](Dir, Control) { std::remove("mast_tarrow_int.in"); },
       "unable to open mast_tarrow_int.in: the transport has no runs"},
      {"scorers with a second spectrum section",
       [](Dir d, Control c) {
         d.Write("geo_tarrow_int.in", std::string(kSource) + "#new spectrum section\n/gps/source/add 1\n");
         c.dosePerBody = true;
       },
       "Error in geo_tarrow_int.in, line 5: scoring volumes (per-body scorers or \"/score/create\") take one "
       "spectrum section only; this line opens a second"},
  };
  for (const Case& c : cases) {
    StartUp s(c.edit);
    EXPECT_EQ(s.Failure(), c.failure) << c.what;
    EXPECT_EQ(s.control.runManager, nullptr) << c.what;
  }
  // A geometry without its world volume is named by the reader, through the
  // transport's handler (without one the toolkit would abort the process).
  StartUp noWorld([](Dir d, Control) {
    std::string text = kGeometry;
    text.replace(text.find("<world ref=\"World\"/>"), 20, "<world ref=\"Nowhere\"/>");
    d.Write("G4_model.gdml", text);
  });
  EXPECT_EQ(noWorld.Failure().rfind("G4_model.gdml: the geometry cannot be read: The transport toolkit stopped: ", 0), 0u)
      << noWorld.Failure();
  EXPECT_NE(noWorld.Failure().find("Nowhere"), std::string::npos) << noWorld.Failure();
  EXPECT_EQ(noWorld.control.runManager, nullptr);
}

TEST(StartUp, CaseMacrosAreCheckedBeforeTheyRun) {
  using Dir = const coretest::ScratchDir&;
  using Control = tarrow::G4Control&;
  {
    StartUp s([](Dir d, Control) {
      d.Write("geo_tarrow_int.in", std::string("/gps/particle e-\n# fine\n/control/shell rm -rf x\n"));
    });
    EXPECT_EQ(s.Failure(), "geo_tarrow_int.in:3: shell commands are not run from case macros (/control/shell)");
    EXPECT_EQ(s.Log().find("Running standard simulation"), std::string::npos) << "nothing of the macro ran";
  }
  {
    StartUp s([](Dir d, Control) { d.Write("mast_tarrow_int.in", "/gps/energy 2 MeV\n/gps/bogus 1\n/run/beamOn 1\n"); });
    EXPECT_EQ(s.Failure(), "mast_tarrow_int.in:2: no such command (/gps/bogus)");
  }
  {
    // A bare cut line: a warning naming the line, and the cut is 0.
    StartUp s([](Dir d, Control) { d.Write("geo_tarrow_int.in", std::string(kSource) + "G4Cut\n"); });
    EXPECT_EQ(s.Failure(), "geo_tarrow_int.in:5: no such command (G4Cut)");
    EXPECT_EQ(kG4Cut, 0.0);
    EXPECT_TRUE(s.Log().find("Error in geo_tarrow_int.in, line 5: warning: the production cut reads as 0") !=
                std::string::npos);
    kG4Cut = 0.0001;
  }
}

TEST(StartUp, PhysicsNamesOfTheGeometryMacroReachTheListBeforeItsProcesses) {
  StartUp s([](const coretest::ScratchDir& d, tarrow::G4Control&) {
    d.Write("geo_tarrow_int.in", std::string("/testem/phys/addPhysics emstandard_opt4\n") + kSource);
  });
  ASSERT_EQ(s.Failure(), "");
  const auto* list = dynamic_cast<const PhysicsList*>(s.control.runManager->GetUserPhysicsList());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->EmName(), "emstandard_opt4");
  // A command of the master macro that fails stops the step on its code.
  s.control.runCommands = {"/gps/energy abc", "/run/beamOn 1"};
  s.control.G4NextRun();
  EXPECT_NE(s.Failure().find("mast_tarrow_int.in: the command \"/gps/energy abc\" failed with code"),
            std::string::npos)
      << s.Failure();
}

}  // namespace
