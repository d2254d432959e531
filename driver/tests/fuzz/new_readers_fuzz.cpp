// Feeds generated malformed input to the readers of the circuit, transport
// and surface files: netlists with the files they include and the control
// lines, case macros with the macros they run, GDML geometry (with entities),
// the plume description, "environments.dat", "elements_chassis.dat" and
// "chassis_defined.dat". Every input must end in a clean accept or in an
// error that names the file and the line; a crash, a sanitizer report, an
// exception, a hang (a FIFO or device opened) or an allocation sized by an
// unchecked count fails the run.
//
// usage: driver_new_readers_fuzz [--seed N] [--count N]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "G4GDMLParser.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4SolidStore.hh"
#include "G4ios.hh"
#include "circuit/NetlistCheck.h"
#include "core/Globals.h"
#include "core/tests/fuzz/InputMutator.h"
#include "surface/ChassisNetwork.h"
#include "surface/SurfacePotentials.h"
#include "transport/MacroCheck.h"
#include "transport/PlumeParse.h"
#include "transport/TransportExceptionHandler.h"

namespace {

namespace fs = std::filesystem;
using tarrow::fuzz::Mutator;
using tarrow::fuzz::Report;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Side files of every kind an input can name.
void WriteSideFiles() {
  std::ofstream("good.inc") << "R9 a 0 1k\n";
  std::ofstream("good.mac") << "/gps/particle e-\n";
  std::ofstream("t.dat") << "0 1\n1 2\n";
  fs::create_directory("dir.inc");
  ::mkfifo("fifo.inc", 0600);
  ::mkfifo("fifo.mac", 0600);
  ::mkfifo("fifo.dat", 0600);
}

// Tokens of the new readers' own forms besides the shared nasty ones.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> kWords = [] {
    std::vector<std::string> w = tarrow::fuzz::NastyTokens();
    for (const char* x :
         {".include", ".inc", ".lib", ".func", ".control", ".endc", ".end", "external", "V1", "R1", "f(x)", "{f(x)}",
          "{g(x)}", ".func g(x) {f(x)}", "good.inc", "dir.inc", "fifo.inc", "/dev/null", "set", "option", "alter",
          "reltol=NaN", "temp", "1e-300", "/control/loop", "/control/execute", "/control/foreach", "good.mac",
          "fifo.mac", "i", "{i}", "/gps/particle", "fifo.dat", "t.dat", "\x01", "\x7f"})
      w.push_back(x);
    return w;
  }();
  return kWords;
}

std::string Join(Mutator& m, std::size_t most) {
  std::string line;
  const std::size_t n = 1 + m.Below(most);
  for (std::size_t i = 0; i < n; ++i) line += (i ? " " : "") + Words()[m.Below(Words().size())];
  return m.OneIn(4) ? m.Mutate(line) : line;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A refusal names its file and a line of it.
int Netlists(Mutator& m, long count) {
  int failures = 0;
  for (long i = 0; i < count && failures < 5; ++i) {
    std::string text = "rc\nV1 in 0 external\n";
    for (std::size_t k = m.Below(6); k > 0; --k) text += Join(m, 6) + "\n";
    std::ofstream("inc.inc", std::ios::trunc) << Join(m, 5) << "\n" << Join(m, 5) << "\n";
    if (m.OneIn(3)) text += ".include inc.inc\n";
    const std::vector<std::string> lines = SplitLines(text);
    try {
      const tarrow::Refusal r = tarrow::CheckNetlist("net.cir", lines, true);
      if (r && (r.file.empty() || r.line < 1)) {
        Report("a netlist refusal that names no file and line", lines, r.Text());
        ++failures;
      }
      const std::string control = Join(m, 5);
      (void)tarrow::CheckControlLine(control);
      (void)tarrow::CheckAlterTarget(control, lines);
    } catch (const std::exception& e) {
      Report((std::string("the netlist check threw ") + e.what()).c_str(), lines, "");
      ++failures;
    }
  }
  return failures;
}

int Macros(Mutator& m, long count) {
  int failures = 0;
  const CommandExists exists = [](const std::string& c) {
    return c == "/control/execute" || c == "/control/loop" || c == "/control/foreach" || c == "/gps/particle";
  };
  for (long i = 0; i < count && failures < 5; ++i) {
    std::string text;
    for (std::size_t k = 1 + m.Below(4); k > 0; --k) {
      const std::size_t form = m.Below(4);
      if (form == 0) text += "/control/loop " + Join(m, 1) + " i " + Join(m, 1) + " " + Join(m, 1) + " " + Join(m, 1);
      else if (form == 1) text += "/control/execute " + Join(m, 1);
      else text += Join(m, 4);
      text += "\n";
    }
    std::ofstream("case.mac", std::ios::trunc) << text;
    try {
      if (const auto f = CheckMacro("case.mac", exists); f && (f->file.empty() || f->line < 0)) {
        Report("a macro fault that names no file", SplitLines(text), Describe(*f));
        ++failures;
      }
    } catch (const std::exception& e) {
      Report((std::string("the macro check threw ") + e.what()).c_str(), SplitLines(text), "");
      ++failures;
    }
  }
  return failures;
}

// A small world whose values, entities and nesting the mutator damages.
std::string Gdml(Mutator& m) {
  static const char* const kValues[] = {"10", "2*HALF", "pow(10,400)", "1e999", "1/0", "((((1))))", "-HALF",
                                        "&e2;", "sin(", "HALF**HALF", "nan", "0x10", "1e-5x"};
  const auto value = [&] { return std::string(kValues[m.Below(sizeof kValues / sizeof *kValues)]); };
  std::string doctype;
  if (m.OneIn(2)) {
    doctype = "<!DOCTYPE gdml [<!ENTITY e0 \"1\">";
    for (int k = 1; k < 1 + static_cast<int>(m.Below(12)); ++k)
      doctype += "<!ENTITY e" + std::to_string(k) + " \"" + std::string(10, ' ') + "&e" + std::to_string(k - 1) +
                 ";&e" + std::to_string(k - 1) + ";\">";
    if (m.OneIn(3)) doctype += "<!ENTITY x SYSTEM \"" + std::string(m.OneIn(2) ? "fifo.dat" : "/etc/passwd") + "\">";
    doctype += "]>";
  }
  std::string text = "<?xml version=\"1.0\"?>" + doctype + "\n<gdml>\n<define><constant name=\"HALF\" value=\"" +
                     value() + "\"/>" + (m.OneIn(4) ? "&x;" : "") + "</define>\n<materials/>\n<solids>\n<box name=\"B\" x=\"" +
                     value() + "\" y=\"" + value() + "\" z=\"10\" lunit=\"" + (m.OneIn(2) ? "mm" : value()) +
                     "\"/>\n</solids>\n<structure><volume name=\"World\"><materialref ref=\"G4_Galactic\"/>"
                     "<solidref ref=\"B\"/></volume></structure>\n<setup name=\"Default\" version=\"1.0\">"
                     "<world ref=\"World\"/></setup>\n</gdml>\n";
  return m.OneIn(3) ? m.Mutate(text) : text;
}

int GdmlFiles(Mutator& m, long count) {
  int failures = 0;
  // As in the program: the toolkit aborts on a fatal error without a handler.
  TransportExceptionHandler handler(nullptr);
  for (long i = 0; i < count && failures < 5; ++i) {
    const std::string text = Gdml(m);
    std::ofstream("world.gdml", std::ios::trunc) << text;
    try {
      G4GDMLParser parser;
      parser.Read("world.gdml", false);
    } catch (const std::runtime_error& e) {
      if (!Has(e.what(), "world.gdml:")) {
        Report("a GDML error that names no file and line", {text}, e.what());
        ++failures;
      }
    } catch (const std::exception& e) {
      Report((std::string("the GDML reader threw ") + e.what()).c_str(), {text}, "");
      ++failures;
    }
    G4PhysicalVolumeStore::Clean();
    G4LogicalVolumeStore::Clean();
    G4SolidStore::Clean();
  }
  return failures;
}

// The plume description, environments.dat and the chassis files, read from
// the working directory as the run reads them.
int SurfaceAndPlume(Mutator& m, long count) {
  int failures = 0;
  const std::string block = "Electrons\nDensity 1e6\nTemperature 1\nSpecies 1 0 1 1\n";
  for (long i = 0; i < count && failures < 5; ++i) {
    std::string env = "SEY_Form 1\nEnvironments " + Join(m, 1) + " 0 0 0 " + Join(m, 1) + "\n" + block;
    for (std::size_t k = m.Below(3); k > 0; --k) env += m.OneIn(2) ? block : Join(m, 3) + "\n";
    if (m.OneIn(3)) env = m.Mutate(env);
    std::string chassis;
    for (std::size_t k = 1 + m.Below(4); k > 0; --k) chassis += "e " + (m.OneIn(3) ? Join(m, 1) : std::string("1")) + "\n";
    std::string defined = "header\nchassis 1\n" + Join(m, 3) + "\n";
    std::string plume = "<EffectiveBeamIonCurrent>" + Join(m, 1) + "</EffectiveBeamIonCurrent>\n<PlumeData>\n"
                        "<RadiiValues>\n" + Join(m, 3) + " </RadiiValues>\n";
    if (m.OneIn(3)) plume = m.Mutate(plume);
    std::ofstream("environments.dat", std::ios::trunc) << env;
    std::ofstream("elements_chassis.dat", std::ios::trunc) << chassis;
    std::ofstream("chassis_defined.dat", std::ios::trunc) << defined;
    std::ofstream("plume.xml", std::ios::trunc) << plume;
    const std::vector<std::string> input = {env, chassis, defined, plume};
    std::ostringstream log;
    std::ostream* saved = kGCout;
    kGCout = &log;
    try {
      tarrow::SurfaceUtilities s;
      const std::string e = s.ReadEnvs();
      std::unordered_map<int, int> of;
      int n = 0;
      std::vector<int> ordinals;
      const std::string c = tarrow::ChassisCheck(of, n, ordinals);
      std::vector<std::vector<double>> r;
      std::vector<double> bias;
      const std::string d = n > 0 && c.empty() ? tarrow::ReadChassisDefined(n, r, bias) : std::string();
      const PlumeDescription p = PlumeParse("plume.xml", log);
      kGCout = saved;
      const auto located = [](const std::string& why, const char* file) {
        return why.empty() || Has(why, std::string(file) + " line ") || Has(why, std::string(file) + ":");
      };
      if (!located(e, "environments.dat") && !Has(e, "t.dat")) Report("an environments error without its line", input, e), ++failures;
      if (!located(c, "elements_chassis.dat")) Report("a chassis error without its line", input, c), ++failures;
      if (!located(d, "chassis_defined.dat")) Report("a chassis-defined error without its line", input, d), ++failures;
      if (!located(p.failure, "plume.xml")) Report("a plume error without its line", input, p.failure), ++failures;
    } catch (const std::exception& e) {
      kGCout = saved;
      Report((std::string("a surface or plume reader threw ") + e.what()).c_str(), input, log.str());
      ++failures;
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const tarrow::fuzz::FuzzArgs args = tarrow::fuzz::ParseFuzzArgs(argc, argv, 2000);
  tarrow::fuzz::LimitAddressSpace();
  const fs::path dir = tarrow::fuzz::FreshDirectory("td_new_readers_fuzz_");
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  WriteSideFiles();
  // The readers' and the toolkit's own messages; a failure is reported on
  // stderr by the program itself.
  struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
  } discard;
  std::ostream quiet(&discard);
  std::ostream* saved = kGCout;
  kGCout = &quiet;
  std::streambuf* const cerrWas = std::cerr.rdbuf(&discard);
  std::streambuf* const coutWas = std::cout.rdbuf(&discard);
  std::streambuf* const g4errWas = G4cerr.rdbuf(&discard);
  std::streambuf* const g4outWas = G4cout.rdbuf(&discard);
  Mutator m(args.seed);
  std::printf("seed %llu, %ld inputs per reader\n", static_cast<unsigned long long>(args.seed), args.count);
  int failures = Netlists(m, args.count);
  failures += Macros(m, args.count);
  failures += GdmlFiles(m, args.count);
  failures += SurfaceAndPlume(m, args.count);
  kGCout = saved;
  std::cerr.rdbuf(cerrWas);
  std::cout.rdbuf(coutWas);
  G4cerr.rdbuf(g4errWas);
  G4cout.rdbuf(g4outWas);
  fs::current_path(old);
  fs::remove_all(dir);
  std::printf(failures ? "FAILED\n" : "all inputs ended in an accept or a located error\n");
  return failures ? 1 : 0;
}
