// Feeds generated malformed input to the readers of the circuit, transport
// and surface files: netlists with the files they include and the control
// lines, case macros with the macros they run, GDML geometry (with entities),
// the plume description, "environments.dat", "elements_chassis.dat" and
// "chassis_defined.dat", the spectrum files of the transport source with the
// geometry macro's sections, "xyar9139.dat" and "spectrum.multiples", and the
// surface material table with "elements_materials.dat" and its triboelectric
// tables. Every input must end in a clean accept or in an
// error that names the file and the line; a crash, a sanitizer report, an
// exception, a hang (a FIFO or device opened) or an allocation sized by an
// unchecked count fails the run.
//
// usage: driver_new_readers_fuzz [--seed N] [--count N] [--only GROUP,...]
// GROUP: netlist, macro, gdml, surface, spectrum, materials (all by default;
// the groups draw from one generator, so a seed replays with the same list).
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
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
#include "surface/MeshInitialize.h"
#include "surface/SurfacePotentials.h"
#include "transport/Extract.h"
#include "transport/ExtractFiles.h"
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
      const std::string e = s.ReadEnvs().message();
      std::unordered_map<int, int> of;
      int n = 0;
      std::vector<int> ordinals;
      const std::string c = tarrow::ChassisCheck(of, n, ordinals).message();
      std::vector<std::vector<double>> r;
      std::vector<double> bias;
      const std::string d = n > 0 && c.empty() ? tarrow::ReadChassisDefined(n, r, bias).message() : std::string();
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

// How many inputs of a group were accepted: a generator that only ever
// makes refused input would test the first checks alone.
void PrintAccepted(const char* group, long accepted, long count) {
  std::printf("%s: %ld of %ld inputs accepted\n", group, accepted, count);
}

// Damage to the fields of one input: none for a sound input, now and then
// a word, or most fields; the sound inputs reach the deepest checks.
class Damage {
 public:
  explicit Damage(Mutator& m) : m_(m), rate_(m.OneIn(3) ? 0 : m.OneIn(2) ? 25 : 4) {}
  bool Hit() { return rate_ > 0 && m_.OneIn(rate_); }
  std::string Or(const std::string& sound, std::size_t words = 1) { return Hit() ? Join(m_, words) : sound; }
  // A small count 0..most, or a word.
  std::string Count(std::size_t most) { return Or(std::to_string(m_.Below(most + 1))); }
  std::string Text(std::string t) {
    if (rate_ > 0 && m_.OneIn(6)) t = t.substr(0, m_.Below(t.size() + 1));
    return rate_ > 0 && m_.OneIn(3) ? m_.Mutate(t) : t;
  }

 private:
  Mutator& m_;
  std::size_t rate_;
};

// A spectrum file in the examples' layout: the counts on lines 2, 5, 8 and
// 11, then one block of five lines and the energy rows per spectrum step.
std::string Spectrum(Mutator& m, std::size_t sources) {
  Damage d(m);
  const std::size_t energies = 1 + m.Below(3);
  const std::size_t blocks = 1 + m.Below(3);
  std::string t = "# spectrum\n" + d.Or(std::to_string(m.Below(sources + 1))) + "  sources\n#\n# particles per run\n" +
                  d.Or("1200") + "\n#\n# spectrum and field steps\n" + d.Or(std::to_string(blocks)) + " " +
                  (m.OneIn(6) ? std::string("tstart") : d.Count(4)) + "\n#\n# energies\n" +
                  d.Or(std::to_string(energies)) + "\n";
  for (std::size_t b = 0; b < blocks; ++b) {
    t += "# block " + std::to_string(b + 1) + "\n" + (m.OneIn(4) ? "#Gammas" : "#Electrons") + "\n" +
         d.Or(m.OneIn(4) ? "0.0" : "1.0e-7 0.0", 2) + "\n#\n# energy (MeV) weight\n";
    for (std::size_t e = 0; e < energies; ++e)
      t += d.Or(std::to_string(0.1 * static_cast<double>(e + 1)) + " 1.0", 3) + "\n";
  }
  return d.Text(t);
}

// The geometry macro of the transport example, its sections and sources
// rearranged; returns the number of spectrum sections it opens.
std::size_t GeometryMacro(Mutator& m, std::string& text) {
  static const char* const kLines[] = {"/gps/particle e-", "/gps/source/intensity 1.0", "/gps/source/add 1",
                                       "#new spectrum section", "/run/initialize", "/gps/pos/centre 0.5 0.5 2 mm"};
  text = "/gps/particle e-\n/gps/source/intensity 1.0\n";
  std::size_t sections = 1;
  for (std::size_t k = m.Below(6); k > 0; --k) {
    const std::size_t form = m.Below(9);
    std::string line;
    if (form < 6) line = kLines[form];
    else if (form == 6) line = "#pointcloud " + (m.OneIn(5) ? Join(m, 1) : std::to_string(m.Below(4)));
    else if (form == 7) line = "/gps/source/add " + Join(m, 1);
    else line = Join(m, 3);
    if (m.OneIn(8)) line = m.Mutate(line);
    if (line.find("#new spectrum section") != std::string::npos) ++sections;
    text += line + "\n";
  }
  return sections;
}

// The message names one of `files` (or any further spectrum section's
// file), with its line or as a whole.
bool Located(const std::string& why, std::initializer_list<const char*> files) {
  for (const char* f : files)
    if (Has(why, std::string(f) + ", line ") || Has(why, std::string(f) + ":") || Has(why, std::string(f) + " line "))
      return true;
  const std::size_t at = why.find("spectrum_");
  if (at == std::string::npos) return false;
  std::size_t end = at + 9;
  while (end < why.size() && std::isdigit(static_cast<unsigned char>(why[end]))) ++end;
  return end > at + 9 && why.compare(end, 4, ".dat") == 0 &&
         (why.compare(end + 4, 7, ", line ") == 0 || why.compare(end + 4, 1, ":") == 0);
}

// The source macros read from the spectrum files as the extraction does: a
// refusal names a file of the transport source (and its line where one is
// at fault); an accepted set has one flux per run of every section.
int Spectra(Mutator& m, long count) {
  int failures = 0;
  long accepted = 0;
  for (long i = 0; i < count && failures < 5; ++i) {
    std::string geo;
    const std::size_t sections = GeometryMacro(m, geo);
    std::vector<std::string> input = {geo};
    std::ofstream("geo_tarrow_int.in", std::ios::trunc) << geo;
    fs::remove("geo_tarrow_int.in.orig");
    for (std::size_t s = 0; s < 3; ++s) {
      const std::string name = s == 0 ? std::string("spectrum.dat") : "spectrum_" + std::to_string(s) + ".dat";
      if (s < sections + (m.OneIn(6) ? 1 : 0) && !(s > 0 && m.OneIn(8))) {
        input.push_back(Spectrum(m, 2));
        std::ofstream(name, std::ios::trunc) << input.back();
      } else {
        fs::remove(name);
      }
    }
    fs::remove("spectrum.multiples");
    if (m.OneIn(3)) {
      std::string multiples;
      Damage d(m);
      for (std::size_t k = 1 + m.Below(4); k > 0; --k) multiples += d.Count(3) + "\n";
      input.push_back(multiples);
      std::ofstream("spectrum.multiples") << multiples;
    }
    fs::remove("xyar9139.dat");
    if (sections > 1 || m.OneIn(4)) {
      std::string scales;
      Damage d(m);
      for (std::size_t k = sections - 1 + m.Below(2); k > 0; --k) scales += d.Or("1.0", 2) + "\n";
      input.push_back(scales);
      std::ofstream("xyar9139.dat") << scales;
    }
    ExtractInputs in;
    in.macros.spectrumInterp = m.OneIn(2);
    in.macros.plume = m.OneIn(4);
    in.processes.size = 1 + static_cast<int>(m.Below(4));
    const std::initializer_list<const char*> files = {"spectrum.dat",       "spectrum_1.dat", "spectrum_2.dat",
                                                      "spectrum.multiples", "xyar9139.dat",   "geo_tarrow_int.in"};
    try {
      Extract e;
      std::string scaleFailure;
      if (!tarrow::transport::ReadSectionScales("xyar9139.dat", e.sectionScales, scaleFailure)) {
        if (!Located(scaleFailure, {"xyar9139.dat"})) {
          Report("a section-scale error without its line", input, scaleFailure);
          ++failures;
        }
        continue;
      }
      const bool ok = e.ExtractFunc1(in);
      if (!ok && !e.status.message().empty() && !Located(e.status.message(), files)) {
        Report("a spectrum error without its file and line", input, e.status.message());
        ++failures;
      } else if (!ok && e.status.message().empty() && !in.macros.plume) {
        Report("a spectrum refusal without a reason", input, "");
        ++failures;
      } else if (ok) {
        bool whole = e.runCount >= 1 && e.spectrumFlux.size() == e.spectrumSteps.size();
        for (std::size_t s = 0; whole && s < e.spectrumFlux.size(); ++s)
          whole = static_cast<int>(e.spectrumFlux[s].size()) == e.spectrumSteps[s] && e.spectrumSteps[s] >= e.runCount;
        if (!whole) Report("accepted spectra whose runs do not add up", input, ""), ++failures;
        ++accepted;
      }
    } catch (const std::exception& e) {
      Report((std::string("the spectrum reader threw ") + e.what()).c_str(), input, "");
      ++failures;
    }
  }
  PrintAccepted("spectrum", accepted, count);
  return failures;
}

// One block of the surface material table, as the examples write it.
std::string MaterialBlock(Mutator& m, Damage& d, const std::string& name) {
  static const char* const kLabels[] = {"Dielectric", "Thickness", "Conductivity", "Z", "DeltaMax", "EMax",
                                        "b1", "q1", "b2", "q2", "ProtonYield", "ProtonMax", "Photo",
                                        "Resistivity", "Density", "Reserved"};
  // The examples' values of each field, then others a case may give.
  static const char* const kSound[16][2] = {{"1", "3"},    {"1e-3", "0"},   {"3.5e7", "1e-10"}, {"13", "5"},
                                            {"0", "2"},    {"0.3", "0.4"},  {"-1", "1e-5"},     {"0", "1.5"},
                                            {"0", "1e-6"}, {"0", "1.7"},    {"0", "0.5"},       {"140", "1"},
                                            {"0", "2e-5"}, {"1e16", "1e12"}, {"2700", "1400"},  {"0", "1"}};
  std::string b = "Material Name " + d.Or(name) + "\n";
  for (int k = 0; k < 16; ++k) b += std::string(kLabels[k]) + " " + d.Or(kSound[k][m.Below(2)]) + "\n";
  if (m.OneIn(4)) b += "Tribo " + d.Or(m.OneIn(2) ? "tribo.dat" : "0.5") + "\n";
  return b;
}

// The surface material table and the element assignments, read as the
// surface loader reads them: a refusal names the file and line at fault; an
// accepted table has finite derived values.
int Materials(Mutator& m, long count) {
  int failures = 0;
  long accepted = 0;
  static const char* const kNames[] = {"Aluminium", "Kapton"};
  for (long i = 0; i < count && failures < 5; ++i) {
    Damage d(m);
    const std::size_t blocks = m.Below(3);
    std::string table = "Materials " + d.Or(std::to_string(blocks)) + "\n";
    for (std::size_t k = 0; k < blocks; ++k) table += MaterialBlock(m, d, kNames[(k + m.Below(2)) % 2]);
    table = d.Text(table);
    std::string assigned;
    const std::size_t elements = 1 + m.Below(4);
    for (std::size_t k = d.Hit() ? m.Below(elements + 2) : elements; k > 0; --k)
      assigned += d.Or(kNames[m.Below(2)]) + " " + d.Count(2) + " " + d.Or(m.OneIn(2) ? "0" : "-1") + " 0 0\n";
    assigned = d.Text(assigned);
    std::string tribo;
    for (std::size_t k = 0; k < m.Below(4); ++k) tribo += d.Or(std::to_string(k)) + " " + d.Count(3) + "\n";
    std::ofstream("materials_defined.dat", std::ios::trunc) << table;
    std::ofstream("elements_materials.dat", std::ios::trunc) << assigned;
    std::ofstream("tribo.dat", std::ios::trunc) << tribo;
    const std::vector<std::string> input = {table, assigned, tribo};
    try {
      tarrow::MeshInitialize::kSEYForm = static_cast<int>(m.Below(4));
      tarrow::MeshInitialize::kMeshElems.assign(elements, {1, 2, 3});
      tarrow::MeshInitialize::kMaterialsEle.clear();
      tarrow::MeshInitialize loader;
      loader.ReadMaterials(-1);
      const std::initializer_list<const char*> files = {"materials_defined.dat", "elements_materials.dat", "tribo.dat"};
      if (!loader.filesOpen) {
        Report("the material files were not opened", input, loader.problem);
        ++failures;
      } else if ((!loader.materialsValid || !loader.problem.empty()) && !Located(loader.problem, files)) {
        Report("a material error without its file and line", input, loader.problem);
        ++failures;
      } else if (loader.materialsValid && loader.problem.empty()) {
        ++accepted;
        for (const PROPERTY& p : loader.materials)
          if (!std::isfinite(p.seyScale) || !std::isfinite(p.backscatterPeakEnergy)) {
            Report("an accepted material with a non-finite derived value", input, p.name);
            ++failures;
            break;
          }
      }
    } catch (const std::exception& e) {
      Report((std::string("the material reader threw ") + e.what()).c_str(), input, "");
      ++failures;
    }
  }
  tarrow::MeshInitialize::kMeshElems.clear();
  tarrow::MeshInitialize::kMaterialsEle.clear();
  PrintAccepted("materials", accepted, count);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const tarrow::fuzz::FuzzArgs args = tarrow::fuzz::ParseFuzzArgs(argc, argv, 2000);
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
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
  std::printf("seed %llu, %ld inputs per reader group, groups %s\n", static_cast<unsigned long long>(args.seed),
              args.count, only.empty() ? "all" : only.c_str());
  const struct {
    const char* name;
    int (*run)(Mutator&, long);
  } kGroups[] = {{"netlist", Netlists}, {"macro", Macros},     {"gdml", GdmlFiles},
                 {"surface", SurfaceAndPlume}, {"spectrum", Spectra}, {"materials", Materials}};
  int failures = 0;
  for (const auto& g : kGroups)
    if (only.empty() || Has("," + only + ",", "," + std::string(g.name) + ",")) failures += g.run(m, args.count);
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
