// The heap allocations of a matrix rebuild and of a field step, counted by an
// allocation hook in this binary. On a mesh with 8 times the elements they
// may grow by at most one per node added, which is far fewer than the
// elements added, so that no loop over the elements or the element-node
// records allocates. What remains is the Krylov workspace of each solve,
// which grows with the ranks a rank talks to, not with the mesh.
#include <gtest/gtest.h>

#include <ostream>

#include "fem/tests/RootCase.h"
#include "linalg/tests/AllocationCount.h"

namespace {

using namespace fieldtest;

const auto kTwoLayers = [](double, double, double z) { return z < 0.5 ? 0 : 1; };

struct Counts {
  long rebuild = 0, step = 0;
  std::size_t nodes = 0, elements = 0;
};

// The capacitor of two layers (or with full wave), set up and stepped once,
// then one rebuild of the potential matrix and one field step counted; the
// log goes to a stream without buffer, so writing it allocates nothing.
Counts Count(int cubes, bool fullWave) {
  InDirectory dir(fullWave ? "alloc_full_wave" : "alloc_potential");
  RootCase c;
  c.Build(cubes, kTwoLayers, {{3.0, 1e-9}, {2.0, 1e-12}}, 0.0, 1.0);
  if (fullWave) c.FullWave(1e-9);
  c.r.tolerance = 1e-8;
  std::ostream silent(nullptr);
  std::ostream* saved = kGCout;
  kGCout = &silent;
  c.SetUp();
  c.fa.GeneralPotentialSolve(1e-9);
  EXPECT_EQ(c.fa.status.message(), "");
  Counts n;
  n.nodes = c.Owned().size();
  n.elements = c.r.volumeElements.size();
  n.rebuild = alloccount::Count([&] { c.fa.BuildGeneralMatrix(c.fa.potentialConfig); });
  n.step = alloccount::Count([&] { c.fa.GeneralPotentialSolve(1e-9); });
  kGCout = saved;
  EXPECT_EQ(c.fa.status.message(), "");
  return n;
}

TEST(FieldAllocations, NoneGrowWithTheElements) {
  for (const bool fullWave : {false, true}) {
    SCOPED_TRACE(fullWave ? "full wave" : "potential");
    const Counts small = Count(4, fullWave), large = Count(8, fullWave);
    ASSERT_EQ(large.elements, 8 * small.elements);
    const double nodes = static_cast<double>(large.nodes), growth = nodes - static_cast<double>(small.nodes);
    for (const auto& [what, a, b] : {std::tuple{"rebuild", small.rebuild, large.rebuild},
                                     std::tuple{"step", small.step, large.step}}) {
      SCOPED_TRACE(what);
      EXPECT_LE(static_cast<double>(b - a), growth)
          << a << " allocations on the small mesh, " << b << " on the large of " << nodes << " owned nodes";
    }
  }
}

}  // namespace
