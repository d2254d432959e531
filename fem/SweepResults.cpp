#include "fem/SweepResults.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "mesh/AdaptiveFiles.h"
#include "mesh/MeshRecord.h"

namespace tarrow::sweeps {

namespace {

constexpr double kProbeY = 0.3141593;
constexpr double kProbeHalfWidth = 0.001;

template <class... Args>
void Append(std::string& out, const char* format, Args... args) {
  char line[192];
  const int n = std::snprintf(line, sizeof line, format, args...);
  out.append(line, static_cast<std::size_t>(n));
}

}  // namespace

std::string ResultFileText(const MeshRecord& mesh, const std::vector<double>& solution) {
  const auto& nodes = mesh.meshNodeCoords;
  std::string out;
  out.reserve(nodes.size() * 64 + (mesh.volumeElements.size() + mesh.boundaryElements.size()) * 40);
  Append(out, "   %zu   %zu   1   1 %-18s\n", nodes.size(), mesh.volumeElements.size() + mesh.boundaryElements.size(),
         "scalar: Potential");
  out += "#File started at: \n";
  for (const auto& x : nodes) Append(out, "  %-15.6e%-15.6e%-15.6e\n", x[0], x[1], x[2]);
  out += "#group all\n";
  for (const auto& e : mesh.volumeElements)
    if (e.size() == 4) Append(out, "w%d   303    %-10d%-10d%-10d\n", e[3], e[0], e[1], e[2]);
  for (const auto& e : mesh.boundaryElements)
    if (e.size() == 3) Append(out, "bound1   202    %-10d%-10d\n", e[0], e[1]);
  out += "#endgroup all\n";
  Append(out, "#time      1     1  %.9e\n", 1e-06);
  for (std::size_t i = 0; i < nodes.size(); ++i) Append(out, "%-15.6e\n", i < solution.size() ? solution[i] : 0.0);
  return out;
}

std::string ComparisonText(const MeshRecord& mesh, const std::vector<double>& solution, const ExactSolution& exact) {
  std::string out;
  const auto& nodes = mesh.meshNodeCoords;
  for (std::size_t i = 0; i < nodes.size() && i < solution.size(); ++i) {
    const double x = nodes[i][0], y = nodes[i][1];
    if (std::abs(y - kProbeY) < kProbeHalfWidth) Append(out, "%.6e %.6e %.6e %.6e\n", x, y, exact(x, y), solution[i]);
  }
  return out;
}

void ListNodes(std::ostream& out, const MeshRecord& mesh, const std::vector<double>& solution,
               const ExactSolution& exact) {
  std::ostringstream s;  // default format, whatever `out` was left with
  const auto& nodes = mesh.meshNodeCoords;
  for (std::size_t i = 0; i < nodes.size() && i < solution.size(); ++i) {
    const double x = nodes[i][0], y = nodes[i][1];
    s << x << ' ' << y << ' ' << exact(x, y) << ' ' << solution[i] << '\n';
  }
  out << s.str() << std::flush;
}

bool WriteSweepFiles(const std::string& dir, const ProblemForm& form, int mesh, const MeshRecord& tables,
                     const std::vector<double>& solution, const ExactSolution& exact, std::string& error) {
  const auto path = [&](const char* prefix) {
    const std::string name = prefix + std::to_string(mesh) + ".dat";
    return dir.empty() ? name : dir + "/" + name;
  };
  return mesh::WriteFilesTogether({{path(form.resultPrefix), ResultFileText(tables, solution)},
                                   {path(form.comparePrefix), ComparisonText(tables, solution, exact)}},
                                  error);
}

}  // namespace tarrow::sweeps
