/*
 * The per-species tables are sized in two steps. ResizeSpeciesTables sets how many species entries
 * each table has, then DataResize gives the entries their node length. DataResize reads the
 * species count back from the density table, so it has to run second.
 */
#include "driver/ExchangeBuffers.h"

#include <algorithm>

namespace tarrow::driver {

namespace {

void EachResize(SpeciesValues* v, std::size_t species) {
  if (v) v->resize(species);
}

// Grows the outer table to count but never shrinks it. The inner resize pads with 0 at the end
// only, and cuts an entry that is longer than length.
void EntriesResize(SpeciesValues* v, std::size_t count, std::size_t length) {
  if (!v) return;
  if (v->size() < count) v->resize(count);
  for (std::size_t n = 0; n < count; ++n) (*v)[n].resize(length, 0.0);
}

}  // namespace

void ResizeSpeciesTables(ExchangeBuffers& b, std::size_t species, const ExchangeModels& m) {
  if (!m.pic || !(m.coupled || m.fluid)) return;
  for (SpeciesValues* v : {b.density, b.temperature, b.mobility, b.momentum}) EachResize(v, species);
  if (m.fluid) {
    EachResize(b.fluidRfFirst, species);
    EachResize(b.fluidRfSecond, species);
    if (b.fluidRfVector) b.fluidRfVector->resize(species);
  }
}

void DataResize(ExchangeBuffers& b, std::size_t nodes, const ExchangeModels& m) {
  if (m.coupled && m.femStart) {
    if (b.eField) b.eField->resize(3 * nodes, 0.0);
    if (b.bField) b.bField->resize(3 * nodes, 0.0);
  }
  // The density table carries the species count, so without it no other species table is sized,
  // even one that exists.
  if (!m.pic || !(m.coupled || m.fluid) || !b.density) return;
  const std::size_t species = b.density->size();
  EntriesResize(b.density, species, nodes);
  EntriesResize(b.temperature, species, nodes);
  EntriesResize(b.mobility, species, nodes);
  EntriesResize(b.momentum, species, 3 * nodes);
  if (m.fluid) {
    EntriesResize(b.fluidRfFirst, species, nodes);
    EntriesResize(b.fluidRfSecond, species, nodes);
    if (b.fluidRfVector) {
      // The max keeps entries beyond the species count from being dropped.
      b.fluidRfVector->resize(std::max(b.fluidRfVector->size(), species));
      for (std::size_t n = 0; n < species; ++n) {
        (*b.fluidRfVector)[n].resize(3);
        for (NodeValues& c : (*b.fluidRfVector)[n]) c.resize(nodes, 0.0);
      }
    }
  }
}

}  // namespace tarrow::driver
