// The reactor table: which reactor serves each kinetic surface and where each
// reactor species meets the plasma models.
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/NumberWords.h"
#include "platform/files/CheckedFile.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Lines of the table, read whole; every access is checked against the end
// and every fault is told as the line (counted from 1) and its problem.
class TableLines {
 public:
  TableLines(const std::string& text) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines_.push_back(l);
  }
  int size() const { return static_cast<int>(lines_.size()); }
  const std::string& problem() const { return problem_; }

  bool Words(int index, std::vector<std::string>& out) {
    if (index >= size()) {
      problem_ = "line " + std::to_string(index + 1) + " is past the end of the file (" + std::to_string(size()) +
                 " lines)";
      return false;
    }
    out = tarrow::Words(lines_[index]);
    return true;
  }
  // `skip` words, then an integer that is at least `least`.
  bool Count(int index, std::size_t skip, int least, const char* what, int& value) {
    std::vector<std::string> w;
    if (!Words(index, w)) return false;
    if (w.size() <= skip || !ParseNumber(w[skip], value) || value < least) {
      problem_ = "line " + std::to_string(index + 1) + ": " + what + " \"" + (w.size() > skip ? w[skip] : "") +
                 "\" is not an integer of at least " + std::to_string(least);
      return false;
    }
    return true;
  }
  // `skip` words, then up to `count` indices counted from 1 (0 also the
  // first, -1 none) into `list`, which starts filled with -1.
  bool Indices(int index, std::size_t skip, int count, std::vector<int>& list) {
    std::vector<std::string> w;
    list.assign(static_cast<std::size_t>(count), -1);
    if (!Words(index, w)) return false;
    for (std::size_t i = 0; i < list.size() && skip + i < w.size(); ++i) {
      int v = 0;
      if (!ParseNumber(w[skip + i], v)) break;
      if (v < -1) {
        problem_ = "line " + std::to_string(index + 1) + ": index " + w[skip + i] + " is below -1";
        return false;
      }
      list[i] = v > 0 ? v - 1 : v;
    }
    return true;
  }
  bool Pair(int index, const char* what, double& a, double& b) {
    std::vector<std::string> w;
    if (!Words(index, w)) return false;
    if (w.size() < 2 || !ParseNumber(w[0], a) || !ParseNumber(w[1], b)) {
      problem_ = "line " + std::to_string(index + 1) + ": " + what + " needs two numbers";
      return false;
    }
    return true;
  }
  void Fail(std::string problem) { problem_ = std::move(problem); }

 private:
  std::vector<std::string> lines_;
  std::string problem_;
};

}  // namespace

bool SurfaceKinetics::ReadReactorMats(const KineticsCase& kase, std::ostream& log) {
  const std::string& name = kase.tableFile;
  std::string text;
  if (const FileOpen opened = ReadRegularFile(name, text); opened != FileOpen::kRead) {
    log << "Error opening " << name;
    if (opened != FileOpen::kMissing) log << ": " << FileOpenProblem(opened);
    log << '\n';
    return false;
  }
  TableLines file(text);
  const int N = static_cast<int>(kase.kineticSurfaces.size());
  if (file.size() < 2 * N + 8) {
    log << "Error in " << name << " format\n";
    return false;
  }
  auto formatError = [&](const std::string& what) {
    log << "Error in " << name << " format:\n" << what << '\n';
    return false;
  };
  if (!file.Count(0, 2, 0, "reactor count", reactorCount)) return formatError(file.problem());
  const int R = reactorCount;
  reactorFiles.clear();
  for (int j = 1; j <= R; ++j) {
    std::vector<std::string> w;
    if (!file.Words(j, w)) return formatError(file.problem());
    if (w.empty()) return formatError("line " + std::to_string(j + 1) + ": no reactor keyword file named");
    reactorFiles.push_back(w[0]);
  }
  if (!file.Count(R + 2, 2, 0, "background count", backgroundCount)) return formatError(file.problem());
  const int G = backgroundCount;
  backgroundEnvs.assign(static_cast<std::size_t>(G), {0.0, 0.0});
  for (int g = 0; g < G; ++g)
    if (!file.Pair(R + 3 + g, "a background environment", backgroundEnvs[g].first, backgroundEnvs[g].second))
      return formatError(file.problem());
  if (!file.Count(R + G + 4, 3, 0, "surface species count", surfaceSpeciesCount) ||
      !file.Count(R + G + 5, 3, 0, "bulk species count", bulkSpeciesCount) ||
      !file.Indices(R + G + 7, 3, surfaceSpeciesCount, surfacePicEnv) ||
      !file.Indices(R + G + 8, 3, surfaceSpeciesCount, surfaceFluidEnv))
    return formatError(file.problem());
  for (int k = 0; k < surfaceSpeciesCount; ++k) {
    if (surfacePicEnv[k] >= kase.picSpeciesCount)
      return formatError("Surface species " + std::to_string(k) + " references invalid PIC environment.");
    if (surfaceFluidEnv[k] >= kase.fluidSpeciesCount)
      return formatError("Surface species " + std::to_string(k) + " references invalid fluid environment.");
  }
  if (!file.Indices(R + G + 10, 3, bulkSpeciesCount, bulkPicEnv) ||
      !file.Indices(R + G + 11, 3, bulkSpeciesCount, bulkFluidEnv) ||
      !file.Indices(R + G + 12, 3, bulkSpeciesCount, bulkBackgroundEnv))
    return formatError(file.problem());
  for (int j = 0; j < R; ++j) reactors.push_back(NewTableReactor());
  for (int k = 0; k < bulkSpeciesCount; ++k) {
    const int p = bulkPicEnv[k], f = bulkFluidEnv[k], g = bulkBackgroundEnv[k];
    const int sources = (p >= 0) + (f >= 0) + (g >= 0);
    const char* fault = sources >= 2                    ? " has multiple Zadizi species."
                        : sources == 0                  ? " has no corresponding Zadizi species."
                        : p >= kase.picSpeciesCount     ? " references invalid PIC environment."
                        : f >= kase.fluidSpeciesCount   ? " references invalid fluid environment."
                        : g >= G                        ? " references invalid background environment."
                                                        : nullptr;
    if (fault) return formatError("Bulk species " + std::to_string(k) + fault);
  }
  std::set<int> paired;
  for (int i = 0; i < N; ++i) {
    int s = 0, r = 0;
    if (!file.Count(R + G + 14 + 2 * i, 1, -2147483647, "surface number", s)) return formatError(file.problem());
    const auto surface = kase.kineticSurfaces.find(s - 1);
    if (surface == kase.kineticSurfaces.end()) return formatError("Surface " + std::to_string(s) + " not found");
    if (!paired.insert(s - 1).second)
      return formatError("Surface " + std::to_string(s) + " has a second reactor line (line " +
                         std::to_string(R + G + 15 + 2 * i) + ")");
    if (!file.Count(R + G + 15 + 2 * i, 1, -2147483647, "reactor number", r)) return formatError(file.problem());
    if (r < 1 || r > R)
      return formatError("line " + std::to_string(R + G + 16 + 2 * i) + ": reactor " + std::to_string(r) +
                         " of surface " + std::to_string(s) + " is not one of 1.." + std::to_string(R));
    surfaceReactor[s - 1] = r - 1;
    surfaceQuantities[s - 1] = SurfQuantities{1.0, 0, 0, 0, 0};
    if (surface->second.find("Pyrolan") != std::string::npos) libraryReactors = true;
  }
  int surfaceTotal = 0, gasTotal = 0;
  for (int j = 0; j < R; ++j) {
    PyrReactor& reactor = reactors[j];
    reactor.reactorIndex = j;
    reactor.keywordFile = reactorFiles[j];
    if (!reactor.CreateReactor(log, kase.processRank)) return false;
    reactor.Define(log);
    for (int k = 0; k < reactor.bulkSpeciesTotal; ++k) reactor.bulkToSurfaceSpecies.push_back(surfaceTotal++);
    for (int i = 0; i < reactor.gasSpeciesCount(); ++i) reactor.gasToBulkSpecies.push_back(gasTotal++);
  }
  if (surfaceTotal != surfaceSpeciesCount) {
    log << "Number of surface materials in " << name << '\n'
        << "does not match those in Pyrolan files: \n"
        << surfaceTotal << ' ' << surfaceSpeciesCount << '\n';
    return false;
  }
  if (gasTotal != bulkSpeciesCount) {
    log << "Number of gas materials in " << name << '\n'
        << "does not match those in Pyrolan files: \n"
        << gasTotal << ' ' << bulkSpeciesCount << '\n';
    return false;
  }
  return true;
}

}  // namespace tarrow
