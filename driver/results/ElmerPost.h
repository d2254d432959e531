// The ElmerPost mesh section shared by every ElmerPost writer of the system:
// the twelve element lists, their filling from the mesh tables and the
// element lines, plus the header, node, frame and block-head lines.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/results/TextFormat.h"

namespace tarrow::results {

using Rows = std::vector<std::vector<int>>;

// The twelve lists in their fixed order: seven lists of node rows, then five
// lists of one-based body or boundary numbers.
struct ElementLists {
  Rows triangles, quadrilaterals, triangles6, tetrahedra, tetrahedra10, hexahedra, wedges;
  std::vector<int> tetBodies, hexBodies, wedgeBodies, tet10Bodies, boundaryNumbers;
};

// Appends the mesh's elements to the lists; returns the number of element rows
// appended (each element counted once). Rows of other lengths are skipped.
int HeaderFill(const Rows& volumeElements, const Rows& boundaryElements, ElementLists& lists);

// The element lines of the lists, kinds in the fixed order hexahedra, wedges,
// ten-node tetrahedra, tetrahedra, quadrilaterals, triangles, six-node triangles.
void HeaderWrite(std::ostream& out, const ElementLists& lists);

// One component declaration ("scalar: Potential") and the field it is
// left-justified in. A declaration is always followed by at least one blank.
struct Declaration {
  std::string text;
  int width = 15;
};

// The whole mesh section: header line, "#File started at: ", node lines,
// "#group all", element lines, "#endgroup all".
void WriteMeshSection(std::ostream& out, const std::vector<std::array<double, 3>>& coords,
                      const Rows& volumeElements, const Rows& boundaryElements,
                      const std::vector<Declaration>& declarations, int componentCount, int frames);

// "#time      n     n  t" with the time to nine digits after the point.
void FrameLine(LineBuffer& b, int frame, double time);

// The head of a plain "Simulation Update" block, the time to `digits` digits.
void BlockHead(LineBuffer& b, double time, int digits);

}  // namespace tarrow::results
