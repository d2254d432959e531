// The source macros: the case's spectrum files become the General Particle
// Source commands of the master macro "mast_tarrow_int.in" (one block per
// transport run), history macros for point-cloud sections and "reset.mac".
//
// Every process reads and checks the same files and fills its own record;
// only once every process has found them usable does the control rank write,
// so a bad file leaves every macro as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "transport/Extract.h"
#include "transport/ExtractFiles.h"

namespace {

using tarrow::transport::Blank;
using tarrow::transport::LeadingCount;
using tarrow::transport::LeadingValue;
using tarrow::transport::LineProblem;

constexpr const char* kGeometryMacro = "geo_tarrow_int.in";
constexpr const char* kGeometryMacroOriginal = "geo_tarrow_int.in.orig";
constexpr const char* kMasterMacro = "mast_tarrow_int.in";
constexpr const char* kMultiples = "spectrum.multiples";
constexpr const char* kResetMacro = "reset.mac";
constexpr double kNeutralScale = keDurava;

bool Has(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

bool SourceLine(const std::string& line) {
  return Has(line, "/gps/source/intensity") || Has(line, "/gps/source/add");
}

// The number after a line's first word.
bool SecondValue(const std::string& line, double& value) {
  std::istringstream s(line);
  std::string first, second;
  return static_cast<bool>(s >> first >> second) && tarrow::ParseNumber(second, value);
}

// Weights kept over all steps of one spectrum file (8 bytes each, on every
// process), and transport runs of a case: each run is a block of the master
// macro and a list of its own, sized before the file's rows are read.
constexpr double kMostSpectrumWeights = 1e8;
constexpr int kMostRuns = 1000000;

std::string SpectrumFile(int section) {
  return section == 0 ? std::string("spectrum.dat") : "spectrum_" + std::to_string(section) + ".dat";
}

std::string Scientific(double v, int digits) {
  std::ostringstream s;
  s << std::scientific << std::setprecision(digits) << v;
  return s.str();
}

// One section of the geometry macro.
struct Section {
  bool pointCloud = false;
  int points = 0;        // P
  int firstSource = 0;   // global index of its first source
  int sources = 0;       // sources the macro declares in it
  std::size_t cloudLine = 0;  // 1-based line of its "#pointcloud"
};

// Files the control rank writes, by name, in writing order.
struct MacroFiles {
  std::vector<std::pair<std::string, std::string>> files;
  // A point cloud puts a history macro per run: found by name, not by a scan.
  std::map<std::string, std::size_t> at;
  void Put(const std::string& name, std::string text) {
    const auto [it, added] = at.try_emplace(name, files.size());
    if (added)
      files.emplace_back(name, std::move(text));
    else
      files[it->second].second = std::move(text);
  }
};

bool WriteText(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(partial.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

void Warning(std::initializer_list<std::string> lines) {
  *kGCout << "*****IMPORTANT WARNING**********\n";
  for (const std::string& l : lines) *kGCout << l << '\n';
  *kGCout << std::string(32, '*') << '\n';
}

// The correlation list of run multiplicities: block j for m_j runs.
std::vector<int> Correlations(const std::vector<int>& multiples) {
  std::vector<int> c;
  for (std::size_t j = 0; j < multiples.size(); ++j)
    for (int k = 0; k < multiples[j]; ++k) c.push_back(static_cast<int>(j));
  return c;
}

void PrintMultiples(const std::vector<int>& multiples, long long sum, std::size_t correlations) {
  *kGCout << "Spectrum Multiples Size: " << multiples.size() << '\n'
          << "Spectrum Multiples Sum: " << sum << '\n'
          << "Spectrum Multiples Correlations: " << correlations << '\n';
}

}  // namespace

bool Extract::ExtractFunc1(const ExtractInputs& in) {
  const ExtractProcesses& pg = in.processes;
  const bool control = pg.rank == pg.control;
  const bool interp = in.macros.spectrumInterp;
  pg.barrier();

  MacroFiles out;
  bool spectrumRead = true;  // false: a run without a traditional spectrum
  const auto prepare = [&]() -> bool {
    // 2. The intensity lines in one number format.
    std::vector<std::string> geo;
    if (const tarrow::FileOpen opened = tarrow::transport::ReadLines(kGeometryMacro, geo);
        opened != tarrow::FileOpen::kRead) {
      *kGCout << "ERROR opening " << kGeometryMacro << '\n';
      return Fail(tarrow::transport::OpenProblem(kGeometryMacro, opened) + ": the transport needs its source macro");
    }
    std::string original, rewritten;
    for (std::string& line : geo) {
      original += line + '\n';
      double v = 0.0;
      std::string first;
      if (SourceLine(line) && SecondValue(line, v)) {
        std::istringstream(line) >> first;
        line = first + " " + Scientific(v, 8);
      }
      rewritten += line + '\n';
    }
    if (control && !std::filesystem::exists(kGeometryMacroOriginal)) out.Put(kGeometryMacroOriginal, original);
    out.Put(kGeometryMacro, rewritten);

    // 3. Sources and sections.
    sourceSection.clear();
    sourceIntensity.clear();
    std::vector<Section> sections(1);
    int next = 0;
    for (std::size_t i = 0; i < geo.size(); ++i) {
      const std::string& line = geo[i];
      Section& current = sections.back();
      if (SourceLine(line) || (Has(line, "/run/initialize") && !current.pointCloud)) {
        double v = 1.0;
        if (SourceLine(line) && !SecondValue(line, v)) v = 1.0;
        sourceSection[next++] = static_cast<int>(sections.size()) - 1;
        sourceIntensity.push_back(v);
        ++current.sources;
      }
      if (Has(line, "#pointcloud")) {
        std::istringstream s(line);
        std::string first;
        int p = 0;
        if (!(s >> first >> p) || p < 1)
          return Fail(LineProblem(kGeometryMacro, i + 1, "a point cloud needs its point count, at least 1"));
        current.pointCloud = true;
        current.points = p;
        current.cloudLine = i + 1;
      }
      if (Has(line, "#new spectrum section")) sections.push_back({.firstSource = next});
    }
    if (sourceSection.empty()) {
      *kGCout << "Single source, single spectrum...\n";
      sourceSection[0] = 0;
      sections[0].sources = 1;
    }
    const std::size_t S = sections.size();
    if (S > 1 && sectionScales.size() < S - 1)
      return Fail("Error in xyar9139.dat: it gives " + std::to_string(sectionScales.size()) +
                  " scale lines, but " + kGeometryMacro + " has " + std::to_string(S - 1) +
                  " spectrum sections after the first, each needing one");

    // 4.
    spectrumSteps.assign(S, 0);
    spectrumEnergyCount.assign(S, 0);
    spectrumSourceCount.assign(S, 0);
    spectrumFlux.assign(S, {});
    spectrumEnergy.assign(S, {});
    spectrumWeight.assign(S, {});
    eventEstimate = 0;
    runCount = 0;

    // 5. The spectrum files.
    std::vector<std::vector<std::string>> files(S);
    for (std::size_t i = 0; i < S; ++i) {
      const tarrow::FileOpen opened = tarrow::transport::ReadLines(SpectrumFile(static_cast<int>(i)), files[i]);
      if (opened == tarrow::FileOpen::kRead) continue;
      if (opened != tarrow::FileOpen::kMissing)
        return Fail(tarrow::transport::OpenProblem(SpectrumFile(static_cast<int>(i)), opened));
      *kGCout << "ERROR opening " << SpectrumFile(static_cast<int>(i)) << '\n'
              << "Simulation will run without a " << "traditional spectrum\n";
      if (!in.macros.plume)
        return Fail("Error opening " + SpectrumFile(static_cast<int>(i)) +
                    ": without the plume source every spectrum section needs its spectrum file");
      out.Put(kMasterMacro, "#No traditional spectrum processed\n");
      spectrumRead = false;
      return true;
    }

    // 6. Run multiplicities.
    std::vector<int> multiples;
    long long multiplesSum = 0;
    long long runsListed = 0;  // the correlation list's length
    std::vector<std::string> multipleLines;
    const tarrow::FileOpen multiplesOpened = tarrow::transport::ReadLines(kMultiples, multipleLines);
    if (multiplesOpened != tarrow::FileOpen::kRead && multiplesOpened != tarrow::FileOpen::kMissing)
      return Fail(tarrow::transport::OpenProblem(kMultiples, multiplesOpened));
    const bool multiplied = multiplesOpened == tarrow::FileOpen::kRead;
    if (multiplied) {
      *kGCout << "Reading Spectrum Multiples\n";
      for (std::size_t j = 0; j < multipleLines.size(); ++j) {
        if (Blank(multipleLines[j])) continue;
        double m = 0.0;
        if (!LeadingValue(multipleLines[j], m) || !std::isfinite(m) || std::abs(m) > 1e9)
          return Fail(LineProblem(kMultiples, j + 1, "a run multiplicity must be a number"));
        multiples.push_back(static_cast<int>(m));
        multiplesSum += multiples.back();
        runsListed += std::max(multiples.back(), 0);
        if (runsListed > kMostRuns)
          return Fail(LineProblem(kMultiples, j + 1, "the multiplicities give more than " +
                                                         std::to_string(kMostRuns) + " runs; no case needs that many"));
      }
    } else {
      *kGCout << "No Spectrum Multiples\n";
    }
    std::vector<int> correlations = Correlations(multiples);
    if (multiplied) PrintMultiples(multiples, multiplesSum, correlations.size());

    // 7. Each section's blocks.
    int F = 0;
    for (std::size_t i = 0; i < S; ++i) {
      std::vector<std::string>& lines = files[i];
      const std::string name = SpectrumFile(static_cast<int>(i));
      if (lines.size() < 11) {
        *kGCout << "SPECTRUM FILE HAS WRONG FORMAT - SEE MANUAL\n";
        continue;
      }
      int sources = 0;
      if (!LeadingValue(lines[1], sources) || sources < 0)
        return Fail(LineProblem(name, 2, "the source count must be a whole number, at least 0"));
      spectrumSourceCount[i] = sources;
      *kGCout << "Number of sources: " << sources << '\n';
      if (i == 0) {
        unsigned long long n = 0;
        if (!LeadingCount(lines[4], n))
          return Fail(LineProblem(name, 5, "the particle count must be a whole number, at least 0"));
        particlesPerRun = static_cast<std::uint64_t>(static_cast<double>(n) / pg.size);
        particlesPerRunValue = static_cast<double>(particlesPerRun);
        *kGCout << "Particles fired per time step " << "(scaled by number of processes): " << particlesPerRun << '\n';
      }

      const bool tstart = Has(lines[7], "tstart");
      int G = 0;
      {
        std::istringstream s(lines[7]);
        std::string g, f;
        if (!(s >> g) || !tarrow::ParseNumber(g, G) || (!tstart && (!(s >> f) || !tarrow::ParseNumber(f, F))))
          return Fail(LineProblem(name, 8, tstart ? "the spectrum step count must be a whole number"
                                                  : "the spectrum and field step counts must be whole numbers"));
        if (G < 1) return Fail(LineProblem(name, 8, "the spectrum step count must be at least 1"));
        if (G > kMostRuns || F > kMostRuns)
          return Fail(LineProblem(name, 8, "a step count above " + std::to_string(kMostRuns) +
                                               " asks for more transport runs than any case needs"));
      }
      int blocks = G;  // n
      if (!tstart) {
        if (multiplied && G != static_cast<int>(multiples.size())) {
          *kGCout << "ERROR\n" << "Spectrum multiples does not " << "match spectrum.dat size\n"
                  << "Resizing spectrum multiples\n";
          multiples.resize(static_cast<std::size_t>(G), 1);
          correlations = Correlations(multiples);
          *kGCout << "Updated:\n";
          PrintMultiples(multiples, static_cast<long long>(correlations.size()), correlations.size());
        }
        if (multiplied) G = static_cast<int>(correlations.size());
        if (F < 1) {
          F = G;
          Warning({"EM Total Time Steps Not Provided", "Assuming EM Time Steps Same as G4"});
        } else if (F < G) {
          G = F;
          if (!multiplied) blocks = F;
          Warning({"EM Total Time Steps Less than G4", "Scaling G4 Time Steps Equal to EM"});
        } else if (F > G) {
          if (multiplied && !correlations.empty()) correlations.resize(static_cast<std::size_t>(F), correlations.back());
          Warning({"EM Total Time Steps More than G4",
                   std::string("The last time step in spectrum ") + "will be executed: ",
                   std::to_string(F - G + 1) + " times"});
        }
      }
      *kGCout << "Spectrum Total Time Steps: " << G << '\n' << "EM Total Time Steps: " << F << '\n';
      int E = 0;
      if (!LeadingValue(lines[10], E) || E < 1)
        return Fail(LineProblem(name, 11, "the energy count must be a whole number, at least 1"));
      spectrumEnergyCount[i] = E;
      *kGCout << "Spectrum Total Energies: " << E << '\n';

      // The counts must fit the file's lines before anything is sized by
      // them: padding a short file would run energies it never gave.
      const std::size_t stride = static_cast<std::size_t>(E) + 5;
      const std::size_t needed = static_cast<std::size_t>(blocks) * stride + 11;
      if (lines.size() < needed) {
        for (int k = 0; k < 4; ++k) *kGCout << "SPECTRUM FILE HAS WRONG FORMAT - SEE MANUAL\n";
        *kGCout << '\n';
        return Fail(LineProblem(name, 11, std::to_string(blocks) + " blocks of " + std::to_string(E) +
                                              " energies need " + std::to_string(needed) + " lines, the file has " +
                                              std::to_string(lines.size())));
      }
      // The field steps past the spectrum's repeat its last block; each keeps
      // its weights, so their count is bounded too.
      if (static_cast<double>(std::max(G, F)) * static_cast<double>(E) > kMostSpectrumWeights)
        return Fail(LineProblem(name, 8, std::to_string(std::max(G, F)) + " steps of " + std::to_string(E) +
                                             " energies are more than " +
                                             std::to_string(static_cast<long long>(kMostSpectrumWeights)) +
                                             " weights; no case needs that many"));
      const bool neutral = lines.size() > 12 && (Has(lines[12], "#Gammas") || Has(lines[12], "#Neutrals"));
      *kGCout << "Reading Spectrum, Printing first 20 Flux Values \n";

      const int runs = std::max(G, F);
      spectrumWeight[i].assign(static_cast<std::size_t>(runs), {});
      for (int t = 0; t < runs; ++t) {
        int b = std::min(t, G - 1);
        if (multiplied) {
          if (static_cast<std::size_t>(t) >= correlations.size())
            return Fail("Error in " + std::string(kMultiples) + ": its multiplicities give " +
                        std::to_string(correlations.size()) + " runs, but " + name + " needs " +
                        std::to_string(runs));
          b = correlations[static_cast<std::size_t>(t)];
        }
        if (b >= blocks)
          return Fail("Error in " + std::string(kMultiples) + ": run " + std::to_string(t + 1) +
                      " asks for spectrum block " + std::to_string(b + 1) + ", but " + name + " has " +
                      std::to_string(blocks));
        const std::size_t base = static_cast<std::size_t>(b) * stride;
        double flux = 0.0;
        if (!LeadingValue(lines[13 + base], flux))
          return Fail(LineProblem(name, 14 + base, "the block's flux must be a number"));
        if (neutral) flux *= kNeutralScale;
        spectrumFlux[i].push_back(flux);
        if (flux == 0.0 && G >= 2) eventEstimate += 10;
        else if (i == 0) eventEstimate += particlesPerRun;
        if (t < 20) *kGCout << "Current Flux " << (t + 1) << ": " << Scientific(flux, 4) << '\n';
        std::vector<double>& weights = spectrumWeight[i][static_cast<std::size_t>(t)];
        for (int k = 0; k < E; ++k) {
          const std::size_t at = 16 + base + static_cast<std::size_t>(k);
          double row[2] = {0.0, 0.0};
          if (const tarrow::NumberRow r = tarrow::ReadNumberRow(lines[at], row, 2); r.count < 2)
            return Fail(LineProblem(name, at + 1,
                                    r.problem.empty() ? "an energy line needs the energy (MeV) and its weight"
                                                      : "an energy line needs the energy (MeV) and its weight: " + r.problem));
          weights.push_back(row[1]);
          if (t == 0) spectrumEnergy[i].push_back(row[0]);
        }
      }
      spectrumSteps[i] = runs;
    }

    // 8.
    eventsPerReport = eventEstimate < 100 ? 1 : eventEstimate / 100;

    // Every source a section's commands address is one it declares; a point
    // cloud's loop is written once per source of its spectrum, so that count
    // is bounded by the declared sources too.
    for (std::size_t i = 0; i < S; ++i) {
      const Section& s = sections[i];
      if (s.pointCloud && s.points > s.sources)
        return Fail(LineProblem(kGeometryMacro, s.cloudLine,
                                "the point cloud has " + std::to_string(s.points) + " points, but its section declares " +
                                    std::to_string(s.sources) + " sources"));
      if (spectrumSourceCount[i] > s.sources)
        return Fail(LineProblem(SpectrumFile(static_cast<int>(i)), 2,
                                std::to_string(spectrumSourceCount[i]) + " sources, but " + kGeometryMacro +
                                    " declares " + std::to_string(s.sources) + " in spectrum section " +
                                    std::to_string(i)));
    }

    // 9.-11. The master macro holds T blocks, one per run of every section.
    const int T = std::max(spectrumSteps[0], F);
    runCount = T;
    if (T < 1) return Fail("Error in spectrum.dat: the spectrum files give no transport run");
    for (std::size_t i = 0; i < S; ++i)
      if (spectrumSteps[i] < T)
        return Fail(LineProblem(SpectrumFile(static_cast<int>(i)), 8,
                                "the section has " + std::to_string(spectrumSteps[i]) + " runs, but the case runs " +
                                    std::to_string(T)));

    const char* histType = interp ? "/gps/hist/type arb" : "/gps/hist/type energy";
    const char* eneType = interp ? "/gps/ene/type Arb" : "/gps/ene/type User";
    const char* histReset = interp ? "/gps/hist/reset arb" : "/gps/hist/reset energy";
    const auto energyLines = [&](std::ostream& o, std::size_t i, int t) {
      const std::vector<double>& e = spectrumEnergy[i];
      if (spectrumEnergyCount[i] == 1) {
        o << "/gps/energy " << e[0] << " MeV\n \n";
        return;
      }
      const std::vector<double>& w = spectrumWeight[i][static_cast<std::size_t>(t)];
      o << histType << '\n';
      for (std::size_t n = 0; n < e.size(); ++n) o << "/gps/hist/point " << e[n] << "   " << w[n] << '\n';
      if (interp) o << "/gps/hist/inter Lin\n";
      o << " \n";
    };
    std::ostringstream master;
    master << std::scientific << std::setprecision(4);
    for (std::size_t i = 0; i < S; ++i) {
      const Section& s = sections[i];
      if (spectrumEnergyCount[i] == 1 || s.pointCloud) continue;
      for (int j = 0; j < spectrumSourceCount[i]; ++j)
        master << "/gps/source/set " << s.firstSource + j << '\n' << eneType << "\n \n";
    }
    const bool anyCloud = std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.pointCloud; });
    for (int t = 0; t < T; ++t) {
      for (std::size_t i = 0; i < S; ++i) {
        const Section& s = sections[i];
        master << "#run " << (t + 1) << "\n\n";
        for (int j = 0; j < spectrumSourceCount[i]; ++j) {
          if (!s.pointCloud) {
            master << "/gps/source/set " << s.firstSource + j << '\n';
            energyLines(master, i, t);
            continue;
          }
          const std::string hist = "hist_" + std::to_string(i) + "_" + std::to_string(t) + ".mac";
          std::ostringstream h;
          h << "/gps/source/set {pointID}\n" << eneType << '\n';
          energyLines(h, i, t);
          out.Put(hist, h.str());
          master << "/control/loop " << hist << " pointID " << s.firstSource << ' ' << s.firstSource + s.points - 1
                 << " 1\n";
        }
      }
      const bool ten = S == 1 && spectrumSteps[0] >= 2 && spectrumFlux[0][static_cast<std::size_t>(t)] == 0.0;
      master << "/run/beamOn " << (ten ? std::uint64_t{10} : particlesPerRun) << "\n \n \n";
      if (anyCloud)
        out.Put(kResetMacro, std::string("/gps/source/set {pointID}\n") + histReset + (interp ? "" : "\n"));
      for (std::size_t i = 0; i < S; ++i) {
        const Section& s = sections[i];
        if (s.pointCloud) {
          master << "/control/loop " << kResetMacro << " pointID " << s.firstSource << ' '
                 << s.firstSource + s.points - 1 << " 1\n";
        } else if (spectrumEnergyCount[i] != 1) {
          for (int j = 0; j < spectrumSourceCount[i]; ++j)
            master << "/gps/source/set " << s.firstSource + j << '\n' << histReset << "\n \n";
        }
      }
    }
    out.Put(kMasterMacro, master.str());
    return true;
  };

  bool ok = pg.allTrue(prepare());
  if (ok && control) {
    for (const auto& [name, text] : out.files)
      if (!WriteText(name, text)) {
        ok = Fail("Error: " + name + " could not be written");
        break;
      }
  }
  ok = pg.allTrue(ok);
  if (!ok) status.Fail("The transport source macros stopped on another process");
  spectrumEnergy.clear();
  spectrumWeight.clear();
  pg.barrier();
  return ok && spectrumRead;
}
