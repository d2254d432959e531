#include "surface/SurfaceTextResults.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <limits>
#include <ostream>

#include "core/Globals.h"
#include "surface/LoaderText.h"

namespace tarrow {

namespace {

const std::string kStars(30, '*');

// Appends `text` to `line`, left-justified in `width` columns. The rows are
// built by hand: stream formatting of 16 columns a row bounded the writer.
void Column(std::string& line, const char* text, std::size_t length, std::size_t width) {
  line.append(text, length);
  if (length < width) line.append(width - length, ' ');
}

void Column(std::string& line, double v, std::size_t width) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
  Column(line, buf, static_cast<std::size_t>(r.ptr - buf), width);
}

void Column(std::string& line, int v, std::size_t width) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  Column(line, buf, static_cast<std::size_t>(r.ptr - buf), width);
}

// The ElmerPost inputs: nodes after two header lines, triangles after three.
void ReadElmerInputs(std::vector<std::vector<double>>& nodes, std::vector<std::vector<int>>& triangles) {
  std::string line;
  int number = 0;
  std::istringstream n;
  if (OpenCaseStream("nodes.dat", n) != FileOpen::kRead) *kGCout << "Cannot open nodes.dat: code 68a" << '\n';
  for (int k = 0; n && k < 2; ++k) loader::NextLine(n, line, number);
  while (n && loader::NextLine(n, line, number)) {
    const std::vector<std::string> t = loader::Tokens(line);
    if (t.size() < 4 || !loader::Integer(t[0])) continue;
    std::vector<double> xyz(3, 0.0);
    for (std::size_t k = 0; k < 3; ++k) xyz[k] = loader::Number(t[k + 1]).value_or(0.0);
    nodes.push_back(xyz);
  }
  std::istringstream m;
  if (OpenCaseStream("mesh.dat", m) != FileOpen::kRead) *kGCout << "Cannot open mesh.dat: code 68b" << '\n';
  for (int k = 0; m && k < 3; ++k) loader::NextLine(m, line, number);
  while (m && loader::NextLine(m, line, number)) {
    const std::vector<std::string> t = loader::Tokens(line);
    if (t.size() < 9) continue;
    std::vector<int> tri(3, 0);
    for (std::size_t k = 0; k < 3; ++k) tri[k] = loader::Integer(t[6 + k]).value_or(0);
    triangles.push_back(tri);
  }
}

}  // namespace

std::string SurfaceTextResults::Start() {
  std::ofstream("tarrowSURF_results.dat", std::ios::trunc).close();
  results_.open("tarrowSURF_results.dat", std::ios::app);
  return results_.is_open() ? "" : "tarrowSURF_results.dat: cannot be created in the working directory";
}

std::string SurfaceTextResults::Close() {
  if (!results_.is_open()) return "";
  results_.close();
  return results_.fail() ? "tarrowSURF_results.dat could not be written completely" : "";
}

void SurfaceTextResults::StartElmer(std::size_t steps) {
  std::ofstream("average.dat", std::ios::trunc).close();
  firstElmer_ = false;
  ReadElmerInputs(nodes_, triangles_);
  std::ofstream("tarrowSURF_results_v2.dat", std::ios::trunc).close();
  elmer_.open("tarrowSURF_results_v2.dat", std::ios::app);
  std::ostream& o = elmer_;
  o << "   " << nodes_.size() << "   " << triangles_.size() << "   2   " << steps << ' ' << std::left
    << std::setw(18) << "scalar: Potential" << std::setw(18) << "scalar: Field " << '\n';
  o << "#File started at: " << '\n';
  o << std::scientific << std::setprecision(6);
  for (const auto& n : nodes_) o << "  " << std::setw(15) << n[0] << std::setw(15) << n[1] << std::setw(15) << n[2] << '\n';
  o << "#group all" << '\n';
  nodeTriangles_.assign(nodes_.size(), {});
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    o << "bound0   303    ";
    for (int v : triangles_[i]) {
      o << std::setw(10) << v - 1;
      if (v >= 1 && static_cast<std::size_t>(v) <= nodes_.size()) nodeTriangles_[static_cast<std::size_t>(v - 1)].push_back(i);
    }
    o << '\n';
  }
  o << "#endgroup all" << '\n';
}

std::string SurfaceTextResults::Write(double t, const std::vector<SurfaceResultRow>& rows, int nameWidth,
                                      std::size_t steps) {
  if (kMyRank != kMPIControl) return "";
  if (elmerOut && firstElmer_) StartElmer(steps);
  if (!results_.is_open()) {
    *kGCout << '\n'
            << kStars << '\n'
            << "***** Surface Charging Message: ******" << '\n'
            << "***** Results File Closed Unexpectedly ******" << '\n'
            << "***** Attempting to Re-open Results File ******" << '\n'
            << kStars << '\n';
    results_.open("tarrowSURF_results.dat", std::ios::app);
  }
  std::ostream& o = results_;
  const int W = std::max(15, nameWidth);
  o << '\n' << kStars << '\n' << "***** Simulation Update ******" << '\n' << kStars << '\n';
  o << '\n' << "Current time: " << std::scientific << std::setprecision(14) << t << '\n';
  o << '\n' << "Quantities on the Elements:" << '\n' << std::left << std::setw(W) << "Material";
  const char* const head[] = {"Potential", "Norm_EF", "EnvFlux", "TriboFlux", "PlumeFlux", "G4Flux", "bulkFlux",
                              "PhotoFlux", "Chassis"};
  const char* const debugHead[] = {"SEYFlux", "PlasmaFlux", "PEYFlux", "BacksFlux", "Barrier"};
  for (const char* h : head) o << std::setw(15) << h;
  if (debug)
    for (const char* h : debugHead) o << std::setw(15) << h;
  o << std::setw(15) << "Chassis#" << '\n' << std::setprecision(6);
  double sum = 0.0;
  std::vector<double> potentials, fields;
  std::string line;
  const std::size_t w = static_cast<std::size_t>(W);
  for (const SurfaceResultRow& r : rows) {
    if (elmerOut) {
      potentials.push_back(r.potential);
      fields.push_back(r.field);
    }
    sum += r.potential;
    line.clear();
    Column(line, r.material.data(), r.material.size(), w);
    for (double v : {r.potential, r.field, r.env, r.tribo, r.plume, r.transport, r.bulk, r.photo, r.chassisPotential})
      Column(line, v, 15);
    if (debug)
      for (double v : {r.sey, r.plasma, r.pey, r.backs, r.barrier}) Column(line, v, 15);
    Column(line, r.chassis, 15);
    line += '\n';
    o.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  o.flush();
  std::string problem = o ? "" : "tarrowSURF_results.dat: writing failed";
  if (!elmerOut) return problem;

  const double mean = rows.empty() ? std::numeric_limits<double>::quiet_NaN() : sum / static_cast<double>(rows.size());
  {
    std::ofstream avg("average.dat", std::ios::app);
    avg << t << ' ' << mean << '\n';
    avg.close();
    if (!avg && problem.empty()) problem = "average.dat: writing failed";
  }
  ++elmerFrame_;
  std::ostream& e = elmer_;
  e << "#time      " << elmerFrame_ << "     " << elmerFrame_ << "  " << std::scientific << std::setprecision(9) << t
    << '\n'
    << std::setprecision(6);
  for (const auto& users : nodeTriangles_) {
    double p = 0.0, f = 0.0;
    for (std::size_t i : users) {
      if (i >= potentials.size()) continue;
      p += potentials[i] / static_cast<double>(users.size());
      f += fields[i] / static_cast<double>(users.size());
    }
    e << std::left << std::setw(15) << p << ' ' << f << '\n';
  }
  e.flush();
  if (!e && problem.empty()) problem = "tarrowSURF_results_v2.dat: writing failed";
  return problem;
}

}  // namespace tarrow
