// ElmerPost and plain text result files, written on the control rank.
#include <fstream>
#include <string>
#include <vector>

#include "driver/DriverStatics.h"
#include "driver/ResultWriters.h"
#include "driver/WriterGuard.h"
#include "driver/results/ElmerPost.h"

namespace tarrow::driver {

namespace {

using results::Declaration;
using results::LineBuffer;

constexpr std::size_t kChunk = 1u << 16;

const std::vector<std::array<double, 3>>& CoordsOf(const ResultSource& s) {
  static const std::vector<std::array<double, 3>> none;
  return s.coords ? *s.coords : none;
}
const Rows& RowsOf(const Rows* rows) {
  static const Rows none;
  return rows ? *rows : none;
}

void MeshSection(const TextFile& f, const ResultSource& s, const std::vector<Declaration>& d, int components,
                 int frames) {
  results::WriteMeshSection(*f.out, CoordsOf(s), RowsOf(s.volumeElements), RowsOf(s.boundaryElements), d,
                            components, frames);
  FlushChecked(f);
}

void ComponentCount(const std::vector<Declaration>& d, int& count) {
  count = 0;
  for (const auto& x : d) count += x.text.rfind("vector: ", 0) == 0 ? 3 : 1;
}

void Header(const TextFile& f, const ResultSource& s, const std::vector<Declaration>& d, int frames) {
  int components = 0;
  ComponentCount(d, components);
  MeshSection(f, s, d, components, frames);
}

// One value line or row per column: the row number and coordinates first in
// the plain form, then the columns' values in the value layout.
struct Table {
  std::vector<const std::vector<double>*> real;
  const std::vector<int>* marker = nullptr;
  std::size_t markerAt = 0;  // position of the integer column among the values
};

void WriteRows(const TextFile& f, const ResultSource& s, const Table& t, std::size_t n, bool plain, LineBuffer& b) {
  const auto& coords = CoordsOf(s);
  for (std::size_t k = 0; k < n; ++k) {
    if (plain) {
      b.Int(static_cast<long long>(k), 10);
      for (double x : coords[k]) b.Sci(x);
    }
    for (std::size_t i = 0; i <= t.real.size(); ++i) {
      if (t.marker && i == t.markerAt) b.Int((*t.marker)[k], 15);
      if (i < t.real.size()) b.Sci((*t.real[i])[k]);
    }
    b.Char('\n');
    if (b.size() > kChunk) b.WriteTo(*f.out);
  }
  b.WriteTo(*f.out);
  FlushChecked(f);
}

void ColumnLabels(LineBuffer& b, const std::vector<std::string>& labels, int width) {
  b.Left("Node", 10);
  for (const char* l : {"x-location", "y-location", "z-location"}) b.Left(l, 15);
  for (const auto& l : labels) b.Left(l, width);
  b.Char('\n');
}

void BlockStart(LineBuffer& b, double time, int digits, const std::vector<std::string>& labels, int width = 15) {
  results::BlockHead(b, time, digits);
  ColumnLabels(b, labels, width);
}

const std::vector<Declaration>& FieldDeclarations() {
  static const std::vector<Declaration> d{{"scalar: Potential", 18}, {"vector: Efield", 15}, {"vector: Bfield", 15},
                                          {"vector: JDens", 15},     {"scalar: Sigma", 15},  {"scalar: ArcNode", 18},
                                          {"scalar: EnDens", 15},    {"scalar: ChDens", 15}};
  return d;
}

const std::vector<Declaration>& TransportDeclarations() {
  static const std::vector<Declaration> d{{"scalar: Transport", 18}, {"scalar: FluxDens", 18},
                                          {"scalar: IDose", 15},     {"scalar: TotalIDose", 22},
                                          {"scalar: NonIDose", 20},  {"scalar: TotalNonIDose", 23},
                                          {"scalar: LET", 15},       {"scalar: TotalLET", 18}};
  return d;
}

const std::vector<std::vector<double>>& FluxTable(const ResultSource& s, int table) {
  static const std::vector<std::vector<double>> none;
  return s.fluxTables && table >= 0 && table < 3 ? (*s.fluxTables)[table] : none;
}

void FieldFrame(ResultRecord& r, const ResultSource& s, TextFiles& f) {
  const bool plain = !kElmerOut;
  const std::size_t n = s.NodeCount();
  const Columns c = Columns::Serial(n);
  LineBuffer b;
  if (r.femResultsFirst && s.transportOn)
    for (auto* total : {&r.totalIonDose, &r.totalNonIonDose, &r.totalLET})
      if (total->size() < n) total->resize(n, 0.0);
  FieldRows field;
  GatherField(s, c, field);
  // Both frames' values before either is written: a series that stops the
  // run leaves no frame written in one file and missing from the other.
  const bool transport = s.transportOn && f.transport.out;
  TransportRows tr;
  if (transport) GatherTransport(r, s, c, tr);
  Table t;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) t.real.push_back(&field.real[i]);
  t.marker = &field.arcNode;
  t.markerAt = 11;
  const double time = s.OutputTime();
  if (plain) {
    BlockStart(b, time, 12, {"Potential", "Ex", "Ey", "Ez", "Bx", "By", "Bz", "Jx", "Jy", "Jz", "Sigma", "ArcNode",
                             "EnergyDens", "DuravaDens"});
  } else {
    ++ElmerTime1;
    results::FrameLine(b, ElmerTime1, time);
  }
  WriteRows(f.field, s, t, n, plain, b);
  if (transport) {
    Table u;
    for (int i : {7, 6, 0, 3, 1, 4, 2, 5}) u.real.push_back(&tr.real[i]);
    if (plain)
      BlockStart(b, time, 12,
                 {"Transport", "FluxDens", "IDose", "TotalIDose", "NonIDose", "TotalNonIDose", "LET", "TotalLET"});
    else
      results::FrameLine(b, ElmerTime1, time);
    WriteRows(f.transport, s, u, n, plain, b);
  }
  r.femResultsFirst = false;
}

}  // namespace

void PrintElmerHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames) {
  if (!IsControlRank()) return;
  Guarded(r, [&] {
    Header(f.field, s, FieldDeclarations(), frames);
    if (s.transportOn && f.transport.out) Header(f.transport, s, TransportDeclarations(), frames);
  });
}

void PrintFinalEHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames) {
  if (!IsControlRank()) return;
  Guarded(r, [&] { Header(f.field, s, FieldDeclarations(), frames); });
}

void PrintResults(ResultRecord& r, const ResultSource& s, TextFiles& f) {
  if (s.minimalFileWriting || !IsControlRank()) return;
  Guarded(r, [&] { FieldFrame(r, s, f); });
  kGCout->precision(6);
}

void PrintPreResults(ResultRecord& r, const ResultSource& s, const std::string& path) {
  if (!IsControlRank()) return;
  Guarded(r, [&] {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    TextFile f{&out, path};
    if (!out.is_open()) throw WriterFailure{path, "", "open", "the file cannot be opened for writing"};
    const std::size_t n = s.NodeCount();
    const Columns c = Columns::Serial(n);
    NodeDescription d = DescribeNodes(s, c);
    std::vector<std::string> labels{"Boundary", "Body", "Material"};
    std::array<std::vector<double>, 3> b3;
    if (s.mappedBFields) {
      for (const char* l : {"Bx", "By", "Bz"}) labels.push_back(l);
      for (int i = 0; i < 3; ++i) c.Read(s.bField[i], b3[i]);
    }
    LineBuffer b;
    BlockStart(b, 0.0, 12, labels);
    const auto& coords = CoordsOf(s);
    for (std::size_t k = 0; k < n; ++k) {
      b.Int(static_cast<long long>(k), 10);
      for (double x : coords[k]) b.Sci(x);
      b.Int(d.boundary[k], 15);
      b.Int(d.body[k], 15);
      b.Int(d.material[k], 15);
      if (s.mappedBFields)
        for (const auto& v : b3) b.Sci(v[k]);
      b.Char('\n');
      if (b.size() > kChunk) b.WriteTo(out);
    }
    b.WriteTo(out);
    FlushChecked(f);
    out.close();
    if (out.fail()) throw WriterFailure{path, "", "close", "the stream is in a failed state"};
  });
}

namespace {

int MomentSets(const ResultSource& s) { return s.speciesCount + 1; }

std::vector<Declaration> PicDeclarations(const ResultSource& s) {
  std::vector<Declaration> d{{"scalar: Zadizi", 18}};
  for (int k = 0; k < MomentSets(s); ++k)
    for (const char* m : {"Density", "px", "py", "pz", "Temp"}) d.push_back({"scalar: " + std::string(m) + std::to_string(k), 18});
  return d;
}

}  // namespace

void PrintEPICHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames) {
  if (!IsControlRank()) return;
  Guarded(r, [&] { Header(f.pic, s, PicDeclarations(s), frames); });
}

void PrintPICResults(ResultRecord& r, const ResultSource& s, TextFiles& f) {
  if (s.minimalFileWriting || !IsControlRank()) return;
  Guarded(r, [&] {
    const bool plain = !kElmerOut;
    const std::size_t n = s.NodeCount();
    const Columns c = Columns::Serial(n);
    std::vector<std::vector<double>> columns(1 + 5 * MomentSets(s));
    c.Read(s.picDurava, columns[0]);
    std::array<std::vector<double>, 5> set;
    for (int k = 0; k < MomentSets(s); ++k) {
      GatherMoments(s, c, k, set);
      for (int m = 0; m < 5; ++m) columns[1 + 5 * k + m] = std::move(set[m]);
    }
    Table t;
    for (const auto& col : columns) t.real.push_back(&col);
    LineBuffer b;
    const double time = s.OutputTime();
    if (plain) {
      std::vector<std::string> labels{"Zadizi"};
      for (int k = 0; k < MomentSets(s); ++k)
        for (const char* m : {"Density", "px", "py", "pz", "Temp"}) labels.push_back(m + std::to_string(k));
      BlockStart(b, time, 9, labels, 18);
    } else {
      ++r.ElmerTime2;
      results::FrameLine(b, r.ElmerTime2, time);
    }
    WriteRows(f.pic, s, t, n, plain, b);
  });
  kGCout->precision(6);
}

void PrintSpaceDurava(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames) {
  if (!IsControlRank()) return;
  Guarded(r, [&] {
    const bool plain = !kElmerOut;
    const std::size_t n = s.NodeCount();
    const Columns c = Columns::Serial(n);
    const std::size_t species = s.wakeDensities ? s.wakeDensities->size() : 0;
    std::vector<std::vector<double>> columns;
    std::vector<std::string> labels;
    std::vector<Declaration> d;
    for (std::size_t k = 0; k < species; ++k) {
      columns.emplace_back();
      c.Read(&(*s.wakeDensities)[k], columns.back());
      labels.push_back("SpaceDurava" + std::to_string(k + 1));
      d.push_back({"scalar: SC" + std::to_string(k + 1), 15});
    }
    if (s.picBarometric) {
      columns.emplace_back();
      c.Read(s.barometric, columns.back());
      labels.push_back("Barometric");
      d.push_back({"scalar: Barometric", 15});
    }
    if (s.picNonlinear) {
      columns.emplace_back();
      c.Read(s.nonlinear, columns.back());
      labels.push_back("Nonlinear");
      d.push_back({"scalar: Nonlinear", 15});
    }
    Table t;
    for (const auto& col : columns) t.real.push_back(&col);
    LineBuffer b;
    const double time = s.OutputTime();
    if (plain) {
      BlockStart(b, time, 12, labels);
    } else {
      if (r.spaceDuravaTextFirst) {
        r.spaceDuravaTextFirst = false;
        Header(f.space, s, d, frames);
      }
      results::FrameLine(b, ElmerTime1, time);
    }
    WriteRows(f.space, s, t, n, plain, b);
  });
  kConsole->precision(6);
}

void PrintEFluxHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames, int table) {
  if (!IsControlRank() || table < 0 || table > 2) return;
  Guarded(r, [&] {
    std::vector<Declaration> d;
    for (std::size_t i = 0; i < FluxTable(s, table).size(); ++i) d.push_back({"scalar: EBin" + std::to_string(i), 15});
    Header(f.flux[table], s, d, frames);
  });
}

void PrintFluxValues(ResultRecord& r, const ResultSource& s, TextFiles& f, int table) {
  if (!IsControlRank() || table < 0 || table > 2) return;
  Guarded(r, [&] {
    const bool plain = !kElmerOut;
    const std::size_t n = s.NodeCount();
    const Columns c = Columns::Serial(n);
    const auto& bins = FluxTable(s, table);
    std::vector<std::vector<double>> columns(bins.size());
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < bins.size(); ++i) {
      c.ReadTable(&bins[i], columns[i]);
      labels.push_back("EBin" + std::to_string(i));
    }
    Table t;
    for (const auto& col : columns) t.real.push_back(&col);
    LineBuffer b;
    const double time = s.OutputTime();
    if (plain) BlockStart(b, time, 12, labels);
    else results::FrameLine(b, ElmerTime1, time);
    WriteRows(f.flux[table], s, t, n, plain, b);
  });
  kConsole->precision(6);
}

}  // namespace tarrow::driver
