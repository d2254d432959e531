// The surface results as text: "tarrowSURF_results.dat" (one table of element
// quantities per output step), and with ElmerPost output the node potentials
// and fields per step in "tarrowSURF_results_v2.dat" and the mean element
// potential in "average.dat". The controller gathers one row per element in
// mesh order; only the control rank writes.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace tarrow {

struct SurfaceResultRow {
  std::string material;
  double potential = 0.0, field = 0.0;  // V, V/m
  double env = 0.0, tribo = 0.0, plume = 0.0, transport = 0.0, bulk = 0.0, photo = 0.0;  // A/m^2
  double chassisPotential = 0.0;
  double sey = 0.0, plasma = 0.0, pey = 0.0, backs = 0.0, barrier = 0.0;  // debug columns
  int chassis = 1;
};

class SurfaceTextResults {
 public:
  bool elmerOut = false;  // ElmerPost text output
  bool debug = false;     // the five debug columns

  // Truncates the results file and keeps it open for appending; "" or why
  // it could not be.
  std::string Start();
  // One output step at surface time t; steps is the length of the solver's
  // step table, which the ElmerPost header announces. "" or the problem.
  std::string Write(double t, const std::vector<SurfaceResultRow>& rows, int nameWidth, std::size_t steps);
  // Closes the results file at the end of the run: "" or the problem.
  std::string Close();

 private:
  std::ofstream results_, elmer_;
  bool firstElmer_ = true;
  int elmerFrame_ = 0;
  std::vector<std::vector<double>> nodes_;
  std::vector<std::vector<int>> triangles_;          // 1-based node numbers
  std::vector<std::vector<std::size_t>> nodeTriangles_;  // per node, the triangles that use it
  void StartElmer(std::size_t steps);
};

}  // namespace tarrow
