// The serial HDF5 result file "DURAVA_results.h5", written on the control
// rank from the full-length copies of every mesh node's values. One open per
// writer call, closed before it returns.
#include <algorithm>
#include <string>
#include <vector>

#include "driver/H5Series.h"
#include "driver/ResultWriters.h"
#include "driver/WriterGuard.h"
#include "driver/results/H5Layer.h"

namespace tarrow::driver {

using results::H5File;

std::string SerialResultPath(const ResultRecord& r) {
  return r.resultDir.empty() ? "DURAVA_results.h5" : r.resultDir + "/DURAVA_results.h5";
}

namespace {

std::vector<double> NodeCoordinates(const ResultSource& s, const Columns& c) {
  std::vector<double> xyz;
  xyz.reserve(3 * c.size());
  for (std::size_t k = 0; k < c.size(); ++k)
    for (double x : (*s.coords)[c.Global(k)]) xyz.push_back(x);
  return xyz;
}

// Row series: created with the first row on a writer's first output, one row
// added on every later one.
void Row(H5File& f, bool first, const std::string& path, const std::vector<double>& row, int deflate) {
  const int n = static_cast<int>(row.size());
  if (first) results::HDF5InitWrite(f, path, n, row, deflate);
  else results::HDF5StepWrite(f, path, n, row);
}
void Row(H5File& f, bool first, const std::string& path, const std::vector<int>& row, int deflate) {
  const int n = static_cast<int>(row.size());
  if (first) results::HDF5InitWriteInt(f, path, n, row, deflate);
  else results::HDF5StepWriteInt(f, path, n, row);
}

void Time(H5File& f, bool first, const std::string& path, double t, int deflate) {
  if (first) f.InitTime(path, t, deflate);
  else f.StepTime(path, t);
}

void NewGroup(H5File& f, const std::string& group, int flag, bool withFlag, int deflate) {
  f.CreateGroup(group);
  if (withFlag) results::IndexFlagSet(f, flag, group + "/Flag", deflate);
}

}  // namespace

// Shared by the serial and per-rank field writers: the time row, the
// fourteen field series and, with transport, the eight transport series.
void WriteFieldSeries(ResultRecord& r, const ResultSource& s, H5File& f, const Columns& c, bool first,
                      bool flags) {
  const int z = s.deflate;
  // Kept between frames: a frame refills the rows without fresh pages.
  static FieldRows field;
  // Every series before the first write: one that stops the run leaves the
  // file without a time row its series lack.
  GatherField(s, c, field);
  TransportRows tr;
  if (s.transportOn) GatherTransport(r, s, c, tr);
  if (first) {
    NewGroup(f, "/vuzUVORIZ_results", 1, flags, z);
    f.EnsureGroup("/Times");
  }
  Time(f, first, "/Times/Time", s.OutputTime(), z);
  for (std::size_t i = 0; i < field.real.size(); ++i)
    Row(f, first, std::string("/vuzUVORIZ_results/") + FieldRows::kNames[i], field.real[i], z);
  Row(f, first, "/vuzUVORIZ_results/ArcNode", field.arcNode, z);
  if (!s.transportOn) return;
  if (first) NewGroup(f, "/radDURAVA_results", 0, flags, z);
  for (std::size_t i = 0; i < tr.real.size(); ++i)
    Row(f, first, std::string("/radDURAVA_results/") + TransportRows::kNames[i], tr.real[i], z);
}

// The particle-in-cell moments of every species (set s + 1 as species s),
// the node charge after species 0.
void WriteMomentSeries(const ResultSource& s, H5File& f, const Columns& c, bool first, bool flags) {
  const int z = s.deflate;
  std::vector<std::array<std::vector<double>, 5>> sets(static_cast<std::size_t>(std::max(s.speciesCount, 0)));
  for (int sp = 0; sp < s.speciesCount; ++sp) GatherMoments(s, c, sp + 1, sets[static_cast<std::size_t>(sp)]);
  if (first) NewGroup(f, "/picDURAVA_results", 1, flags, z);
  static constexpr std::array<const char*, 5> kMoment{"/Density", "/px", "/py", "/pz", "/Temp"};
  for (int sp = 0; sp < s.speciesCount; ++sp) {
    const auto& set = sets[static_cast<std::size_t>(sp)];
    for (int m = 0; m < 5; ++m) Row(f, first, "/picDURAVA_results" + std::string(kMoment[m]) + std::to_string(sp), set[m], z);
    if (sp == 0) {
      std::vector<double> charge;
      c.Read(s.picDurava, charge);
      Row(f, first, "/picDURAVA_results/Zadizi", charge, z);
    }
  }
}

void WriteFluxSeries(const ResultSource& s, H5File& f, const Columns& c, bool first, bool flags, int table) {
  const int z = s.deflate;
  const std::string group = "/fluxDURAVA_results/FluxDurava" + std::to_string(table + 1);
  if (first) {
    if (table == 0) NewGroup(f, "/fluxDURAVA_results", 0, flags, z);
    f.CreateGroup(group);
  }
  if (!s.fluxTables) return;
  std::vector<double> row;
  const auto& bins = (*s.fluxTables)[table];
  for (std::size_t i = 0; i < bins.size(); ++i) {
    c.ReadTable(&bins[i], row);
    Row(f, first, group + "/EBin" + std::to_string(i), row, z);
  }
}

void WriteSpaceSeries(const ResultSource& s, H5File& f, const Columns& c, bool first, bool flags) {
  const int z = s.deflate;
  if (first) NewGroup(f, "/spaceDURAVA_results", 1, flags, z);
  std::vector<double> row;
  if (s.picBarometric) {
    c.Read(s.barometric, row);
    Row(f, first, "/spaceDURAVA_results/Barometric", row, z);
  }
  if (s.picNonlinear) {
    c.Read(s.nonlinear, row);
    Row(f, first, "/spaceDURAVA_results/NonLinear", row, z);
  }
  if (!s.wakeDensities) return;
  for (std::size_t k = 0; k < s.wakeDensities->size(); ++k) {
    c.Read(&(*s.wakeDensities)[k], row);
    Row(f, first, "/spaceDURAVA_results/SpaceDurava" + std::to_string(k + 1), row, z);
  }
}

void WriteNodeDescription(const ResultSource& s, H5File& f, const Columns& c, bool flags) {
  const int z = s.deflate;
  const std::uint64_t n = c.size();
  NewGroup(f, "/preDURAVA_results", 1, flags, z);
  NodeDescription d = DescribeNodes(s, c);
  f.WriteTable("/preDURAVA_results/Boundary", d.boundary.data(), {n, 1}, z);
  f.WriteTable("/preDURAVA_results/Body", d.body.data(), {n, 1}, z);
  f.WriteTable("/preDURAVA_results/Material", d.material.data(), {n, 1}, z);
  if (!s.mappedBFields) return;
  std::vector<double> b;
  static constexpr std::array<const char*, 3> kB{"/preDURAVA_results/Bx", "/preDURAVA_results/By",
                                                 "/preDURAVA_results/Bz"};
  for (int i = 0; i < 3; ++i) {
    c.Read(s.bField[i], b);
    f.WriteTable(kB[i], b.data(), {n}, z);
  }
}

void WriteMesh(const ResultSource& s, H5File& f, const Columns& c, const std::vector<int>* elementList,
               const std::unordered_map<int, int>* local) {
  const int z = s.deflate;
  f.EnsureGroup("/Mesh");
  const std::vector<double> xyz = NodeCoordinates(s, c);
  f.WriteTable("/Mesh/Nodes", xyz.data(), {c.size(), 3}, z);
  static const Rows none;
  std::size_t width = 9;
  const std::vector<int> rows = ElementRows(s.volumeElements ? *s.volumeElements : none, elementList, local, width);
  f.WriteTable("/Mesh/Elements", rows.data(), {rows.size() / width, width}, z);
}

void PrintPreResultsHDF5(ResultRecord& r, const ResultSource& s) {
  if (!IsControlRank()) return;
  Guarded(r, [&] {
    H5File f = H5File::OpenResult(SerialResultPath(r), r.hdf5FileMade, H5File::Format::Default);
    const Columns c = Columns::Serial(s.NodeCount());
    WriteMesh(s, f, c, nullptr, nullptr);
    std::vector<int> index(c.size());
    for (std::size_t k = 0; k < index.size(); ++k) index[k] = static_cast<int>(k);
    f.WriteTable("/Mesh/Index", index.data(), {index.size(), 1}, s.deflate);
    WriteNodeDescription(s, f, c, true);
    f.Close();
  });
}

void PrintResultsHDF5(ResultRecord& r, const ResultSource& s) {
  if (s.minimalFileWriting || !IsControlRank()) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(SerialResultPath(r));
    WriteFieldSeries(r, s, f, Columns::Serial(s.NodeCount()), r.femResultsFirst, true);
    f.Close();
    r.femResultsFirst = false;
    *kConsole << "\n";
  });
}

void PrintPICResultsHDF5(ResultRecord& r, const ResultSource& s) {
  if (s.minimalFileWriting || !IsControlRank()) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(SerialResultPath(r));
    WriteMomentSeries(s, f, Columns::Serial(s.NodeCount()), r.picResultsFirst, true);
    f.Close();
    r.picResultsFirst = false;
  });
}

void PrintFluxValuesHDF5(ResultRecord& r, const ResultSource& s, int table) {
  if (!IsControlRank() || table < 0 || table > 2) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(SerialResultPath(r));
    WriteFluxSeries(s, f, Columns::Serial(s.NodeCount()), r.fluxResultsFirst, true, table);
    f.Close();
    if (table == 2) r.fluxResultsFirst = false;
  });
}

void PrintSpaceDuravaHDF5(ResultRecord& r, const ResultSource& s) {
  if (!IsControlRank()) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(SerialResultPath(r));
    WriteSpaceSeries(s, f, Columns::Serial(s.NodeCount()), r.spaceDuravaFirst, true);
    f.Close();
    r.spaceDuravaFirst = false;
  });
}

bool CheckResultSettings(ResultRecord& r, const ResultSource& s, bool perRank) {
  Guarded(r, [&] {
    if (!results::DeflateLevelValid(s.deflate))
      throw WriterFailure{"HDF5 deflate level " + std::to_string(s.deflate), "", "check",
                          "outside 0-9; set by the \"HDF5 =\" or \"HDF5Parallel =\" line of durava.call or "
                          "duravaLimit.dat"};
    const std::string path = perRank ? RankResultPath(r, s.myRank) : SerialResultPath(r);
    const std::string problem = results::ResultPathProblem(path);
    if (!problem.empty()) throw WriterFailure{path, "", "result file check", problem};
  });
  return !r.writersFailed;
}

}  // namespace tarrow::driver
