// Field and fluid boundary lines, coupled surfaces, circuit boundaries,
// materials and background fields.
#include <sstream>

#include "core/CaseKeywords.h"
#include "core/CaseLine.h"
#include "core/CaseReader.h"
#include "core/CaseTokens.h"
#include "core/CaseWords.h"
#include "core/Globals.h"

namespace tarrow {

void CaseReader::Boundary(const std::string& line, const KeywordEntry&) {
  r_.boundaryTables.emplace_back();
  // The number identifies nothing (boundaries go by line order), so it is
  // read as a word: one that is not an integer must not cost the kind.
  std::string kind;
  CaseTokens t(line);
  t.Skip(3);
  t.Word(kind);

  auto add = [&](const char* key, double v) { r_.boundaryKinds.push_back({{key, v}}); };
  if (Has(kind, "SurfDurava")) {
    r_.surfDuravaBoundaries = true;
    add("SurfDurava", 0.0);
  } else if (Has(kind, "Surf_I_Durava")) {
    r_.independentSurfDuravaBoundaries = true;
    add("Surf_I_Durava", 0.0);
  } else if (Has(kind, "Conductive")) {
    add(c_.fullWave ? "Conductive" : "Regular", 0.0);
  } else if (Has(kind, "OpenCurrent")) {
    double v = -1.0;
    CaseTokens(line).Skip(4).Double(v);
    add("OpenCurrent", v < 0.0 ? 1e-4 : v);
  } else if (Has(kind, "Null")) {
    add("Null", 0.0);
  } else if (Has(kind, ".cir")) {
    CircuitParse(line);
  } else if (Has(kind, ".dat")) {
    const bool opened = TableOrError(kind, r_.boundaryTables.back(), "boundary");
    add(opened ? "BoundFile" : "Regular", 0.0);
  } else {
    add("Regular", WordValue(kind, 0.0));
  }
}

// variant = axis 0, 1, 2.
void CaseReader::VectorBoundary(const std::string& line, const KeywordEntry& entry) {
  auto& kinds = entry.variant == 0   ? r_.vectorBoundaryKindsX
                : entry.variant == 1 ? r_.vectorBoundaryKindsY
                                     : r_.vectorBoundaryKindsZ;
  auto& tables = entry.variant == 0   ? r_.vectorBoundaryTablesX
                 : entry.variant == 1 ? r_.vectorBoundaryTablesY
                                      : r_.vectorBoundaryTablesZ;
  auto& index = entry.variant == 0   ? r_.vectorBoundaryIndexX
                : entry.variant == 1 ? r_.vectorBoundaryIndexY
                                     : r_.vectorBoundaryIndexZ;
  tables.emplace_back();
  // Number and kind are words of their own: a number that is not an integer
  // files the line under 0 and keeps its kind.
  std::string number, kind;
  CaseTokens t(line);
  t.Skip(3);
  t.Word(number);
  t.Skip(1);
  t.Word(kind);
  index[WordValue<int>(number, 0)] = static_cast<int>(tables.size());
  if (Has(kind, "Null")) {
    kinds.push_back({{"Null", 0.0}});
  } else if (Has(kind, ".dat")) {
    const bool opened = TableOrError(kind, tables.back(), "boundary");
    kinds.push_back({{opened ? "BoundFile" : "Regular", 0.0}});
  } else {
    kinds.push_back({{"Regular", WordValue(kind, 0.0)}});
  }
}

void CaseReader::CircuitParse(const std::string& line) {
  std::array<std::string, 7> def;
  def.fill("Null");
  CaseTokens t(line);
  t.Skip(3);
  for (std::string& w : def) t.Word(w);

  std::ostringstream os;
  os << Rule() << "\nCircuit Model:";
  for (const std::string& w : def) os << ' ' << w;
  os << '\n' << Rule() << "\n\n";
  *kGCout << os.str();

  r_.circuitModel = true;
  NoteRequest(r_.circuitLine);
  r_.circuitInput2Tables.emplace_back();
  r_.circuitInput1Tables.emplace_back();
  r_.circuitDefinitions.push_back(def);
  r_.circuitDefinitionLines.push_back({lineNumber_, lineText_});
  if (!Has(def[4], "Null")) {
    r_.boundaryKinds.push_back({{"NGSpiceType", 0.0}});
    r_.ngSpiceTypePresent = true;
    r_.ngSpiceTypeBoundaries.insert(static_cast<int>(r_.boundaryKinds.size()) - 1);
  } else {
    r_.boundaryKinds.push_back({{"Circuit", 0.0}});
  }
  if (Has(def[5], ".dat")) TableOrError(def[5], r_.circuitInput1Tables.back(), "boundary");
  if (Has(def[6], ".dat")) TableOrError(def[6], r_.circuitInput2Tables.back(), "boundary");
}

void CaseReader::QltBoundary(const std::string& line, const KeywordEntry&) {
  int n = -1;
  CaseTokens(line).Skip(2).Int(n);
  if (n > 0) r_.qltBoundaryIds.insert(n - 1);
}

void CaseReader::FieldImport(const std::string& line, const KeywordEntry&) {
  int n = -1, c = -1;
  std::string file;
  CaseTokens t(line);
  t.Skip(3);
  t.Int(n);
  t.Skip(1);
  t.Word(file);
  t.Int(c);
  if (c < 1 || c > 3) {
    FormatError("Incorrect Component for Field Import:" + std::to_string(c));
    return;
  }
  if (n <= 0) return;
  r_.fieldImportOn = true;
  NoteRequest(r_.fieldImportLine);
  r_.fieldImportIds.insert(n - 1);
  r_.fieldImportFiles[n - 1] = file;
  r_.fieldImportComponents[n - 1] = c - 1;
}

void CaseReader::KineticSurface(const std::string& line, const KeywordEntry&) {
  std::string number, model;
  CaseTokens t(line);
  t.Skip(2);
  t.Word(number);
  t.Skip(1);
  t.Word(model);
  const int n = WordValue<int>(number, 0);
  if (n < 0) {
    FormatError("Incorrect Format: Kinetic Surface (durava.call)");
    return;
  }
  r_.kineticSurfaceModels[n - 1] = model;
  r_.kineticSurfaces = true;
}

// variant = fluid equation: 0 temperature, 1 density, 2-4 velocity x, y, z.
void CaseReader::FluidBoundary(const std::string& line, const KeywordEntry& entry) {
  const int q = entry.variant;
  int c = -1, n = 0, marker = 0;
  double p = -1.0;
  std::string kind;
  CaseTokens t(line);
  t.Int(c);
  t.Skip(3);
  if (q == 1) {
    t.Word(kind);
    if (Has(kind, "Pressure_In") || Has(kind, "Pressure_Out")) {
      marker = Has(kind, "Pressure_In") ? 1 : -1;
      t.Word(kind);
    }
    t.Double(p);
  } else if (q >= 2) {
    t.Int(n);
    t.Skip(1);
    t.Word(kind);
  } else {
    t.Word(kind);
  }

  if (c < 1 || c > r_.fluidComponentCount) {
    static const char* const kMessages[] = {"Incorrect Format: Temperature (durava.call)",
                                            "Incorrect Format: Density (durava.call)",
                                            "Incorrect Format: Velocity (durava.call)"};
    FormatError(kMessages[q < 2 ? q : 2]);
    return;
  }
  auto& tables = r_.fluidBoundaryTables[q][c - 1];
  auto& kinds = r_.fluidBoundaryKinds[q][c - 1];
  tables.emplace_back();
  if (q == 1) r_.fluidPressureMarkers[c - 1].push_back(marker);
  if (q >= 2) {
    auto& index = q == 2   ? r_.velocityBoundaryIndexX
                  : q == 3 ? r_.velocityBoundaryIndexY
                           : r_.velocityBoundaryIndexZ;
    index[c - 1][n] = static_cast<int>(tables.size());
  }

  auto add = [&](const char* key, double v) { kinds.push_back({{key, v}}); };
  if (Has(kind, "Null")) {
    add("Null", q == 1 && p > 0.0 && p < 1.0 ? p : 0.0);
  } else if (q == 1 && Has(kind, "DFlux")) {
    add("DFlux", p);
  } else if (q == 1 && Has(kind, "DOpen")) {
    add("DOpen", 0.0);
  } else if (q == 1 && Has(kind, "EFlux")) {
    r_.electronFluxBoundaries = true;
    add("EFlux", 0.0);
  } else if (q == 2 && Has(kind, "Normal")) {
    r_.normalVelocityBoundaries = true;
    add("Normal", 0.0);
  } else if (Has(kind, ".dat")) {
    const bool opened = TableOrError(kind, tables.back(), "boundary");
    add(opened ? "BoundFile" : "Regular", 0.0);
  } else {
    add("Regular", WordValue(kind, 0.0));
  }
}

void CaseReader::MaterialFamily(const std::string& line, const KeywordEntry&) {
  if (Has(line, "Fluid Material")) {
    int c = -1;
    std::array<double, 2> row{1e-05, 1e-06};
    CaseTokens t(line);
    t.Int(c);
    t.Skip(4);
    t.Double(row[0]);
    t.Double(row[1]);
    if (c < 1 || c > r_.fluidComponentCount) {
      FormatError("Incorrect Format: Fluid Material (durava.call)");
      return;
    }
    r_.fluidMaterials[c - 1].push_back(row);
    return;
  }
  MaterialRecord row{};
  const auto m = Fields(row);
  m.permeability() = kPerm;
  m.channelConductivity() = c_.channelConductivity;
  m.postArcConductivity() = c_.postArcConductivity;
  CaseTokens t(line);
  t.Skip(3);
  for (double& v : row) t.Double(v);  // the line gives the entries in storage order
  // Values above 0.001 are relative to vacuum; smaller ones are absolute.
  if (m.permittivity() > 0.001) m.permittivity() *= kVacPerm;
  if (m.permeability() > 0.001) m.permeability() *= kPerm;
  r_.materialDefinitions.push_back(row);
}

// variant = component Ex, Ey, Ez, Bx, By, Bz.
void CaseReader::BackgroundComponent(const std::string& line, const KeywordEntry& entry) {
  std::string word;
  CaseTokens(line).Skip(3).Word(word);
  double& value = r_.backgroundFieldValues[entry.variant];
  if (!Has(word, ".dat")) {
    value = WordValue(word, value);
    if (value != 0.0) r_.backgroundField = true;
    return;
  }
  r_.backgroundField = true;
  TableOrError(word, r_.backgroundFieldTables[entry.variant], "background");
}

void CaseReader::MappedBFields(const std::string& line, const KeywordEntry&) {
  std::string file;
  CaseTokens(line).Skip(3).Word(file);
  r_.mappedBFields = true;
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(Path(file), lines);
  if (opened == FileOpen::kMissing) {
    // Not an error of the case: the run goes on without a mapped field, and
    // the log says so.
    Echo("Error opening source data file: " + file +
             "\nRunning without a mapped magnetic field",
         Frame::kLead);
    r_.mappedBFields = false;
    return;
  }
  if (opened != FileOpen::kRead) {
    SideFileError("Error opening source data file: ", file, FileOpenProblem(opened));
    r_.mappedBFields = false;
    return;
  }
  const std::size_t before = r_.mappedBFieldRows.size();
  // Below the first line (a header) every row is x y z Bx By Bz; a component
  // at or below -1e30 marks a node without a mapped value.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (IsCaseComment(lines[i]) || IsBlankText(lines[i])) continue;
    double v[6];
    const NumberRow row = ReadNumberRow(lines[i], v, 6);
    std::string problem = row.problem;
    if (problem.empty() && row.count < 6)
      problem = "the row holds " + std::to_string(row.count) + " numbers, 6 expected (x y z Bx By Bz)";
    if (!problem.empty()) {
      r_.mappedBFieldRows.resize(before);
      SideFileError("Error reading source data file: ", file, "line " + std::to_string(i + 1) + ": " + problem);
      r_.mappedBFields = false;
      return;
    }
    if (v[3] > -1e30 && v[4] > -1e30 && v[5] > -1e30) r_.mappedBFieldRows.push_back({v[3], v[4], v[5]});
  }
  if (r_.mappedBFieldRows.size() == before) {
    SideFileError("Error reading source data file: ", file,
                  "holds no row of six numbers below its first line");
    r_.mappedBFields = false;
  }
}

}  // namespace tarrow
