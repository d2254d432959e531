#include <gtest/gtest.h>

#include "driver/ExchangeBuffers.h"

namespace tarrow::driver {
namespace {

struct Buffers {
  NodeValues e, b;
  SpeciesValues density, temperature, mobility, momentum, rf1, rf2;
  std::vector<SpeciesValues> rfv;
  ExchangeBuffers View() { return {&e, &b, &density, &temperature, &mobility, &momentum, &rf1, &rf2, &rfv}; }
};

TEST(ExchangeBuffers, SizedByModelsSpeciesAndNodes) {
  struct Case {
    ExchangeModels m;
    size_t field, perSpecies, rf;
  } cases[] = {
      {{true, true, true, false}, 15, 2, 0},  // co-simulation of fields and particles
      {{true, true, false, false}, 15, 0, 0},
      {{false, true, true, true}, 0, 2, 2},  // fluid with particles
      {{false, true, true, false}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Buffers b;
    ExchangeBuffers v = b.View();
    ResizeSpeciesTables(v, 2, c.m);
    DataResize(v, 5, c.m);
    EXPECT_EQ(b.e.size(), c.field);
    EXPECT_EQ(b.b.size(), c.field);
    ASSERT_EQ(b.density.size(), c.perSpecies);
    ASSERT_EQ(b.momentum.size(), c.perSpecies);
    for (size_t n = 0; n < c.perSpecies; ++n) {
      EXPECT_EQ(b.density[n], NodeValues(5, 0.0));
      EXPECT_EQ(b.temperature[n].size(), 5u);
      EXPECT_EQ(b.mobility[n].size(), 5u);
      EXPECT_EQ(b.momentum[n], NodeValues(15, 0.0));
    }
    ASSERT_EQ(b.rfv.size(), c.rf);
    for (size_t n = 0; n < c.rf; ++n) {
      EXPECT_EQ(b.rf1[n].size(), 5u);
      EXPECT_EQ(b.rf2[n].size(), 5u);
      ASSERT_EQ(b.rfv[n].size(), 3u);
      for (const NodeValues& comp : b.rfv[n]) EXPECT_EQ(comp, NodeValues(5, 0.0));
    }
  }
}

TEST(ExchangeBuffers, ResizeKeepsValuesAndMissingBuffersAreLeftAlone) {
  Buffers b;
  b.e = {1, 2, 3};
  ExchangeBuffers v = b.View();
  v.bField = nullptr;
  v.fluidRfVector = nullptr;
  ExchangeModels m{true, true, true, true};
  ResizeSpeciesTables(v, 1, m);
  b.density[0] = {7};
  DataResize(v, 2, m);
  EXPECT_EQ(b.e, (NodeValues{1, 2, 3, 0, 0, 0}));
  EXPECT_TRUE(b.b.empty());
  EXPECT_EQ(b.density[0], (NodeValues{7, 0}));
  EXPECT_TRUE(b.rfv.empty());
}

}  // namespace
}  // namespace tarrow::driver
