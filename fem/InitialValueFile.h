// The initial potentials and fields of "fem_initial.dat": one line per mesh
// node in node order, "potential Ex Ey Ez" (short layout, with ELMER_OUT)
// or "x y z potential Ex Ey Ez" (long layout).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <istream>
#include <string>

namespace tarrow {

// Calls `take`(node, potential, E) for every line; the whole file is checked
// first, so nothing is taken from a file with a problem. Returns the problem,
// naming the file and line, or an empty text. Blank lines after the last
// node line are allowed.
std::string ReadInitialValues(std::istream& in, bool shortLayout, std::size_t nodeCount,
                              const std::function<void(std::size_t, double, const std::array<double, 3>&)>& take);

}  // namespace tarrow
