// Opening the engine library and binding its entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>
#include <stdexcept>

#include "circuit/CircuitAll.h"
#include "circuit/DynamicLibrary.h"
#include "circuit/tests/CaseDirectory.h"

namespace {

using tarrow::DynamicLibrary;
using tarrow::Loader;

// A loader that records what is opened and fails unless told which name opens.
struct FakeLoader {
  static inline std::vector<std::string> opened;
  static inline std::string opens;
  static inline const char* error = nullptr;
  static inline int closes = 0;
  static Loader Make() {
    return {[](const char* file, int) -> void* {
              opened.emplace_back(file);
              error = "cannot open shared object file";
              return opens == file ? &opens : nullptr;
            },
            [](void*, const char*) -> void* { return nullptr; },
            [] {
              const char* e = error;
              error = nullptr;
              return const_cast<char*>(e);
            },
            [](void*) {
              ++closes;
              return 0;
            }};
  }
  static void Reset(const std::string& opensAs = "") {
    opened.clear();
    opens = opensAs;
    error = nullptr;
    closes = 0;
  }
};

TEST(DynamicLibrary, AFailedPathIsRetriedWithItsLastComponentAlone) {
  const struct {
    const wchar_t* path;
    std::vector<std::string> tried;
  } cases[] = {
      {L"/opt/engine/libngspice.so.0", {"/opt/engine/libngspice.so.0", "libngspice.so.0"}},
      {L"C:\\engine\\ngspice.dll", {"C:\\engine\\ngspice.dll", "ngspice.dll"}},
      {L"a/b\\c.so", {"a/b\\c.so", "c.so"}},
      {L"libngspice.so.0", {"libngspice.so.0", "libngspice.so.0"}},
      // An empty name would open the program itself.
      {L"/opt/engine/", {"/opt/engine/"}},
      {L"/opt/\x00e9t\x00e9/libngspice.so.0", {"/opt/\xc3\xa9t\xc3\xa9/libngspice.so.0", "libngspice.so.0"}},
  };
  for (const auto& c : cases) {
    FakeLoader::Reset();
    DynamicLibrary library(FakeLoader::Make());
    library.LoadInitial(c.path);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(FakeLoader::opened, c.tried) << c.tried.front();
    EXPECT_EQ(library.loadError(), "cannot open shared object file");
  }
  FakeLoader::Reset("libngspice.so.0");
  {
    DynamicLibrary library(FakeLoader::Make());
    library.LoadInitial(L"/nowhere/libngspice.so.0");
    EXPECT_TRUE(library.isLoaded());
  }
  EXPECT_EQ(FakeLoader::closes, 1) << "the destructor closes what is open";
}

TEST(DynamicLibrary, AMissingEntryPointIsNamedWithTheLoadersTextWhenItHasOne) {
  FakeLoader::Reset("engine.so");
  DynamicLibrary library(FakeLoader::Make());
  const auto message = [&](const char* loaderText) {
    try {
      FakeLoader::error = loaderText;
      library.getFunction("ngSpice_Circ");
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(nullptr), "Library not loaded.");
  library.LoadInitial(L"engine.so");
  ASSERT_TRUE(library.isLoaded());
  // The loader's text from before the look-up is not this look-up's.
  EXPECT_EQ(message("stale text"), "Failed to load function: ngSpice_Circ");
}

TEST(DynamicLibrary, TheRealLoaderNamesTheSymbolALibraryLacks) {
  DynamicLibrary library;
  library.LoadInitial(L"/nowhere/" TD_PARTIAL_ENGINE_NAME);
  EXPECT_FALSE(library.isLoaded()) << "not on the loader's search path";
  library.LoadInitial(L"" TD_PARTIAL_ENGINE_PATH);
  ASSERT_TRUE(library.isLoaded()) << library.loadError();
  EXPECT_NE(library.getFunction("ngSpice_Circ"), nullptr);
  try {
    library.getFunction("ngSpice_SetBkpt");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("Failed to load function: ngSpice_SetBkpt Error: ", 0), 0u) << m;
    EXPECT_NE(m.find("undefined symbol: ngSpice_SetBkpt"), std::string::npos) << m;
  }
}

// The set-up reports an engine it cannot use, between rules, and sends it nothing.
TEST(CircuitBinding, AnEngineLibraryThatDoesNotOpenOrLacksAnEntryPointFailsTheSetUp) {
  circuittest::CaseDirectory dir("binding");
  // Held open, so that its counts outlive the circuit object's use of it.
  void* partial = dlopen(TD_PARTIAL_ENGINE_PATH, RTLD_LAZY);
  ASSERT_NE(partial, nullptr);
  const struct {
    const char* library;
    const char* detail;
  } cases[] = {
      {"libno-such-engine.so.0", "the engine library did not open (tried \"libno-such-engine.so.0\", "
                                 "\"libno-such-engine.so.0\"): libno-such-engine.so.0: cannot open shared object file"},
      {TD_PARTIAL_ENGINE_PATH, "is not the engine: Failed to load function: ngSpice_CurPlot Error: "},
  };
  for (const auto& c : cases) {
    std::ostringstream logged;
    std::ostream* log = &logged;
    tarrow::CircuitAll circuit;
    circuit.log = &log;
    circuit.circuitDefinitions = {{"net.cir", "v1", "out", "Null", "Null", "Null", "Null"}};
    circuit.CircuitFirst({1e-6, {"durava.call line 3 (\"Boundary 2 = net.cir v1 out\")"}, c.library});
    EXPECT_FALSE(circuit.circuitOk) << c.library;
    EXPECT_NE(logged.str().find("*************************************\nError Opening NGSpice.dll: 885306I\n"),
              std::string::npos)
        << logged.str();
    EXPECT_NE(logged.str().find(c.detail), std::string::npos) << logged.str();
    EXPECT_TRUE(circuit.cleanedUp);
  }
  EXPECT_EQ(*static_cast<int*>(dlsym(partial, "partialInitCalls")), 0) << "an incomplete engine is not initialised";
  EXPECT_EQ(*static_cast<int*>(dlsym(partial, "partialCommands")), 0) << "nor sent any command";
  dlclose(partial);
}

TEST(CircuitBinding, ACaseWithoutTimeIntervalsGivesTheEngineNoStep) {
  circuittest::CaseDirectory dir("no_step");
  std::ostringstream logged;
  std::ostream* log = &logged;
  tarrow::CircuitAll circuit;
  circuit.log = &log;
  circuit.CircuitFirst({0.0, {"durava.call line 3 (\"Boundary 2 = net.cir v1 out\")"}, "libngspice.so.0"});
  EXPECT_FALSE(circuit.circuitOk);
  EXPECT_NE(logged.str().find("durava.call line 3 (\"Boundary 2 = net.cir v1 out\"): the circuit engine takes its "
                              "time step from the case's first time interval"),
            std::string::npos)
      << logged.str();
  EXPECT_FALSE(circuit.library.isLoaded());
}

}  // namespace
