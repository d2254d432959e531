// Feeds generated malformed input to the case readers: lines of every keyword
// of "durava.call" (chain and tail), the first pass with "environmentsP.dat",
// and "materials_defined.dat". Every input must end in a clean accept or in an
// error whose message names the file and the line; a crash, a sanitizer
// report, an exception or a hang (a FIFO or device opened) fails the run.
//
// usage: core_case_input_fuzz [--seed N] [--count N]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaseKeywords.h"
#include "core/CaseReader.h"
#include "core/Globals.h"
#include "core/tests/SettingObjects.h"
#include "core/tests/fuzz/InputMutator.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;
using tarrow::fuzz::Mutator;
using tarrow::fuzz::Report;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The side files the generated lines name, one of each kind a case can meet.
void WriteSideFiles(const fs::path& dir) {
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  write("good.dat", "0 1\n1e-6 2\n2e-6 -3\n");
  write("empty.dat", "");
  write("words.dat", "time value\nx y\n");
  write("typo.dat", "0 0\n2e-6 1OO.0\n");
  write("comma.dat", "0 0\n2e-6, 100.0\n");
  write("cr.dat", "0 0\r2e-6 100\r");
  write("good.txt", "0 0 0 1\n1 1 1 2\n");
  write("mapped.dat", "header\n0 0 0 1 2 3\n1 0 0 4 5 6\n");
  write("motion.dat", "1e-6 0 0 1\n2e-6 0 1 0\n");
  write("x.cir", "* netlist\n");
  fs::create_directory(dir / "dir.dat");
  ::mkfifo((dir / "fifo.dat").c_str(), 0600);
}

// The table keywords, and the line forms a family keyword hands on to a
// handler of its own ("Body" to the particle and fluid bodies, "Material" to
// the fluid materials).
std::vector<std::string> Keywords() {
  std::vector<std::string> all = {"PIC_Body", "Fluid_Body", "Fluid Material"};
  for (const auto& e : tarrow::KeywordTables::Chain()) all.push_back(e.keyword);
  for (const auto& e : tarrow::KeywordTables::Tail()) all.push_back(e.keyword);
  return all;
}

// Lines as a file would hold them: a generated '\n' starts a new line.
std::vector<std::string> SplitLines(const std::vector<std::string>& generated) {
  std::vector<std::string> lines;
  for (const std::string& g : generated) {
    std::istringstream in(g);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  return lines;
}

// An error of the keyword pass must say where: the reader's own line mark,
// or, for what only the whole file can lack, the file.
bool NamesItsPlace(const std::string& log) {
  return Has(log, "durava.call line ") || Has(log, "stopped at line ") ||
         Has(log, "durava.call has no Fluid Material lines");
}

// One keyword pass over `lines` with generated first-pass counts and model
// switches; false (and a report) when the input broke the rule.
// `widest`: the largest counts of the generated range, so that values checked
// against them pass.
bool ReadsCleanly(const std::vector<std::string>& lines, const fs::path& dir, Mutator& m,
                  bool widest = false) {
  CaseInputRecord record;
  tarrow::test::SettingObjects objects;
  tarrow::SettingOwners settings = objects.Owners();
  tarrow::CaseReadContext context;
  context.directory = dir.string();
  context.fluidEnabled = m.OneIn(2);
  context.picEnabled = m.OneIn(2);
  context.fullWave = m.OneIn(4);
  context.environmentCount = widest ? 3 : static_cast<int>(1 + m.Below(3));
  context.importField = [](int, int, const std::string&) { return true; };
  record.fluidComponentCount = widest ? 3 : static_cast<int>(m.Below(4));
  record.lossSurfaces.resize(static_cast<std::size_t>(context.environmentCount));
  record.openSurfaceFractions.resize(static_cast<std::size_t>(context.environmentCount));

  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  try {
    tarrow::CaseReader(record, settings, context).ReadLines(lines);
  } catch (const std::exception& e) {
    kGCout = saved;
    Report((std::string("the keyword pass threw ") + e.what()).c_str(), lines, log.str());
    return false;
  }
  kGCout = saved;
  if (record.callFileError && !NamesItsPlace(log.str())) {
    Report("a case error whose message names no line", lines, log.str());
    return false;
  }
  return true;
}

// Random lines, several to a case, so that keywords also meet each other.
int CaseLines(Mutator& m, long count, const fs::path& dir) {
  const std::vector<std::string> keywords = Keywords();
  int failures = 0;
  for (long i = 0; i < count && failures < 5; ++i) {
    std::vector<std::string> generated;
    const std::size_t n = 1 + m.Below(5);
    for (std::size_t k = 0; k < n; ++k) generated.push_back(m.Line(keywords[m.Below(keywords.size())], keywords));
    if (!ReadsCleanly(SplitLines(generated), dir, m)) ++failures;
  }
  return failures;
}

// Every keyword with plausible values ("1" or "2" at every place, which
// passes most range checks) and one place replaced by each limit value or
// side file: random lines reach a check guarded by two others too rarely.
int SweepLines(Mutator& m, const fs::path& dir) {
  static const char* const kLimits[] = {"-2147483648", "2147483647", "2147483648", "0",        "-1",
                                        "nan",         "inf",        "1e400",      "1e308",    "-1e308",
                                        "1000000000",  "dir.dat",    "fifo.dat",   "/dev/zero", "empty.dat",
                                        "words.dat",   "gone.dat",   "x",          "typo.dat", "comma.dat",
                                        "cr.dat",      "1e-5x",      "1OO.0"};
  constexpr int kPlaces = 8;  // a leading number, then seven values
  int failures = 0;
  for (const std::string& keyword : Keywords())
    for (const char* base : {"1", "2"})
      for (int place = 0; place < kPlaces; ++place)
        for (const char* limit : kLimits) {
          std::string line = place == 0 ? std::string(limit) + " " + keyword : keyword;
          for (int p = 1; p < kPlaces; ++p) line += std::string(" ") + (p == place ? limit : base);
          if (!ReadsCleanly({line}, dir, m, true) && ++failures >= 5) return failures;
        }
  return failures;
}

// The first pass and the materials file read from the working directory.
int WholeFiles(Mutator& m, long count, const fs::path& dir) {
  const std::string material =
      "Material Name Kapton\nDielectric 3.5\nThickness 1e-4\nConductivity 1e-15\nZ 6\nDmax 2.1\n"
      "Emax 0.15\nb1 71.2\nq1 0.6\nb2 312\nq2 1.77\nPYield 0.455\nPMax 140\nPhoto 2e-5\nResist 0\n"
      "Density 1420\nExtra 7\n";
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  int failures = 0;
  for (long i = 0; i < count && failures < 5; ++i) {
    std::string call = "Intervals = 5\nFluidComps = " + m.Token() + "\n" + m.Line("FullWave", {}) + "\n";
    if (m.OneIn(3)) call = m.Mutate(call);
    std::string env = "Header 1 2 3\nCount " + m.Token() + " " + m.Token() + " 0 0 0 1\nMaxwellian\n";
    if (m.OneIn(3)) env = m.Mutate(env);
    std::string mats = "Count " + std::string(m.OneIn(2) ? "2" : m.Token()) + "\n" + material +
                       (m.OneIn(2) ? "Tribo " + m.Token() + "\n" : "") + material;
    if (m.OneIn(2)) mats = m.Mutate(mats);
    std::ofstream("durava.call", std::ios::trunc) << call;
    std::ofstream("environmentsP.dat", std::ios::trunc) << env;
    std::ofstream("materials_defined.dat", std::ios::trunc) << mats;

    std::ostringstream log;
    std::ostream* saved = kGCout;
    kGCout = &log;
    const std::vector<std::string> input = {call, env, mats};
    try {
      auto rn = std::make_unique<ReadNew>();
      rn->ReadFirst();
      const std::string first = log.str();
      if (rn->callFileError && !Has(first, "durava.call line ") && !Has(first, "environmentsP.dat, line ")) {
        kGCout = saved;
        Report("a first-pass error whose message names no line", input, first);
        ++failures;
        continue;
      }
      if (rn->fluidComponentCount > kMaxFluidComponents || rn->environmentCount > kMaxEnvironments) {
        kGCout = saved;
        Report("a count beyond its maximum was taken", input, first);
        ++failures;
        continue;
      }
      if (!rn->ReadMaterials() && !Has(log.str(), "materials_defined.dat, line ")) {
        kGCout = saved;
        Report("a materials error whose message names no line", input, log.str());
        ++failures;
        continue;
      }
    } catch (const std::exception& e) {
      kGCout = saved;
      Report((std::string("the first pass or materials threw ") + e.what()).c_str(), input, log.str());
      ++failures;
      continue;
    }
    kGCout = saved;
  }
  fs::current_path(old);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const tarrow::fuzz::FuzzArgs args = tarrow::fuzz::ParseFuzzArgs(argc, argv, 10000);
  tarrow::fuzz::LimitAddressSpace();
  const fs::path dir = tarrow::fuzz::FreshDirectory("td_case_fuzz_");
  WriteSideFiles(dir);
  Mutator m(args.seed);
  std::printf("seed %llu, %ld inputs per reader\n", static_cast<unsigned long long>(args.seed), args.count);
  int failures = SweepLines(m, dir);
  failures += CaseLines(m, args.count, dir);
  failures += WholeFiles(m, args.count / 10, dir);
  fs::remove_all(dir);
  std::printf(failures ? "FAILED\n" : "all inputs ended in an accept or a located error\n");
  return failures ? 1 : 0;
}
