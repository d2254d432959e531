// The hand-over between the field solution and the surface charging model,
// on the control rank's gathered arrays: the field normal to a surface
// triangle, the per-node normal fields, the ground potential, and the limit
// on how far a surface node's potential may move in one field step.
#pragma once

#include <array>
#include <map>
#include <unordered_map>
#include <vector>

#include "linalg/FemMatrix.h"

namespace tarrow {

// Full-length nodal arrays of the control rank (FlushtoMain).
struct GatheredFields {
  const std::vector<double>& ex;
  const std::vector<double>& ey;
  const std::vector<double>& ez;
};

// Unit normal of (p1 - p0) x (p2 - p0); zero for a degenerate triangle.
std::array<double, 3> TriangleNormal(const std::vector<double>& p0, const std::vector<double>& p1,
                                     const std::vector<double>& p2);

// E . n at field node `node`.
double NormalField(const GatheredFields& g, int node, const std::array<double, 3>& n);

// Mean of E . n over the triangle's (substituted) field nodes; `meanPotential`
// becomes their potential summed over three. Without nodes: 0, and
// meanPotential unchanged.
double SurfaceNormalField(const GatheredFields& g, const std::vector<double>& potential,
                          const std::vector<int>& nodes, const std::array<double, 3>& n, double& meanPotential);

// A node number after the adaptive remeshing: the node that now carries it.
template <class NodeMap>
int Substituted(const NodeMap& remeshNodeMap, int node) {
  const auto m = remeshNodeMap.find(node);
  return m == remeshNodeMap.end() ? node : m->second;
}

// How far the potential of a surface node may move from `before` in a field
// step of `dt` seconds: at most +5 V from below 5 V (+|before| below -10 V,
// +1 V from 5 V up), at least -50 V from 0 V up and -2000 V (-2000 V/s over
// longer steps) below; a change that is not finite keeps `before`.
double LimitSurfaceStep(double before, double after, double dt);

// LimitSurfaceStep at every node of `elementNodes` (the substituted field
// nodes of the surface elements that are not conductors), in place.
void CheckSurfStability(std::vector<double>& potential, const std::vector<double>& potentialOld,
                        const std::vector<std::vector<int>>& elementNodes, double dt);

// Mean gathered potential over the node entries of the volume elements of
// body `groundBody` (node numbers, body last), each node once per element;
// 0 without such an element.
double GroundPotential(const std::vector<double>& potential, const std::vector<std::vector<int>>& volumeElements,
                       int groundBody);

// One surface element as the hand-over sees it: its row of the mesh's
// boundary elements, whether its material conducts, its triangle's normal.
struct SurfaceElementRef {
  int boundaryRow;
  bool conductor;
  std::array<double, 3> normal;
};

// surfaceValues[node] = E . n of the element's triangle at every node of
// every element (node substituted unless the element conducts; a node of
// several elements keeps the last). Returns `allNegative` cleared when a
// value is not negative.
int StoreSurfaceValues(const GatheredFields& g, const std::vector<SurfaceElementRef>& elements,
                       const std::vector<std::vector<int>>& boundaryElements,
                       const std::unordered_map<int, int>& remeshNodeMap,
                       std::map<int, double>& surfaceValues, int allNegative);

// The control rank's flag on every rank of the group. Collective.
int AgreeAllFieldsNegative(int controlValue, const FemMatrix& part);

}  // namespace tarrow
