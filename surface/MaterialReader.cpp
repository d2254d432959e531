// The material table ("materials_defined.dat" with its triboelectric tables)
// and the material of each element ("elements_materials.dat").
#include <algorithm>
#include <map>
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "surface/LoaderText.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace loader {
bool& ConductivityLimit() {
  static bool on = true;
  return on;
}
}  // namespace loader

namespace {

using loader::At;
using loader::Integer;
using loader::NextLine;
using loader::Number;
using loader::Tokens;

const char* const kMaterials = "materials_defined.dat";

void MaterialError(MeshInitialize& m, const std::string& where) {
  *kGCout << "Error in surface materials: " << where << '\n';
  m.materialsValid = false;
  if (m.problem.empty()) m.problem = where;
}

// The rows of a triboelectric table file; "" or the problem.
std::string ReadTriboTable(const std::string& file, std::vector<std::vector<double>>& rows) {
  std::istringstream in;
  if (OpenCaseStream(file, in) != FileOpen::kRead) return "open";
  std::string line;
  int number = 0;
  while (NextLine(in, line, number)) {
    const std::vector<std::string> t = Tokens(line);
    if (t.empty()) continue;
    const std::optional<double> time = t.size() == 2 ? Number(t[0]) : std::nullopt;
    const std::optional<double> value = t.size() == 2 ? Number(t[1]) : std::nullopt;
    if (!time || !value) return At(file.c_str(), number) + ": a row needs a time and a value";
    if (!rows.empty() && !(*time > rows.back()[0]))
      return At(file.c_str(), number) + ": times must increase from row to row";
    rows.push_back({*time, *value});
  }
  return "";
}

// Reads one material block into p; "" or the problem (the rest of the file is
// then not read: its lines no longer fall on their fields).
std::string ReadBlock(std::istringstream& in, int& number, PROPERTY& p, int block) {
  std::string line;
  const auto ended = [&] { return std::string(kMaterials) + ": the file ends inside material block " + std::to_string(block); };
  if (!NextLine(in, line, number)) return ended();
  std::vector<std::string> t = Tokens(line);
  if (t.size() < 3) return At(kMaterials, number) + ": a block starts with two labels and the material name";
  p.name = t[2];
  p.nameLine = number;
  if (const std::string bad = loader::NameProblem(p.name); !bad.empty())
    return At(kMaterials, number) + ": the material name " + bad;
  const bool form2 = MeshInitialize::kSEYForm == 2;
  double* const fields[16] = {&p.dielectricConstant,
                              &p.thickness,
                              &p.bulkConductivity,
                              &p.atomicNumber,
                              &p.deltaMax,
                              &p.eMax,
                              form2 ? &p.form2Coefficient1 : &p.range1,
                              form2 ? &p.form2Exponent : &p.exponent1,
                              form2 ? &p.form2Coefficient2 : &p.range2,
                              form2 ? &p.form2ExponentShift : &p.exponent2,
                              &p.protonYield,
                              &p.protonMax,
                              &p.photoemission,
                              &p.surfaceResistivity,
                              &p.density,
                              &p.reservedValue};
  for (int k = 0; k < 16; ++k) {
    if (!NextLine(in, line, number)) return ended();
    t = Tokens(line);
    const std::optional<double> v = t.size() >= 2 ? Number(t[1]) : std::nullopt;
    if (!v) return At(kMaterials, number) + ": a value line needs a label and a number";
    *fields[k] = *v;
    if (fields[k] == &p.bulkConductivity) {
      const double c = p.bulkConductivity;
      if (c > 1e-12 && c <= 1e-8) {
        p.conductor = false;
        if (loader::ConductivityLimit()) p.bulkConductivity = 1e-12;
      } else {
        p.conductor = c > 1e-8 || c < 0.0;
      }
    } else if (fields[k] == &p.surfaceResistivity) {
      if (p.surfaceResistivity >= 0.0 && p.surfaceResistivity < 1e13) p.surfaceResistivity = 1e13;
    }
  }
  p.triboValue = 0.0;
  const std::streampos mark = in.tellg();
  const int markNumber = number;
  if (!NextLine(in, line, number)) return "";
  if (line.find("Tribo") == std::string::npos) {
    in.clear();
    in.seekg(mark);
    number = markNumber;
    return "";
  }
  t = Tokens(line);
  if (line.find(".dat") != std::string::npos) {
    p.hasTriboTable = true;
    if (t.size() < 2) return At(kMaterials, number) + ": a triboelectric line needs a label and a file name";
    if (const FileOpen kind = CaseFileKind(t[1]); kind != FileOpen::kRead && kind != FileOpen::kMissing)
      return At(kMaterials, number) + ": the triboelectric table " + t[1] + " " + FileOpenProblem(kind);
    const std::string problem = ReadTriboTable(t[1], p.triboTable);
    if (problem == "open") {
      *kGCout << "error opening tribo data file" << '\n';
      p.hasTriboTable = false;
      p.triboTable.clear();
      p.triboValue = 0.0;
    } else if (!problem.empty()) {
      return problem;
    }
  } else {
    p.hasTriboTable = false;
    const std::optional<double> v = t.size() >= 2 ? Number(t[1]) : std::nullopt;
    if (!v) return At(kMaterials, number) + ": a triboelectric line needs a label and a number or a table file";
    p.triboValue = *v;
  }
  return "";
}

}  // namespace

void MeshInitialize::ReadMaterials1(int chassis) { ReadMaterials(chassis); }

void MeshInitialize::ReadMaterials(int chassis) {
  std::ostream& log = *kGCout;
  const bool whole = chassis == -1;
  std::map<std::string, int> byName;
  std::istringstream in;
  if (!loader::OpenInput(in, kMaterials, log)) {
    filesOpen = false;
  } else {
    materialsValid = true;
    std::string line;
    int number = 0;
    NextLine(in, line, number);
    const std::vector<std::string> t = Tokens(line);
    const int count = (t.size() >= 2 ? Integer(t[1]) : std::nullopt).value_or(-1);
    // Each block spans lines of its own: a count beyond the file's lines is
    // a wrong header, refused before anything is sized by it.
    const std::string text = in.str();
    const auto lines = static_cast<long long>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (count < 0) {
      MaterialError(*this, At(kMaterials, number) + ": the header needs a label and the number of materials, 0 or more");
    } else if (count > lines - number) {
      MaterialError(*this, At(kMaterials, number) + ": the header names " + std::to_string(count) +
                               " materials, more blocks than the file's " + std::to_string(lines) + " lines can hold");
    } else {
      materials.resize(static_cast<std::size_t>(count));
      nameWidth = 1;
      for (int i = 0; i < count; ++i) {
        PROPERTY& p = materials[static_cast<std::size_t>(i)];
        if (const std::string bad = ReadBlock(in, number, p, i + 1); !bad.empty()) {
          MaterialError(*this, bad);
          break;
        }
        byName[p.name] = i;
        nameWidth = std::max(nameWidth, static_cast<int>(p.name.size()) + 1);
        if (kSEYForm == 1) FitYieldScale(p);
        BSDSet(p);
      }
    }
  }

  std::vector<PROPERTY*>& slots = whole ? kMaterialsEle : elementMaterials;
  slots.assign((whole ? kMeshElems : elements).size(), nullptr);
  const char* const file = "elements_materials.dat";
  std::istringstream assign;
  if (!loader::OpenInput(assign, file, log)) {
    filesOpen = false;
    return;
  }
  materialLineCount = 0;
  std::string line;
  int number = 0;
  int j = 0;
  for (int index = 0; NextLine(assign, line, number); ++index) {
    ++materialLineCount;
    if (!whole) {
      const auto c = kChassis.find(index);
      if (c == kChassis.end() || c->second != chassis) continue;
    }
    const std::vector<std::string> t = Tokens(line);
    int v[4] = {-1000, -1000, -1000, -1000};
    bool integers = true;
    for (std::size_t k = 0; k < 4 && k + 1 < t.size(); ++k) {
      const std::optional<int> x = Integer(t[k + 1]);
      integers = integers && x.has_value();
      if (x) v[k] = *x;
    }
    const auto known = t.empty() ? byName.end() : byName.find(t[0]);
    if (!integers) {
      MaterialError(*this, At(file, number) + ": the material name is followed by four integers");
    } else if (known == byName.end()) {
      log << "problem with material name" << '\n';
      MaterialError(*this, At(file, number) + ": material \"" + (t.empty() ? std::string() : t[0]) +
                               "\" is not defined in materials_defined.dat");
    } else if (j >= static_cast<int>(slots.size())) {
      // More lines than elements: no slot to store; the count check reports it.
      if (problem.empty())
        problem = At(file, number) + ": more lines than the " + std::to_string(slots.size()) + " elements of mesh.dat";
    } else {
      PROPERTY* m = &materials[static_cast<std::size_t>(known->second)];
      if (v[0] > 0 && v[1] < 0) groups[v[0]].push_back(j);
      slots[static_cast<std::size_t>(j)] = m;
      if (!m->conductor) ++dielectricCount;
    }
    ++j;
  }
  if (j < static_cast<int>(slots.size()) && problem.empty())
    problem = std::string(file) + ": " + std::to_string(j) + " lines for the " + std::to_string(slots.size()) +
              " elements of mesh.dat";
}

}  // namespace tarrow
