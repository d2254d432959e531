// Every reader of a file a case names, given each kind of name that is no
// regular file: a FIFO without a writer (a blocking open or read would hang
// the test), a directory, and links to /dev/zero (endless input) and
// /dev/null (a device that reads as empty). Each stops with a message that
// names the file; none blocks, none reads the name as an absent or empty file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "G4GDMLParser.hh"
#include "circuit/NetlistCheck.h"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/ChassisNetwork.h"
#include "surface/SurfacePotentials.h"
#include "transport/ExtractFiles.h"
#include "transport/MacroCheck.h"
#include "transport/PlumeParse.h"
#include "transport/TransportExceptionHandler.h"

namespace {

namespace fs = std::filesystem;

// Makes `name` the special file of `kind` in the working directory.
void MakeSpecial(const std::string& kind, const std::string& name) {
  if (kind == "fifo") ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  else if (kind == "directory") fs::create_directory(name);
  else fs::create_symlink(kind, name);  // a device
}

// The problem a reader reports for `name`; empty when it took the file.
using Reader = std::function<std::string(const std::string& name)>;

std::string Captured(const std::function<std::string()>& read) {
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  std::string problem;
  try {
    problem = read();
  } catch (const std::exception& e) {
    problem = e.what();
  }
  kGCout = saved;
  return problem;
}

const std::vector<std::pair<std::string, Reader>>& Readers() {
  static const std::vector<std::pair<std::string, Reader>> kReaders = {
      {"elements_chassis.dat",
       [](const std::string&) {
         return Captured([] {
           std::unordered_map<int, int> of;
           int n = 0;
           std::vector<int> ordinals;
           return tarrow::ChassisCheck(of, n, ordinals).message();
         });
       }},
      {"chassis_defined.dat",
       [](const std::string&) {
         return Captured([] {
           std::vector<std::vector<double>> r;
           std::vector<double> bias;
           return tarrow::ReadChassisDefined(1, r, bias).message();
         });
       }},
      {"environments.dat", [](const std::string&) { return Captured([] { return tarrow::SurfaceUtilities().ReadEnvs().message(); }); }},
      {"xyar9139.dat",
       [](const std::string& name) {
         std::vector<double> scales;
         std::string failure;
         tarrow::transport::ReadSectionScales(name, scales, failure);
         return failure;
       }},
      {"xyar9138.dat",
       [](const std::string& name) {
         const tarrow::FileOpen opened = tarrow::transport::ReadGeometryFile(name);
         return opened == tarrow::FileOpen::kRead ? std::string() : tarrow::transport::OpenProblem(name, opened);
       }},
      {"plume.xml",
       [](const std::string& name) {
         std::ostringstream log;
         return PlumeParse(name, log).failure;
       }},
      {"geo_tarrow_int.in",
       [](const std::string&) {
         std::ofstream("case.mac") << "/control/execute geo_tarrow_int.in\n";
         const auto f = CheckMacro("case.mac", [](const std::string&) { return true; });
         return f ? Describe(*f) : std::string();
       }},
      {"models.inc",
       [](const std::string&) {
         const tarrow::Refusal r = tarrow::CheckNetlist("net.cir", {"rc", ".include models.inc"}, true);
         return r ? r.Text() : std::string();
       }},
      {"G4_model.gdml",
       [](const std::string& name) {
         // As in the program: the toolkit aborts on a fatal error without a handler.
         TransportExceptionHandler handler(nullptr);
         try {
           G4GDMLParser().Read(name, false);
         } catch (const std::runtime_error& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
  };
  return kReaders;
}

TEST(SpecialFiles, EveryReaderRefusesANameThatIsNoRegularFile) {
  for (const std::string kind : {"fifo", "directory", "/dev/zero", "/dev/null"})
    for (const auto& [name, read] : Readers()) {
      coretest::ScratchDir dir;
      MakeSpecial(kind, name);
      const std::string problem = read(name);
      EXPECT_NE(problem.find(name), std::string::npos) << name << " as " << kind << ": \"" << problem << "\"";
      const bool says = problem.find("is a directory") != std::string::npos ||
                        problem.find("not a regular file") != std::string::npos;
      EXPECT_TRUE(says) << name << " as " << kind << ": \"" << problem << "\"";
    }
}

}  // namespace
