// Sizes of the per-node exchange buffers of the co-simulation bridge and the
// fluid RF tables, set once before the time loop.
#pragma once

#include <cstddef>
#include <vector>

namespace tarrow::driver {

using NodeValues = std::vector<double>;
using SpeciesValues = std::vector<NodeValues>;

// Views of the root object's buffers; a null pointer is a buffer that does
// not exist (yet) and is left alone.
struct ExchangeBuffers {
  NodeValues* eField = nullptr;  // x, y, z per node
  NodeValues* bField = nullptr;
  SpeciesValues* density = nullptr;
  SpeciesValues* temperature = nullptr;
  SpeciesValues* mobility = nullptr;
  SpeciesValues* momentum = nullptr;  // x, y, z per node
  SpeciesValues* fluidRfFirst = nullptr;
  SpeciesValues* fluidRfSecond = nullptr;
  std::vector<SpeciesValues>* fluidRfVector = nullptr;  // per species three node lists
};

struct ExchangeModels {
  bool coupled = false;
  bool femStart = false;
  bool pic = false;
  bool fluid = false;
};

// One entry per particle species in the per-species tables the models use.
void ResizeSpeciesTables(ExchangeBuffers& b, std::size_t species, const ExchangeModels& m);

// Sizes every entry to the node count (three times it for vectors); new
// entries are 0, existing values stay.
void DataResize(ExchangeBuffers& b, std::size_t nodes, const ExchangeModels& m);

}  // namespace tarrow::driver
