// Fluid species sources: per equation kind and species, summed values and
// the file source of each owned element.
#include "mesh/SourceSortSteps.h"

namespace sourcesort {

namespace {

// Kind of a fluid key (0 temperature, 2-4 velocities), -1 for others; file
// keys set `file`.
int FluidKind(Kind k, bool& file) {
  file = false;
  switch (k) {
    case Kind::Heat: return 0;
    case Kind::XVel: return 2;
    case Kind::YVel: return 3;
    case Kind::ZVel: return 4;
    case Kind::HFile: file = true; return 0;
    case Kind::XVFile: file = true; return 2;
    case Kind::YVFile: file = true; return 3;
    case Kind::ZVFile: file = true; return 4;
    default: return -1;
  }
}

// Position of a species record's source number.
constexpr std::size_t kSourceEntry = 5;

struct FluidEffect {
  double value[kFluidSourceKinds] = {};
  int file[kFluidSourceKinds] = {-1, -1, -1, -1, -1};
};

}  // namespace

void SortFluidSources(Context& c) {
  SourceRecord& o = c.out;
  const int species = c.in.fluidComponentCount;
  const auto S = static_cast<std::size_t>(species > 0 ? species : 0);
  o.fluidValueSourced.assign(kFluidSourceKinds, std::vector<bool>(S, false));
  o.fluidFileSourced.assign(kFluidSourceKinds, std::vector<bool>(S, false));
  o.fluidSourceValue.assign(kFluidSourceKinds, std::vector<parvector<double>>(S));
  o.fluidFileSourceIndex.assign(kFluidSourceKinds, std::vector<parvector<int>>(S));
  o.fluidFileSourceFlag.assign(kFluidSourceKinds, std::vector<parvector<double>>(S));
  if (S == 0) return;

  const std::size_t sources = c.kind.size();
  // Per species and body index, what its one source does.
  std::vector<std::vector<FluidEffect>> effects(S);
  for (std::size_t s = 0; s < S && s < c.in.fluidBodies.size(); ++s) {
    const auto& bodies = c.in.fluidBodies[s];
    effects[s].resize(bodies.size());
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      const int n = bodies[b][kSourceEntry];
      if (n < 1 || static_cast<std::size_t>(n) > sources) continue;
      const auto k = static_cast<std::size_t>(n - 1);
      bool file = false;
      const int kind = FluidKind(c.kind[k], file);
      if (kind < 0) continue;
      FluidEffect& f = effects[s][b];
      if (file) {
        o.fluidFileSourced[static_cast<std::size_t>(kind)][s] = true;
        f.file[kind] = static_cast<int>(k);
      } else {
        o.fluidValueSourced[static_cast<std::size_t>(kind)][s] = true;
        f.value[kind] += c.value[k];
      }
    }
  }
  for (std::size_t kind = 0; kind < kFluidSourceKinds; ++kind)
    for (std::size_t s = 0; s < S; ++s) {
      if (o.fluidValueSourced[kind][s]) o.fluidSourceValue[kind][s].resize(*c.elementLayout);
      if (o.fluidFileSourced[kind][s]) {
        o.fluidFileSourceIndex[kind][s].resize(*c.elementLayout);
        o.fluidFileSourceFlag[kind][s].resize(*c.elementLayout);
      }
    }

  const auto& owned = *c.ownedElements;
  const auto& elements = c.mesh.volumeElements;
  for (std::size_t s = 0; s < S; ++s) {
    for (std::size_t kind = 0; kind < kFluidSourceKinds && !owned.empty(); ++kind) {
      std::vector<double>* value =
          o.fluidValueSourced[kind][s] ? c.Own(o.fluidSourceValue[kind][s], owned.size()) : nullptr;
      std::vector<int>* index = nullptr;
      std::vector<double>* flag = nullptr;
      if (o.fluidFileSourced[kind][s]) {
        index = c.Own(o.fluidFileSourceIndex[kind][s], owned.size());
        flag = c.Own(o.fluidFileSourceFlag[kind][s], owned.size());
      }
      if (!value && !index) continue;
      for (std::size_t i = 0; i < owned.size(); ++i) {
        const auto& row = elements[static_cast<std::size_t>(owned[i])];
        const int b = row.empty() ? -1 : row.back();
        if (b < 0 || static_cast<std::size_t>(b) >= effects[s].size()) continue;
        const FluidEffect& f = effects[s][static_cast<std::size_t>(b)];
        if (value) (*value)[i] = f.value[kind];
        if (index && f.file[kind] >= 0) {
          (*index)[i] = f.file[kind];
          (*flag)[i] = 1.0;
        }
      }
    }
    for (std::size_t kind = 0; kind < kFluidSourceKinds; ++kind) {
      if (o.fluidValueSourced[kind][s]) c.Exchange(o.fluidSourceValue[kind][s]);
      if (o.fluidFileSourced[kind][s]) {
        c.Exchange(o.fluidFileSourceIndex[kind][s]);
        c.Exchange(o.fluidFileSourceFlag[kind][s]);
      }
    }
  }
}

}  // namespace sourcesort
