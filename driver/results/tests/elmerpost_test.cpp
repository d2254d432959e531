/*
 * Pins the text of the mesh section character for character, blanks included, by writing small
 * hand-made meshes into a string stream. Each mesh row lists zero-based node numbers and ends with
 * a zero-based body or boundary number, which comes out one higher in the "w" and "bound" labels.
 * Two tests also call HeaderFill for the element count, and one of them checks the lists it fills.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/results/ElmerPost.h"

namespace {

using namespace tarrow::results;

std::string Section(const Rows& volume, const Rows& boundary, const std::vector<std::array<double, 3>>& coords,
                    const std::vector<Declaration>& d, int components, int frames) {
  std::ostringstream o;
  WriteMeshSection(o, coords, volume, boundary, d, components, frames);
  return o.str();
}

TEST(ElmerPost, HexahedronTakesTwoLinesAndCountsOnce) {
  // Nine entries: eight nodes and body 2, hence "w3". The nodes break over two lines of four, yet
  // the element count, second in the header, stays 1.
  const Rows hex{{0, 1, 2, 3, 4, 5, 6, 7, 2}};
  const std::string s = Section(hex, {}, {}, {{"scalar: P", 15}}, 1, 4);
  EXPECT_EQ(s,
            "   0   1   1   4 scalar: P      \n#File started at: \n#group all\n"
            "w3   808    0         1         2         3         \n"
            "     4         5         6         7         \n#endgroup all\n");
}

TEST(ElmerPost, TwoTetrahedraWithMixedBoundaryRowsCarryTheirOwnNumbers) {
  // Boundary rows in table order: a six-node triangle of boundary 5, a
  // triangle of 2, a quadrilateral of 7, a triangle of 3, a two-node line
  // (skipped); the kinds come out in the fixed order, each with its number.
  const Rows volume{{0, 1, 2, 3, 0}, {1, 2, 3, 4, 1}, {0, 1, 2, 3, 4, 0} /* five nodes: skipped */};
  // The last entries 4, 1, 6, 2 come out as 7, 2, 3, 5: quadrilaterals first, then three-node
  // triangles in table order, then six-node ones.
  const Rows boundary{{0, 1, 2, 5, 6, 7, 4}, {0, 1, 2, 1}, {0, 1, 2, 3, 6}, {1, 2, 3, 2}, {0, 1, 9}};
  const std::vector<std::array<double, 3>> coords{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 1e-5}};
  ElementLists lists;
  // Two tetrahedra and four boundary faces make 6; the skipped rows must not count, because the
  // header below states the same number.
  EXPECT_EQ(HeaderFill(volume, boundary, lists), 6);
  const std::string s = Section(volume, boundary, coords, {{"vector: Efield", 15}, {"scalar: ArcNode", 18}}, 4, 2);
  EXPECT_EQ(s,
            "   5   6   4   2 vector: Efield scalar: ArcNode   \n#File started at: \n"
            "  0.000000e+00   0.000000e+00   0.000000e+00   \n"
            "  1.000000e+00   0.000000e+00   0.000000e+00   \n"
            "  0.000000e+00   -1.000000e+00  0.000000e+00   \n"
            "  0.000000e+00   0.000000e+00   1.000000e+00   \n"
            "  1.000000e+00   1.000000e+00   1.000000e-05   \n"
            "#group all\n"
            "w1   504    0         1         2         3         \n"
            "w2   504    1         2         3         4         \n"
            "bound7   404    0         1         2         3         \n"
            "bound2   303    0         1         2         \n"
            "bound3   303    1         2         3         \n"
            "bound5   306    0         1         2         5         6         7         \n"
            "#endgroup all\n");
}

TEST(ElmerPost, EveryDeclarationIsFollowedByABlankAndAnEmptyMeshHasNoElements) {
  // Each text fills its 15 columns exactly, so padding adds nothing and the blank after it has to
  // come from elsewhere; without it two declarations would run together.
  const std::string s = Section({}, {}, {}, {{"scalar: EBin100", 15}, {"scalar: EBin101", 15}}, 2, 0);
  EXPECT_EQ(s, "   0   0   2   0 scalar: EBin100 scalar: EBin101 \n#File started at: \n#group all\n#endgroup all\n");
}

TEST(ElmerPost, QuadraticElementsAreCountedOnce) {
  // Six nodes in a volume row make a wedge, while the same count in a boundary row makes a
  // triangle: the table decides the kind.
  const Rows volume{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {0, 1, 2, 3, 4, 5, 1}};
  ElementLists lists;
  EXPECT_EQ(HeaderFill(volume, {}, lists), 2);
  EXPECT_EQ(lists.tet10Bodies, std::vector<int>{1});
  EXPECT_EQ(lists.wedgeBodies, std::vector<int>{2});
}

}  // namespace
