// Feeds generated malformed run files ("globalSim.dat") and option files to
// their readers. A run file must end in a clean accept, with every number it
// set finite, or in an error that names its line; an option file is read or
// refused by name, and a FIFO or directory in its place must not block.
//
// usage: driver_run_file_fuzz [--seed N] [--count N]
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/tests/fuzz/InputMutator.h"
#include "driver/RunFile.h"

namespace {

namespace fs = std::filesystem;
using tarrow::driver::RunFileContext;
using tarrow::fuzz::Mutator;
using tarrow::fuzz::Report;

// A complete run file; lines are then damaged token by token or byte by byte.
const std::vector<std::string> kLines = {
    "vuzUvoriz TRUE VERBOSE=1 ELMER_OUT", "Surface TRUE 4", "Background TRUE 2.0 3.0 0.5", "Flux x TRUE",
    "Energy 1.25", "Plume TRUE FALSE", "Neighbour 2 DEBUG FEMSOLVER", "Ground 1 Vacuum 2 Layers 3",
    "ESD TRUE 0.2 5e5 1e-6 2e3 1e-10", "Models PIC TRUE fluid TRUE Legacy OBJECT CAST", "2 3"};

// Splits the line at whitespace, may swap one word and may append another, then rejoins with
// single blanks, so the result can still equal the input. The byte-level mutation comes last and
// can therefore hit the separators and the new tokens too.
std::string Damaged(Mutator& m, const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (!words.empty() && m.OneIn(2)) words[m.Below(words.size())] = m.Token();
  if (m.OneIn(4)) words.push_back(m.Token());
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return m.OneIn(3) ? m.Mutate(out) : out;
}

// kDeltaOneStep is a global rather than a field of the record, so RunFiles must reset it before a
// read for this check to speak about the current input.
bool AllFinite(const RunFileRecord& s) {
  for (double v : {s.backgroundEpsMin, s.backgroundEpsMax, kDeltaOneStep, s.energyThreshold, s.esdEnhancement,
                   s.channelConductivity, s.esdDelay, s.postArcConductivity, s.esdSmallDt})
    if (!std::isfinite(v)) return false;
  return true;
}

int RunFiles(Mutator& m, long count) {
  int failures = 0;
  for (long i = 0; i < count && failures < 5; ++i) {
    std::vector<std::string> lines;
    // Below excludes its bound, as the indexing in Damaged relies on. With 11 lines n runs from 0
    // to 12: 0 gives an empty file, 1 to 10 a truncated one, and both 11 and 12 the full set.
    const std::size_t n = m.Below(kLines.size() + 2);
    for (std::size_t k = 0; k < n && k < kLines.size(); ++k)
      lines.push_back(m.OneIn(3) ? Damaged(m, kLines[k]) : kLines[k]);
    // Without FEMSOLVER the pair line is line 8, the discharge line 9: both
    // layouts are met.
    if (m.OneIn(2) && lines.size() > 7) lines.erase(lines.begin() + 7);
    std::string text;
    for (const std::string& l : lines) text += l + '\n';

    RunFileRecord s;
    FemMatrix solver;
    // A finite start value: a non-finite number left by an earlier input would otherwise be
    // reported against this one.
    kDeltaOneStep = -1.0;
    // Braced initialisation evaluates left to right, which keeps the order of the random draws
    // fixed and a seed repeatable.
    const RunFileContext ctx{static_cast<int>(1 + m.Below(4)), static_cast<int>(1 + m.Below(8)), m.OneIn(4)};
    std::istringstream in(text);
    std::ostringstream log;
    try {
      const auto result = tarrow::driver::ReadRunFile(in, ctx, s, solver, log);
      if (!result.ok && result.error.rfind("globalSim.dat line ", 0) != 0) {
        Report("a run-file error that names no line", lines, result.error);
        ++failures;
      } else if (result.ok && !AllFinite(s)) {
        Report("a run file accepted with a number that is not finite", lines, log.str());
        ++failures;
      }
    } catch (const std::exception& e) {
      Report((std::string("the run-file reader threw ") + e.what()).c_str(), lines, log.str());
      ++failures;
    }
  }
  return failures;
}

int OptionFiles(Mutator& m, long count, const fs::path& dir) {
  const char* const names[] = {"SurfaceMeshTolerance.in", "SurfaceSimAccuracy.in", "SurfaceMeshStable.in"};
  int failures = 0;
  for (long i = 0; i < count && failures < 5; ++i) {
    std::vector<std::string> input;
    for (const char* name : names) {
      // The previous round may have left a directory or FIFO under this name; opening a leftover
      // FIFO for writing would block the fuzzer itself.
      fs::remove_all(dir / name);
      switch (m.Below(6)) {
        case 0:
          input.push_back(std::string(name) + ": none");
          break;
        case 1:
          fs::create_directory(dir / name);
          input.push_back(std::string(name) + ": a directory");
          break;
        case 2:
          ::mkfifo((dir / name).c_str(), 0600);
          input.push_back(std::string(name) + ": a FIFO");
          break;
        default: {
          const std::string text = m.OneIn(2) ? m.Token() : m.Mutate(m.Token() + "\n" + m.Token());
          // The temporary stream closes at the end of this statement, so the text is on disk
          // before the reader opens the file.
          std::ofstream(dir / name) << text;
          input.push_back(std::string(name) + ": " + text);
        }
      }
    }
    std::ostringstream log;
    try {
      // There is no timeout here: a reader that blocks on a FIFO shows up as a hang, not as a
      // counted failure.
      const auto o = tarrow::driver::ReadOptionFiles(dir.string(), log);
      bool named = o.error.empty();
      for (const char* name : names) named = named || o.error.rfind(name, 0) == 0;
      if (!named) {
        Report("an option-file error that names no file", input, o.error);
        ++failures;
      }
      // Written as a negated range so that NaN, for which both comparisons are false, is reported
      // too.
      if (o.surfaceMeshTolerance && !(*o.surfaceMeshTolerance > 0.0 && *o.surfaceMeshTolerance < 1.0)) {
        Report("a mesh tolerance outside (0, 1)", input, log.str());
        ++failures;
      }
    } catch (const std::exception& e) {
      Report((std::string("the option-file reader threw ") + e.what()).c_str(), input, log.str());
      ++failures;
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const tarrow::fuzz::FuzzArgs args = tarrow::fuzz::ParseFuzzArgs(argc, argv, 20000);
  const fs::path dir = fs::temp_directory_path() / ("td_runfile_fuzz_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Both passes draw from this one generator, so the option files depend on the count as well as
  // on the seed.
  Mutator m(args.seed);
  std::printf("seed %llu, %ld inputs per reader\n", static_cast<unsigned long long>(args.seed), args.count);
  int failures = RunFiles(m, args.count);
  failures += OptionFiles(m, args.count / 10, dir);
  fs::remove_all(dir);
  std::printf(failures ? "FAILED\n" : "all inputs ended in an accept or a located error\n");
  return failures ? 1 : 0;
}
