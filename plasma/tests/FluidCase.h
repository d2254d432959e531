// A fluid model on a hand-built tetrahedral mesh over the ranks of the world:
// the field solver's test set-up (node slabs along x, element tables, node
// layout), the three-block velocity layout, and settings filled by hand.
#pragma once

#include <functional>
#include <memory>

#include "fem/tests/FieldCase.h"
#include "plasma/FluidNew.h"

namespace fluidtest {

// One species' case values.
struct Species {
  double mass = kpMass;
  double charge = 0.0;
  double viscosity = 0.0;
  double diffusivity = 0.0;
  std::array<double, 5> initial{300.0, 1e-12, 0.0, 0.0, 0.0};
};

inline meshtest::TetMesh OneTet() {
  meshtest::TetMesh g;
  g.nodeCount = 4;
  g.coords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  g.elements = {{0, 1, 2, 3, 0}};
  return g;
}

// Two tetrahedra on the face 1-2-3, the second beyond it.
inline meshtest::TetMesh TwoTets() {
  meshtest::TetMesh g = OneTet();
  g.nodeCount = 5;
  g.coords.push_back({0.9, 0.9, 0.9});
  g.elements.push_back({1, 2, 3, 4, 0});
  return g;
}

struct Model {
  fieldtest::Case c;
  tarrow::FluidCase fc;
  std::unique_ptr<tarrow::FluidDomain> domain;
  tarrow::FluidNew f;

  // The mesh and the layouts; the settings follow in Species/Fix, the model
  // in Start.
  void Mesh(const meshtest::TetMesh& grid, const std::function<int(double, double, double)>& body =
                                                  [](double, double, double) { return 0; }) {
    c.Build(grid, body);
    testlayout::BuildLayout(c.f, c.tm, 3, 2);
    fc.intervalSteps = {1};
    fc.intervalDt = {1.0};
    fc.bodyCarriesFluid = {true, true};
  }
  void Mesh(int n) { Mesh(meshtest::CubeGrid(n)); }

  // One species, the same values in both bodies.
  void AddSpecies(const Species& s) {
    fc.speciesCount += 1;
    fc.mass.push_back(s.mass);
    fc.charge.push_back(s.charge);
    fc.bodyMaterials.push_back({{s.viscosity, s.diffusivity}, {s.viscosity, s.diffusivity}});
    fc.bodyInitial.push_back({s.initial, s.initial});
    for (auto& d : fc.dirichlet) d.resize(static_cast<std::size_t>(fc.speciesCount));
    for (auto& v : fc.volumeSources) v.resize(static_cast<std::size_t>(fc.speciesCount));
    for (auto& v : fc.tableSourceIndex) v.resize(static_cast<std::size_t>(fc.speciesCount));
  }

  // Owned nodes where `fixed` gives a value are fixed in component c of
  // species s.
  void Fix(int component, int s, const std::function<bool(const std::array<double, 3>&, double&)>& fixed) {
    tarrow::FluidDirichlet& d = fc.dirichlet[static_cast<std::size_t>(component)][static_cast<std::size_t>(s)];
    fieldtest::FixOwned(c.f, c.m, fixed, d.global, d.local, d.values);
  }

  // Binds the view and runs the set-up; the driver's stop would take `status`.
  void Start() {
    c.f.tolerance = 1e-11;
    domain = std::make_unique<tarrow::FluidDomain>(c.f, c.Mesh(), fc);
    f.Bind(*domain, fc);
    f.InitialMatrices();
  }

  // Mesh, one species, the settings `set` changes, then the set-up.
  void Start(const meshtest::TetMesh& grid, const Species& s, const std::function<void(Model&)>& set) {
    Mesh(grid);
    AddSpecies(s);
    set(*this);
    Start();
  }

  const std::vector<double>& Own(int component, int s) const {
    return f.solutions[static_cast<std::size_t>(component)][static_cast<std::size_t>(s)]
        .slots[static_cast<std::size_t>(kMyRank)];
  }
  std::vector<double>& Own(int component, int s) {
    return f.solutions[static_cast<std::size_t>(component)][static_cast<std::size_t>(s)]
        .slots[static_cast<std::size_t>(kMyRank)];
  }
  // Raw (unscaled) value of row `row` at global column `column` of a record.
  double At(const tarrow::FluidConfig& rec, std::size_t row, int column) const {
    const ColumnSlotRows& rows = c.f.columnSlots[static_cast<std::size_t>(rec.layoutIndex)];
    return rec.matrix.rowValues[row][static_cast<std::size_t>(rows[row].at(column))];
  }
  // Sum over the group.
  double Sum(double x) const {
    c.f.MergeDoubleToZero(x);
    return x;
  }
};

// Sum over the group of R_i / W_{g_i} of a record's slot: the unscaled
// right-hand side, a term's value times its volume.
inline double Unscaled(const Model& r, const tarrow::FluidConfig& rec, std::size_t slot) {
  double sum = 0.0;
  for (std::size_t i = 0; i < r.c.Owned().size(); ++i)
    sum += rec.sources[slot][i] / rec.columnScales[slot][static_cast<std::size_t>(r.c.Owned()[i])];
  return r.Sum(sum);
}

// The mesh volume: the owned nodes' volume shares over the group.
inline double Volume(const Model& r) {
  double v = 0.0;
  for (double x : r.domain->nodeVolume) v += x;
  return r.Sum(v);
}

}  // namespace fluidtest
