// Files of one sweep, written on the control rank: the solution as an
// ElmerPost text file ("<result prefix><mesh>.dat") and the comparison of the
// nodes near y = 0.3141593 with the exact solution ("<compare prefix><mesh>.dat").
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "fem/SweepProblems.h"

struct MeshRecord;

namespace tarrow::sweeps {

// The result file: header, nodes, elements (every boundary element named
// "bound1"), one frame of the nodal values.
std::string ResultFileText(const MeshRecord& mesh, const std::vector<double>& solution);

// "x y u u_h" for every node strictly within 0.001 of y = 0.3141593.
std::string ComparisonText(const MeshRecord& mesh, const std::vector<double>& solution, const ExactSolution& exact);

// "x y u u_h" of every node in the stream's default number format.
void ListNodes(std::ostream& out, const MeshRecord& mesh, const std::vector<double>& solution,
               const ExactSolution& exact);

// Both files of `form` for test mesh `mesh` into `dir` ("" for the working
// directory), both or neither. False with `error` naming the file and reason.
bool WriteSweepFiles(const std::string& dir, const ProblemForm& form, int mesh, const MeshRecord& tables,
                     const std::vector<double>& solution, const ExactSolution& exact, std::string& error);

}  // namespace tarrow::sweeps
