// A "NOCL" line in "duravaLimit.dat" lifts the floor on weak conductivities
// for the loaders built after the one that read it, never for that one.
// Its own program: the switch only ever goes off within a process.
#include <gtest/gtest.h>

#include "core/tests/CoreTestSupport.h"
#include "surface/MeshInitialize.h"
#include "surface/tests/LoaderFiles.h"

namespace {

using MI = tarrow::MeshInitialize;

TEST(NoConductivityLimit, ActsOnLaterLoadersOnly) {
  coretest::ScratchDir dir;
  coretest::CapturedLog log;
  dir.Write("environments.dat", "SEY_Form 2\n");
  dir.Write("duravaLimit.dat", "Limits NOCL\n");
  dir.Write("nodes.dat", loadertest::Nodes(3));
  dir.Write("mesh.dat", loadertest::Mesh({{1, 2, 3}, {3, 2, 1}}));
  dir.Write("materials_defined.dat", loadertest::Materials({loadertest::Block("weak", {{4, "5e-10"}})}));
  dir.Write("elements_materials.dat", "weak 0 0 0 0\nweak 0 0 0 0\n");
  MI::kChassis = {{0, 1}, {1, 2}};
  const MI whole(-1);
  EXPECT_TRUE(log.Has("mesh_initialize::ReadChassis() (NOCL: On)\n"));
  EXPECT_EQ(whole.materials.at(0).bulkConductivity, 1e-12);
  const MI second(2);
  EXPECT_EQ(second.materials.at(0).bulkConductivity, 5e-10);
  EXPECT_FALSE(second.materials.at(0).conductor);
  EXPECT_EQ(second.elements.size(), 1u);
}

}  // namespace
