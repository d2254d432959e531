// The mesh set-up: one fixed sequence, run in lockstep by every rank of the
// field-solver group after the mesh is read and after every remeshing.
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "mesh/MeshSetUp.h"
#include "mesh/PhaseClock.h"
#include "root/ReadNew.h"

namespace tarrow::mesh {

PhaseTimes& LastSetUpPhases() {
  static PhaseTimes times;
  return times;
}

}  // namespace tarrow::mesh

namespace {

void Barrier(const ReadNew& rn) { WMPI_Barrier(rn.comm); }

void Progress(int step) { *kGCout << "Step " << step << "/" << 6 << std::endl; }

// The quadratic form is made once: later set-ups already see ten-node elements.
bool Linear(const ReadNew& rn) {
  for (const auto& row : rn.volumeElements)
    if (row.size() == static_cast<std::size_t>(rn.tet10Nodes) + 1) return false;
  return true;
}

std::string QuadraticLine(const ReadNew& rn) {
  const auto it = rn.keywordLines.find("QuadraticBasis = True");
  if (it == rn.keywordLines.end()) return "durava.call";
  return "durava.call line " + std::to_string(it->second.number) + ": \"" + it->second.text + "\"";
}

}  // namespace

void MeshRecord::MeshStruct(bool surfaceLayerCheck) {
  namespace m = tarrow::mesh;
  ReadNew& rn = RootOf(*this);
  m::SetUpContext ctx;
  ctx.member = rn.comm != WMPI_COMM_NULL;
  ctx.me = kMyRank;
  m::PhaseClock clock(m::LastSetUpPhases());
  rn.ResolveBoundaryConditions();

  if (rn.quadraticBasis && Linear(rn)) {
    // Every rank holds the whole mesh, so every rank refuses it alike.
    if (const tarrow::RunStatus s = rn.QuadraticMesh(); !s.ok()) {
      m::MeshError(rn, "the quadratic basis (" + QuadraticLine(rn) + ") cannot be made on this mesh: " + s.message() +
                           "; give durava.bnd the faces of durava.elmt's tetrahedra, or leave the basis linear");
      return;
    }
  }
  Barrier(rn);
  Progress(1);
  Barrier(rn);
  // The group agrees on the partition or stops here; nothing below runs on
  // a partial one, and the case checks end the run.
  if (!m::PartitionMesh(rn, ctx)) return;
  clock.Mark("partition");
  Barrier(rn);
  Progress(2);
  m::OwnedNodeWalk(rn, ctx);
  clock.Mark("node_walk");
  Barrier(rn);
  Progress(3);
  m::ResetLayouts(rn, ctx);
  clock.Mark("layouts");
  m::LastElements(rn);
  m::MeanRowLength(rn, ctx);
  clock.Mark("row_lengths");
  m::BoundarySetUp(rn, surfaceLayerCheck);
  clock.Mark("boundaries");
  Barrier(rn);
  Progress(4);
  m::BuildElementLayout(rn, ctx);
  clock.Mark("element_layout");
  if (ctx.member) {
    rn.PrecomputeElementIndices();
    rn.PrecomputeElementNodeIndices();
    clock.Mark("element_indices");
    rn.SourceSort();
  }
  clock.Mark("source_sort");
  m::InteriorMinSpacing(rn, ctx);
  clock.Mark("min_spacing");
  Progress(5);
  Barrier(rn);
  m::ElementTypeLists(rn);
  clock.Mark("type_lists");
  m::BuildShapes(rn);
  clock.Mark("shapes");
  Barrier(rn);
  Progress(6);
  Barrier(rn);
  m::ElementVolumes(rn);
  clock.Mark("volumes");
  m::NodePatchVolumes(rn, ctx);
  m::SmoothingTables(rn, ctx);
  Barrier(rn);
  clock.Mark("patch_volumes");
  if (ctx.member) rn.FillBaseTerms();
  clock.Mark("base_terms");
  m::BodiesHaveRecords(rn);
  m::NodeMaterialProperties(rn, ctx);
  m::BodySourceNodes(rn, ctx);
  *kGCout << "Leaving vuzUvoriz::MeshStructure()" << std::endl;
  Barrier(rn);
  // NodeCst reads the circuit numbering; the circuit set-up follows it.
  if (rn.circuitModel) m::NumberCircuitBoundaries(rn);
  *kGCout << "vuzUvoriz::NodeCst()" << std::endl;
  clock.Mark("node_tables");
  if (ctx.member) rn.NodeCst();
  clock.Mark("node_constraints");
  // Once per run: again at a remeshing it would restart the engine and empty its log.
  if (rn.circuitModel && circuitInit && !circuitInitDone) {
    circuitInitDone = true;
    circuitInit(*this);
  }
  clock.Mark("circuit");
  *kGCout << "vuzUvoriz::VolumeBoundary()" << std::endl;
  rn.FindVolumeBoundary();
  clock.Mark("volume_boundary");
}
