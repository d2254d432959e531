#include "surface/SetUpFiles.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CaseLine.h"
#include "core/NumberWords.h"
#include "mesh/MeshText.h"

namespace tarrow {

namespace {

struct Refusal {
  std::string message;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

bool Contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

// The file's lines, or false when it is missing; a file that exists but
// cannot be read is refused.
bool Lines(const char* file, std::vector<std::string>& lines) {
  const FileOpen opened = ReadCaseLines(file, lines);
  if (opened == FileOpen::kMissing) return false;
  if (opened != FileOpen::kRead) throw Refusal{std::string(file) + " " + FileOpenProblem(opened)};
  return true;
}

// The whitespace-separated tokens of a file with the line of each.
class Tokens {
 public:
  Tokens(const char* file, const std::vector<std::string>& lines) : file_(file) {
    for (std::size_t k = 0; k < lines.size(); ++k)
      for (std::string& w : Words(lines[k])) words_.push_back({std::move(w), k + 1});
  }
  bool AtEnd() const { return at_ >= words_.size(); }
  const std::string& Next(const std::string& expected) {
    if (AtEnd())
      throw Refusal{std::string(file_) + ": the file ends where " + expected + " should follow" +
                    (words_.empty() ? std::string() : " (after line " + std::to_string(words_.back().line) + ")")};
    return words_[at_++].text;
  }
  double Real(const std::string& what) {
    const std::string& w = Next(what);
    double v = 0.0;
    if (!mesh::ParseReal(w, v)) Refuse(what + " \"" + w + "\" is not a number");
    return v;
  }
  int Integer(const std::string& what) {
    const std::string& w = Next(what);
    int v = 0;
    if (!mesh::ParseInt(w, v)) Refuse(what + " \"" + w + "\" is not an integer");
    return v;
  }
  [[noreturn]] void Refuse(const std::string& what) const {
    throw Refusal{std::string(file_) + " line " + std::to_string(words_[at_ - 1].line) + ": " + what};
  }

 private:
  struct Word {
    std::string text;
    std::size_t line;
  };
  const char* file_;
  std::vector<Word> words_;
  std::size_t at_ = 0;
};

std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

RunStatus ReadTimeSteps(TimeStepsFile& out) {
  const char* const file = "timeSteps.dat";
  try {
    std::vector<std::string> lines;
    if (!Lines(file, lines))
      return RunStatus::Failed(std::string(file) + ": not found in the working directory; without it no surface step would run");
    Tokens in(file, lines);
    TimeStepsFile f;
    const auto labelled = [&](const char* label) {
      in.Next("the label of " + std::string(label));
      in.Next("the label of " + std::string(label));
    };
    labelled("the first step");
    f.minStep = in.Real("the first step");
    if (!(f.minStep > 0.0)) in.Refuse("the first step " + Number(f.minStep) + " s must be above 0");
    labelled("the largest step");
    f.maxStep = in.Real("the largest step");
    if (!(f.maxStep >= f.minStep))
      in.Refuse("the largest step " + Number(f.maxStep) + " s is below the first step " + Number(f.minStep) + " s");
    labelled("the number of steps");
    f.steps = in.Integer("the number of steps");
    if (f.steps < 0) in.Refuse("the number of steps " + std::to_string(f.steps) + " must not be negative");
    labelled("the duration");
    f.endTime = in.Real("the duration");
    if (in.AtEnd()) {
      out = f;
      return {};
    }
    std::string T = in.Next("the solver line");
    while (Contains(T, "Intensity")) {
      IlluminationPeriod p;
      const std::string block = "the illumination block " + std::to_string(f.periods.size() + 1);
      in.Next("the label of the intensity of " + block);
      p.intensity = in.Real("the intensity of " + block);
      const std::string U = in.Next("the sun or start line of " + block);
      if (Contains(U, "Time")) {
        in.Next("the label of the start time of " + block);
        p.start = in.Real("the start time of " + block);
        const std::string V = in.Next("the step count or sun line of " + block);
        if (Contains(V, "numS")) {
          in.Next("the label of the step count of " + block);
          const int n = in.Integer("the step count of " + block);
          p.steps = n >= 1 ? n : 0;
          in.Next("the sun line of " + block);
        }
      }
      in.Next("the label of the sun direction of " + block);
      p.x = in.Real("the sun direction x of " + block);
      p.y = in.Real("the sun direction y of " + block);
      p.z = in.Real("the sun direction z of " + block);
      f.periods.push_back(p);
      if (in.AtEnd()) {
        out = f;
        return {};
      }
      T = in.Next("the solver line");
    }
    // T is the label of the solver line.
    in.Integer("the first solver value");
    in.Real("the second solver value");
    f.diagonalScaling = in.Integer("the diagonal-scaling switch");
    if (f.diagonalScaling != 0 && f.diagonalScaling != 1)
      in.Refuse("the diagonal-scaling switch " + std::to_string(f.diagonalScaling) + " must be 0 or 1");
    const int order = in.Integer("the BiCGStab(l) degree");
    f.polynomialOrder = order < 2 ? 2 : order;
    f.solverLine = true;
    out = f;
    return {};
  } catch (const Refusal& r) {
    return RunStatus::Failed(r.message);
  }
}

RunStatus ReadDuravaLimit(DuravaLimitFile& out) {
  const char* const file = "duravaLimit.dat";
  try {
    std::vector<std::string> lines;
    DuravaLimitFile f;
    if (!Lines(file, lines)) {
      out = f;
      return {};
    }
    std::vector<std::pair<std::string, std::size_t>> kept;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string& line = lines[k];
      const bool parallel = Contains(line, "HDF5Parallel");
      if (!parallel && !Contains(line, "HDF5")) {
        kept.emplace_back(line, k + 1);
        continue;
      }
      const std::vector<std::string> w = Words(line);
      int level = 0;
      const std::string where = std::string(file) + " line " + std::to_string(k + 1) + ": ";
      if (w.size() < 3 || !mesh::ParseInt(w[2], level))
        return RunStatus::Failed(where + "the third value of an HDF5 line must be the deflate level, an integer");
      if (level < 0 || level > 9) return RunStatus::Failed(where + "the deflate level " + w[2] + " is outside 0 to 9");
      f.deflate = level;
      if (parallel) {
        f.hdf5Parallel = true;
        ++f.hdf5ParallelLines;
      } else {
        f.hdf5Serial = true;
      }
    }
    if (kept.size() >= 1) {
      const std::vector<std::string> w = Words(kept[0].first);
      f.fieldLimitOff = !w.empty() && Contains(w[0], "FALSE");
      f.photoBarrierOn = w.size() >= 2 && Contains(w[1], "TRUE");
    }
    if (kept.size() >= 2) f.stableLevel = Contains(kept[1].first, "2") ? 2 : (Contains(kept[1].first, "3") ? 3 : 0);
    if (kept.size() >= 3) f.shadingOff = Contains(kept[2].first, "OFF");
    if (kept.size() >= 4) f.matrixSolve = Contains(kept[3].first, "MATRIX");
    if (kept.size() >= 5) {
      const std::vector<std::string> w = Words(kept[4].first);
      const std::string where = std::string(file) + " line " + std::to_string(kept[4].second) + ": ";
      double* targets[2] = {&f.fullEfield, &f.reverse};
      for (std::size_t j = 0; j < 2 && j < w.size(); ++j)
        if (!mesh::ParseReal(w[j], *targets[j]))
          return RunStatus::Failed(where + "the " + (j == 0 ? std::string("full-field fraction") : std::string("field-coupling value")) +
                 " \"" + w[j] + "\" is not a number");
    }
    if (kept.size() >= 6) f.adaptive = Contains(kept[5].first, "ADAPTIVE");
    out = f;
    return {};
  } catch (const Refusal& r) {
    return RunStatus::Failed(r.message);
  }
}

bool ReadConvergenceTolerance(double& value, bool& usable) {
  std::istringstream in;
  const FileOpen opened = OpenCaseStream("SurfaceConvergenceTolerance.in", in);
  if (opened == FileOpen::kMissing) return false;
  // A name that is no regular file reads as a value that is not usable.
  double v = 0.0;
  std::string word;
  usable = opened == FileOpen::kRead && static_cast<bool>(in >> word) && ParseNumber(word, v) && v > 0.0 && v < 1.0;
  value = usable ? v : 1e-6;
  return true;
}

RunStatus ReadStabilityControls(StabilityControls& out, bool& present) {
  const char* const file = "SurfaceStabilityControl.in";
  present = false;
  try {
    std::vector<std::string> lines;
    if (!Lines(file, lines)) return {};
    Tokens in(file, lines);
    StabilityControls c;
    c.weight = in.Real("the small derivative weight");
    c.width = in.Real("the small derivative width");
    c.minimumOn = in.Integer("the minimum-derivative switch");
    if (c.minimumOn != 0 && c.minimumOn != 1)
      in.Refuse("the minimum-derivative switch " + std::to_string(c.minimumOn) + " must be 0 or 1");
    c.lowGround = in.Real("the minimum derivative low ground value");
    c.highGround = in.Real("the minimum derivative high ground value");
    c.nominal = in.Real("the minimum derivative nominal value");
    out = c;
    present = true;
    return {};
  } catch (const Refusal& r) {
    return RunStatus::Failed(r.message);
  }
}

RunStatus ReadInitialValues(std::vector<InitialValueLine>& out, bool& present, std::size_t elements,
                              int chassisCount, const std::unordered_map<int, int>* chassisOf, int onlyChassis) {
  const char* const file = "surf_initial.dat";
  present = false;
  out.clear();
  try {
    std::vector<std::string> lines;
    if (!Lines(file, lines)) return {};
    present = true;
    std::size_t last = 0, read = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::vector<std::string> w = Words(lines[k]);
      if (w.empty()) continue;
      const std::string where = std::string(file) + " line " + std::to_string(k + 1) + ": ";
      if (w.size() < 11)
        return RunStatus::Failed(where + "a line needs 11 values (a material name, nine numbers and a chassis number), found " +
               std::to_string(w.size()));
      double values[9];
      for (std::size_t j = 0; j < 9; ++j)
        if (!mesh::ParseReal(w[j + 1], values[j]))
          return RunStatus::Failed(where + "value " + std::to_string(j + 2) + " \"" + w[j + 1] + "\" is not a number");
      InitialValueLine line;
      line.potential = values[0];
      line.field = values[1];
      line.chassisPotential = values[8];
      if (!mesh::ParseInt(w[10], line.chassis)) return RunStatus::Failed(where + "the chassis number \"" + w[10] + "\" is not an integer");
      if (line.chassis < 1 || line.chassis > chassisCount)
        return RunStatus::Failed(where + "chassis " + w[10] + " is outside 1 to " + std::to_string(chassisCount));
      if (chassisOf) {
        const auto e = chassisOf->find(static_cast<int>(read));
        if (e != chassisOf->end() && e->second != line.chassis)
          return RunStatus::Failed(where + "chassis " + w[10] + ", but elements_chassis.dat puts element " + std::to_string(read + 1) +
                 " on chassis " + std::to_string(e->second));
      }
      ++read;
      if (!chassisOf || line.chassis == onlyChassis) out.push_back(line);
      last = k + 1;
    }
    if (read != elements)
      return RunStatus::Failed(std::string(file) + ": " + std::to_string(read) + " element lines for " + std::to_string(elements) +
             " surface elements" + (last ? " (the last at line " + std::to_string(last) + ")" : std::string()));
    return {};
  } catch (const Refusal& r) {
    return RunStatus::Failed(r.message);
  }
}

std::string WritableHere(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_regular_file(status) ||
        !std::fstream(file, std::ios::in | std::ios::out | std::ios::binary))
      return file + ": cannot be created in the working directory";
    return "";
  }
  if (::access(".", W_OK | X_OK) != 0) return file + ": cannot be created in the working directory";
  return "";
}

}  // namespace tarrow
