// The steps of the mesh set-up (MeshRecord::MeshStruct) and what they hand
// each other within one call. Every step works on flat arrays by node or
// element; the root object's maps are written once, at the end of a step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ReadNew;

namespace tarrow::mesh {

struct SetUpContext {
  bool member = false;  // this rank is in the field-solver group
  int me = -1;          // world rank: the part this rank serves
  int parts = 1;        // P
  // Per mesh node: its row among this rank's owned nodes, -1 elsewhere.
  std::vector<int> rowOf;
  // Every occurrence of an owned node in a volume element, in element order:
  // row i's pairs are [pairStart[i], pairStart[i + 1]).
  std::vector<std::size_t> pairStart;
  std::vector<int> pairElement;
  std::vector<int> pairPosition;
  std::vector<double> meanSpacing;  // per owned row, for the smoothing tables
};

// Collective over the group: the ranks agree on `failed` (any rank) and
// on a checksum of the tables they built; a disagreement counts as failed.
// Returns true when every rank succeeded with the same checksum.
bool GroupAgrees(const ReadNew& rn, bool failed, unsigned checksum);

// Logs a mesh error and marks the case input as failed.
void MeshError(ReadNew& rn, const std::string& message);

// The part of each element: the part that holds most of its cells, the
// lowest such part on a tie, part 0 for an element with no cell. cellElement
// gives each cell's element (-1: none), cellPart each cell's part.
std::vector<int> MajorityParts(const std::vector<int>& cellElement, const std::vector<int>& cellPart,
                               std::size_t elementCount);

// Node and element ownership from the partitioner; false when the partition
// failed on some rank (logged, callFileError set, every rank returns false).
bool PartitionMesh(ReadNew& rn, SetUpContext& ctx);

// The five layouts emptied, then the node layouts built by MatrixStruct.
void ResetLayouts(ReadNew& rn, const SetUpContext& ctx);
// The element layout; both sides of each exchange list the same elements.
void BuildElementLayout(ReadNew& rn, const SetUpContext& ctx);

// Node neighbourhood steps, in set-up order.
void OwnedNodeWalk(ReadNew& rn, SetUpContext& ctx);
void LastElements(ReadNew& rn);
void MeanRowLength(ReadNew& rn, const SetUpContext& ctx);
void InteriorMinSpacing(ReadNew& rn, const SetUpContext& ctx);
void NodePatchVolumes(ReadNew& rn, const SetUpContext& ctx);
void SmoothingTables(ReadNew& rn, const SetUpContext& ctx);
// A mesh error for the first volume element whose body has no Body line.
void BodiesHaveRecords(ReadNew& rn);
void NodeMaterialProperties(ReadNew& rn, const SetUpContext& ctx);
void BodySourceNodes(ReadNew& rn, const SetUpContext& ctx);

// Boundary elements: areas, parents, normals, owners; circuit numbering.
void BoundarySetUp(ReadNew& rn, bool surfaceLayerCheck);
void NumberCircuitBoundaries(ReadNew& rn);

// Element kinds around the owned nodes, their shape objects, volumes.
void ElementTypeLists(ReadNew& rn);
void BuildShapes(ReadNew& rn);
void ElementVolumes(ReadNew& rn);

}  // namespace tarrow::mesh
