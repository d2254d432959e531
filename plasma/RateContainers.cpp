// The per-step life of the rates' source containers.
#include "linalg/FemMatrix.h"
#include "plasma/Rates.h"

namespace tarrow {

namespace {

void Shape(std::vector<parvector<double>>& v, const init_parvector& layout, std::size_t n) {
  v.clear();
  v.resize(n);
  for (auto& x : v) x.resize(layout, 0.0);
}

void Shape3(std::vector<std::vector<parvector<double>>>& v, const init_parvector& layout, std::size_t n) {
  v.clear();
  v.resize(n);
  for (auto& x : v) Shape(x, layout, 3);
}

}  // namespace

void Rates::CleanContainers(const init_parvector& nodeLayout, const init_parvector& elementLayout, std::size_t F,
                            std::size_t P) {
  Shape(fluidCollisionFrequency, nodeLayout, F);
  Shape(fluidSpeciesSource, nodeLayout, F);
  Shape(fluidEnergySource, nodeLayout, F);
  Shape3(fluidMomentumSource, nodeLayout, F);
  Shape(picCollisionFrequency, elementLayout, P);
  Shape(picSpeciesSource, elementLayout, P);
  Shape(picEnergySource, elementLayout, P);
  Shape3(picMomentumSource, elementLayout, P);
}

void Rates::MergeContainers(const FemMatrix& group) {
  // The group's size, not the world's: ranks outside the field-solver group
  // hold no containers, and a group of one has no ghosts.
  if (group.rankCount <= 1) return;
  for (std::size_t j = 0; j < fluidMomentumSource.size(); ++j) {
    group.SendRecvAdd(fluidCollisionFrequency[j]);
    for (auto& axis : fluidMomentumSource[j]) group.SendRecvAdd(axis);
  }
  for (std::size_t j = 0; j < fluidSpeciesSource.size(); ++j) {
    group.SendRecvAdd(fluidSpeciesSource[j]);
    group.SendRecvAdd(fluidEnergySource[j]);
  }
  for (std::size_t j = 0; j < picSpeciesSource.size(); ++j) {
    group.SendRecvAdd(picSpeciesSource[j]);
    group.SendRecvAdd(picEnergySource[j]);
    for (auto& axis : picMomentumSource[j]) group.SendRecvAdd(axis);
    group.SendRecvAdd(picCollisionFrequency[j]);
  }
}

}  // namespace tarrow
