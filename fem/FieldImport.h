// One imported incident field, read from a table file and evaluated per node.
#pragma once

#include <array>
#include <string>

class FieldImport {
 public:
  std::string fileName;
  int component = 0;  // field component 0, 1 or 2
  bool ok = true;

  // Electric and magnetic field of this import at a node and time. No table
  // is read yet, so both are zero.
  std::array<double, 3> EF(double /*time*/, int /*node*/) const { return {0.0, 0.0, 0.0}; }
  std::array<double, 3> HF(double /*time*/, int /*node*/) const { return {0.0, 0.0, 0.0}; }
};
