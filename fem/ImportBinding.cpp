#include "fem/ImportBinding.h"

#include <algorithm>
#include <numeric>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldImport.h"
#include "fem/IncidentFields.h"
#include "root/ReadNew.h"

namespace tarrow {

std::uint64_t MeshBuild(const MeshRecord& mesh) {
  return std::accumulate(mesh.patternBuilds.begin(), mesh.patternBuilds.end(), std::uint64_t{0});
}

bool ImportTable(ReadNew& root, int id, int component, const std::string& file) {
  FieldImport& f = root.fieldImports[id] = FieldImport{};
  f.fileName = file;
  f.component = component;
  f.ImportData();
  // The console repeats the first error block: the file's own problem, not
  // only that the case has errors.
  if (!f.ok) root.CaseError(f.problem);
  return f.ok;
}

std::vector<FieldImport*> MappedImports(ReadNew& root) {
  std::vector<int> ids(root.fieldImportIds.begin(), root.fieldImportIds.end());
  std::sort(ids.begin(), ids.end());
  const std::uint64_t build = MeshBuild(root);
  std::vector<FieldImport*> imports;
  for (const int id : ids) {
    const auto found = root.fieldImports.find(id);
    if (found == root.fieldImports.end()) continue;
    FieldImport& f = found->second;
    if (f.mappedMesh != build || f.nodeCoords != &root.meshNodeCoords ||
        f.nodePoint.size() != root.meshNodeCoords.size())
      f.MapPoints(root.meshNodeCoords, build);
    imports.push_back(&f);
  }
  return imports;
}

}  // namespace tarrow

void FemRecord::MapImports() { (void)tarrow::MappedImports(RootOf(*this)); }

namespace {

template <class Field>
std::vector<double> Sum(FemRecord& record, Field field) {
  std::vector<double> sum(3, 0.0);
  for (const FieldImport* f : tarrow::MappedImports(RootOf(record))) {
    const auto v = field(*f);
    for (std::size_t k = 0; k < 3; ++k) sum[k] += v[k];
  }
  return sum;
}

}  // namespace

std::vector<double> FemRecord::EF(double t, int node) {
  return Sum(*this, [&](const FieldImport& f) { return f.EF(t, node); });
}

std::vector<double> FemRecord::HF(double t, int node) {
  return Sum(*this, [&](const FieldImport& f) { return f.HF(t, node); });
}

namespace tarrow {

// The imports of the case and the plane wave at this rank's owned nodes.
void FemAll::BuildForce() {
  ReadNew& rn = Root();
  IncidentInputs in(rn.rankNodes[static_cast<std::size_t>(kMyRank)], rn.meshNodeCoords);
  in.meshBuild = MeshBuild(rn);
  in.importsOn = rn.fieldImportOn;
  if (in.importsOn) in.imports = MappedImports(rn);
  const PlaneWave wave{rn.emWaveComponent, rn.emWaveDirection, rn.emWaveAmplitude, rn.emWaveFrequency};
  if (rn.emWaveSource) {
    in.wave = &wave;
    in.waveNodes = &rn.emWaveNodeSource;
  }
  BuildIncidentTerms(*this, in);
}

}  // namespace tarrow
