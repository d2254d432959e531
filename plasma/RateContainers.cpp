// The per-step life of the rates' source containers.
#include "linalg/ExchangeMany.h"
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
  // One exchange per layout: every node vector in one, every element vector in another.
  std::vector<parvector<double>*> nodes, elements;
  for (std::size_t j = 0; j < fluidMomentumSource.size(); ++j) {
    nodes.push_back(&fluidCollisionFrequency[j]);
    for (auto& axis : fluidMomentumSource[j]) nodes.push_back(&axis);
  }
  for (std::size_t j = 0; j < fluidSpeciesSource.size(); ++j) {
    nodes.push_back(&fluidSpeciesSource[j]);
    nodes.push_back(&fluidEnergySource[j]);
  }
  for (std::size_t j = 0; j < picSpeciesSource.size(); ++j) {
    elements.push_back(&picSpeciesSource[j]);
    elements.push_back(&picEnergySource[j]);
    for (auto& axis : picMomentumSource[j]) elements.push_back(&axis);
    elements.push_back(&picCollisionFrequency[j]);
  }
  SendRecvAddMany(group, nodes);
  SendRecvAddMany(group, elements);
}

}  // namespace tarrow
