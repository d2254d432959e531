// The adaptive surface-layer remeshing as a whole: its refusals, the two
// modes, the step order, the checks of the new mesh, the files and the
// rebuild. Every rank computes the whole remeshing from the same tables, so
// nothing is exchanged but the control rank's file result.
#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "mesh/AdaptiveFiles.h"
#include "mesh/AdaptiveLayers.h"
#include "mesh/AdaptiveSearch.h"
#include "root/ReadNew.h"
#include "core/Property.h"

using tarrow::adapt::FaceTables;
using tarrow::adapt::LayerResult;
using tarrow::adapt::LayerSettings;
using tarrow::adapt::Point;

namespace {

const std::string kRule(37, '*');

// The last entry of a row is its tag, the boundary number of a face or the body number of an
// element, so a row of five entries has four nodes. An empty row gives 0 instead of wrapping the
// unsigned subtraction round.
std::size_t Nodes(const std::vector<int>& row) { return row.empty() ? 0 : row.size() - 1; }
bool FaceKind(const std::vector<int>& row) { return Nodes(row) == 3 || Nodes(row) == 4; }

// A line number of 0 means there is no text to quote, so the message falls back on the plain
// setting.
std::string AdaptLine(const ReadNew& rn) {
  if (rn.adaptMeshLine.number == 0) return "durava.call \"AdaptMesh = True\"";
  return "durava.call line " + std::to_string(rn.adaptMeshLine.number) + " \"" + rn.adaptMeshLine.text + "\"";
}

// Indices are 0-based in memory and 1-based in messages: b = 11 with tag 4 reads "boundary element
// 12 (boundary 5)".
std::string FaceName(const std::vector<std::vector<int>>& faces, std::size_t b) {
  return "boundary element " + std::to_string(b + 1) + " (boundary " + std::to_string(faces[b].back() + 1) + ")";
}

// A rank without the field-solver communicator holds a null handle, on which MPI allows no
// barrier, so it passes straight through.
void Barrier() {
  if (kFEMComm != WMPI_COMM_NULL) WMPI_Barrier(kFEMComm);
}

// Prints the reason and also carries it in the returned status, so a refusal can be written as a
// single return statement.
tarrow::RunStatus Fail(const std::string& message) {
  *kGCout << "Error: adaptive remeshing stopped: " << message << std::endl;
  return tarrow::RunStatus::Failed(message);
}

// A quadrilateral is split along its diagonal from node 0 to node 2, and the two triangle areas
// are added, so a slightly warped face still gets a value. Rows that are neither triangles nor
// quadrilaterals count as 0.
double Area(const std::vector<Point>& x, const std::vector<int>& row) {
  const auto tri = [&](int a, int b, int c) {
    const Point& p = x[static_cast<std::size_t>(row[static_cast<std::size_t>(a)])];
    const Point& q = x[static_cast<std::size_t>(row[static_cast<std::size_t>(b)])];
    const Point& r = x[static_cast<std::size_t>(row[static_cast<std::size_t>(c)])];
    return MeshRecord::TriangularArea({p[0], p[1], p[2]}, {q[0], q[1], q[2]}, {r[0], r[1], r[2]});
  };
  if (Nodes(row) == 3) return tri(0, 1, 2);
  if (Nodes(row) == 4) return tri(0, 1, 2) + tri(2, 3, 0);
  return 0.0;
}

// Volume elements around each node.
struct NodeElements {
  // The elements around node p are list[start[p]] up to but not including list[start[p + 1]]; the
  // extra last entry of start closes the range of the last node.
  std::vector<std::size_t> start;
  std::vector<int> list;
  NodeElements(std::size_t nodes, const std::vector<std::vector<int>>& elements) : start(nodes + 1, 0) {
    // Counts go one slot ahead, so the running sum turns them into offsets: nodes with 2, 0 and 3
    // elements give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for (const auto& row : elements)
      for (std::size_t i = 0; i < Nodes(row); ++i) ++start[static_cast<std::size_t>(row[i]) + 1];
    for (std::size_t p = 0; p < nodes; ++p) start[p + 1] += start[p];
    list.resize(start.back());
    // The write positions advance on a copy, because start must keep the beginning of each range.
    // Elements are visited in ascending order, so each node's list is ascending too.
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < elements.size(); ++e)
      for (std::size_t i = 0; i < Nodes(elements[e]); ++i)
        list[fill[static_cast<std::size_t>(elements[e][i])]++] = static_cast<int>(e);
  }
};

// Tests whether every node of the face is among the element's nodes, in whatever order. The search
// stops before the body number, which could otherwise pass for a node of the same value. Rows that
// do not have 4, 6 or 8 nodes hold no face.
bool Holds(const std::vector<int>& element, const std::vector<int>& face) {
  const std::size_t n = Nodes(element);
  if (n != 4 && n != 6 && n != 8) return false;
  for (std::size_t i = 0; i < Nodes(face); ++i)
    if (std::find(element.begin(), element.begin() + static_cast<std::ptrdiff_t>(n), face[i]) ==
        element.begin() + static_cast<std::ptrdiff_t>(n))
      return false;
  return true;
}

bool Finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The coatings of the surface-charging mode, as read before anything changes.
struct Coatings {
  std::vector<SurfaceCoating> items;
  double largest = 0.0;
  // A set, so equal thicknesses appear once and the heights come out ascending, which the
  // sub-layer printout relies on.
  std::set<double> heights;
};

}  // namespace

// Works in stages: refuse bad input, build and check the layers on copies, write the files, then
// move the copies into the members. The node and element tables are replaced only after every rank
// has heard that the files were written, so a failure before that leaves them as they were.
tarrow::RunStatus MeshRecord::ReMeshforAdaptive() {
  ReadNew& rn = RootOf(*this);
  const bool surfaceMode = rn.femSolver && rn.surfaceChargingOn;
  const std::size_t M = boundaryElements.size();
  const std::size_t E = volumeElements.size();
  rn.ResolveBoundaryConditions();

  // ---- refusals, before anything changes ----
  if (rn.quadraticBasis)
    return Fail("\"QuadraticBasis = True\": the layers need linear elements, and ten-node elements have no line "
                "in durava.elmt");
  // Both tables are indexed by boundary element further down, so their lengths must equal M before
  // any of them is read.
  if (boundaryNormals.size() != M || boundaryParents.size() != M)
    return Fail("the boundary faces are not matched to their volume elements (the mesh set-up has not run)");
  // These are the case line's values; in surface-charging mode they are replaced below by the
  // sub-layer count and the largest coating thickness.
  int layers = rn.adaptiveLayerCount;
  double length = rn.adaptiveLayerLength;
  Coatings coatings;
  if (surfaceMode) {
    if (!surfaceCoatingsHook || !surfaceCoatingsHook(rn, coatings.items))
      return Fail("the surface model has no coatings to give");
    for (std::size_t i = 0; i < coatings.items.size(); ++i) {
      const SurfaceCoating& c = coatings.items[i];
      // An unmatched surface element has row -1: "boundary element 0" would name a row that does not exist.
      if (c.boundaryElement < 0)
        return Fail("surface element " + std::to_string(i + 1) +
                    " matches no boundary element of the volume mesh (see its \"Matching\" line in the log)");
      if (static_cast<std::size_t>(c.boundaryElement) >= M || !c.material)
        return Fail("surface element " + std::to_string(i + 1) + " names boundary element " +
                    std::to_string(c.boundaryElement + 1) + (c.material ? "" : " without a coating") +
                    ", which the volume mesh does not have");
      const double h = c.material->thickness;
      // Refused before it reaches the set and the maximum: a NaN has no place in the set's
      // ordering, and std::max would drop it here without a trace.
      if (!std::isfinite(h)) return Fail("surface element " + std::to_string(i + 1) + ": coating thickness not finite");
      coatings.heights.insert(h);
      coatings.largest = std::max(coatings.largest, h);
    }
    layers = rn.surfaceFemLayers;
    length = coatings.largest;
    if (layers < 1)
      return Fail("globalSim.dat: the sub-layer count " + std::to_string(layers) + " is below 1");
    // The maximum starts at 0, so coatings whose thicknesses are all zero or negative end up here.
    if (!(length > 0.0)) return Fail("the largest coating thickness must be above 0");
  } else {
    if (layers < 1) return Fail(AdaptLine(rn) + ": the layer count " + std::to_string(layers) + " is below 1");
    // The negated comparison also catches NaN, for which every comparison is false; the second
    // test is there for infinity.
    if (!(length > 0.0) || !std::isfinite(length))
      return Fail(AdaptLine(rn) + ": the total layer thickness must be a finite number above 0");
  }

  // Layered boundaries: the case line's, and every "Surf_I_Durava" one.
  std::unordered_map<int, int> boundaries = rn.adaptiveBoundaries;
  double surfArea = 0.0;
  for (std::size_t b = 0; b < M; ++b) {
    const int bnd = boundaryElements[b].back();
    if (bnd < 0 || static_cast<std::size_t>(bnd) >= rn.boundaryConditions.size()) continue;
    if (rn.boundaryConditions[static_cast<std::size_t>(bnd)].type != BoundaryType::kSurfIDurava) continue;
    boundaries[bnd] = 0;
    // The stored area is used where there is one, otherwise it is computed from the nodes. The sum
    // is kept local and reaches surfDuravaArea only on success.
    surfArea += b < boundaryAreas.size() ? boundaryAreas[b] : Area(meshNodeCoords, boundaryElements[b]);
  }

  // Faces, parents and the side the layers grow into.
  FaceTables faces;
  faces.normal = boundaryNormals;
  faces.parent.assign(M, -1);
  faces.growParent.assign(M, -1);
  faces.layered.assign(M, 0);
  const NodeElements around(meshNodeCoords.size(), volumeElements);
  for (std::size_t b = 0; b < M; ++b) {
    const std::vector<int>& row = boundaryElements[b];
    const int p = boundaryParents[b];
    // A recorded parent counts only if its index is in range and it really contains all nodes of
    // the face. Otherwise the entry stays -1, which is an error for layered faces but not for the
    // rest.
    if (p >= 0 && static_cast<std::size_t>(p) < E && Holds(volumeElements[static_cast<std::size_t>(p)], row))
      faces.parent[b] = p;
    faces.layered[b] = FaceKind(row) && boundaries.count(row.back()) > 0;
    if (!faces.layered[b]) continue;
    // A zero normal is finite but gives the layers no direction to grow in, so it is refused as
    // well.
    if (!Finite(faces.normal[b]) || faces.normal[b] == Point{0.0, 0.0, 0.0})
      return Fail(FaceName(boundaryElements, b) + " is layered but has no finite normal");
    if (faces.parent[b] < 0)
      return Fail(FaceName(boundaryElements, b) + " is layered but no volume element lies behind it");
    faces.growParent[b] = faces.parent[b];
    // The vacuum is recognised by the body number at the end of the element row. If the recorded
    // parent already is vacuum, parent and normal stay as they are.
    if (!surfaceMode || volumeElements[static_cast<std::size_t>(faces.parent[b])].back() == rn.vacuumBoundary)
      continue;
    // The surface-charging layers grow into the vacuum: the face is turned
    // towards its vacuum-side element.
    const auto first = static_cast<std::size_t>(row[0]);
    int vacuum = -1;
    // An element that holds the face also holds its first node, so searching the elements around
    // that one node is enough. The first match ends the loop.
    for (std::size_t k = around.start[first]; k < around.start[first + 1] && vacuum < 0; ++k) {
      const int e = around.list[k];
      const std::vector<int>& element = volumeElements[static_cast<std::size_t>(e)];
      if (element.back() == rn.vacuumBoundary && Holds(element, row)) vacuum = e;
    }
    if (vacuum < 0) return Fail(FaceName(boundaryElements, b) + " is layered but has no vacuum-side element");
    faces.growParent[b] = vacuum;
    // The normal pointed into the recorded parent; with growParent now on the other side it must
    // be reversed. This has to happen before NodeDirections averages the normals.
    for (double& c : faces.normal[b]) c = -c;
  }
  // The facing search takes the normals of all triangles and quadrilaterals, layered or not, so
  // the check here is wider than the one for layered faces.
  if (rn.meshDeformation)
    for (std::size_t b = 0; b < M; ++b)
      if (FaceKind(boundaryElements[b]) && !Finite(faces.normal[b]))
        return Fail(FaceName(boundaryElements, b) + " has no finite normal, so no facing face can be found");

  // ---- the remeshing proper, on copies of the tables ----
  surfDuravaArea = 0.0;
  // The ground volume is summed up with += further down, so it must start from zero on every call.
  groundVolume = 0.0;
  LayerSettings s;
  s.surfaceMode = surfaceMode;
  if (surfaceMode) {
    // The two layer bodies take the next numbers above both the vacuum and the ground: with vacuum
    // 3 and ground 1 they become 4 and 5.
    const int top = std::max(rn.vacuumBoundary, rn.groundBoundary);
    s.patchBody = top + 1;
    s.otherBody = top + 2;
    s.patch.assign(M, 0);
    s.conductivity.assign(M, 0.0);
    s.permittivity.assign(M, 0.0);
    for (const SurfaceCoating& c : coatings.items) {
      const auto b = static_cast<std::size_t>(c.boundaryElement);
      s.patch[b] = 1;
      // The conductivity is copied now because the material's own value is set to 0 at the end. If
      // two surface elements lie on the same face, the later one's values stand.
      s.conductivity[b] = c.material->bulkConductivity;
      s.permittivity[b] = c.material->dielectricConstant * kVacPerm;
    }
    // Heights printed with the sub-layers between them.
    std::set<double> refined = coatings.heights;
    double previous = 0.0;
    for (double h : coatings.heights) {
      // Each step between neighbouring heights is divided evenly, starting from 0: heights 1 and 3
      // with two sub-layers give 0.5, 1, 2, 3. The refined set serves the printout alone; the
      // layers are built from the count and the length.
      for (int k = 1; k < layers; ++k) refined.insert(previous + (h - previous) * k / layers);
      previous = h;
    }
    *kGCout << "\n" << kRule << "\nSurface Charging Layers\n" << std::scientific << std::setprecision(4)
            << "Shell Height: " << length << "\nLayers";
    for (double h : refined) *kGCout << " " << h;
    *kGCout << "\n" << kRule << "\n\n";
  }

  std::vector<Point> N;
  std::vector<double> limit;
  // Runs on the undeformed coordinates and after the normals have been turned. It also fills
  // faces.flipped, which BuildLayers receives through the same tables.
  tarrow::adapt::NodeDirections(meshNodeCoords, boundaryElements, faces, N, limit);

  *kGCout << kRule << "\nStarting Boundary Mapping" << " for Adaptive Mesh..." << std::endl;
  Barrier();
  std::vector<char> adaptedNode(meshNodeCoords.size(), 0);
  for (std::size_t b = 0; b < M; ++b)
    if (boundaries.count(boundaryElements[b].back()))
      for (std::size_t i = 0; i < Nodes(boundaryElements[b]); ++i)
        adaptedNode[static_cast<std::size_t>(boundaryElements[b][i])] = 1;
  Barrier();
  std::vector<char> mapped(M, 0);
  for (std::size_t b = 0; b < M; ++b) {
    const std::vector<int>& row = boundaryElements[b];
    if (boundaries.count(row.back())) {
      mapped[b] = 1;
      continue;
    }
    // One shared node is enough: a face that merely touches a layered boundary is mapped too, so
    // its gap can also limit the layer thickness.
    for (std::size_t i = 0; i < Nodes(row); ++i) mapped[b] = mapped[b] || adaptedNode[static_cast<std::size_t>(row[i])];
  }
  Barrier();

  // The deformation moves this copy. The member table keeps the old positions, which the Jacobian
  // checks below need for comparison.
  std::vector<Point> coords = meshNodeCoords;
  if (rn.meshDeformation) {
    tarrow::adapt::FaceGeometry geometry;
    geometry.centroid.resize(M);
    geometry.normal = faces.normal;
    geometry.usable.assign(M, 0);
    for (std::size_t b = 0; b < M; ++b) {
      const std::vector<int>& row = boundaryElements[b];
      if (!FaceKind(row)) continue;
      // Rows of other kinds keep usable at 0 and a centroid that was never computed.
      geometry.usable[b] = 1;
      Point c{0.0, 0.0, 0.0};
      for (std::size_t i = 0; i < Nodes(row); ++i)
        for (int k = 0; k < 3; ++k) c[k] += meshNodeCoords[static_cast<std::size_t>(row[i])][k];
      const double w = Nodes(row) == 4 ? 0.25 : 1.0 / 3.0;
      for (double& v : c) v *= w;
      geometry.centroid[b] = c;
    }
    // The guard keeps the step M / 50 at 1 or more; a step of 0 would never end the loop.
    if (M > 50)
      for (std::size_t b = 0; b < M; b += M / 50)
        *kGCout << "Boundary Mapping" << " Approximate: " << std::fixed << std::setprecision(0)
                << 100.0 * static_cast<double>(b) / static_cast<double>(M) << "%" << std::endl;
    tarrow::adapt::FaceMatches matches;
    tarrow::adapt::FacingSearchIndexed(geometry, mapped, matches);
    Barrier();
    double smallest = 0.0;
    // A separate flag is needed because the starting value 0.0 of the minimum would otherwise look
    // like a real gap.
    bool any = false;
    for (std::size_t b = 0; b < M; ++b)
      if (mapped[b] && matches.match[b] >= 0 && (!any || matches.gap[b] < smallest)) {
        smallest = matches.gap[b];
        any = true;
      }
    Barrier();
    *kGCout << "Finished Boundary Mapping " << std::endl;
    if (any) {
      *kGCout << "Maximum Adaptive Distance: " << std::scientific << std::setprecision(3) << smallest / 4 << "\n"
              << std::endl;
      // The cap is a quarter of the smallest gap: a gap of 0.002 limits a length of 0.001 to
      // 0.0005, while a length of 0.0001 stays. It must be applied before the length goes to the
      // deformation and to the layer settings.
      if (smallest / 4 < length) length = smallest / 4;
    } else {
      *kGCout << "No mapped face has a facing face: the layer thickness is not capped\n" << std::endl;
    }

    *kGCout << "Starting Mesh Deformation..." << std::endl;
    tarrow::adapt::PushSources push;
    push.layerLength = length;
    std::map<int, int> slots;  // ascending boundary number
    for (const auto& [bnd, index] : boundaries) slots[bnd] = 0;
    int next = 0;
    // Slots follow the ascending order of the map and not the hash order of the boundaries:
    // boundaries 7, 2 and 5 get slots 2, 0 and 1.
    for (auto& [bnd, k] : slots) k = next++;
    push.slotCount = next;
    for (std::size_t b = 0; b < M; ++b) {
      if (!faces.layered[b]) continue;
      const std::vector<int>& row = boundaryElements[b];
      push.faceSlot.push_back(slots.at(row.back()));
      push.faceNormal.push_back(faces.normal[b]);
      // A face without a facing partner is passed on with a gap of 0.0.
      push.faceGap.push_back(matches.match[b] >= 0 ? matches.gap[b] : 0.0);
      push.faceNodes.emplace_back(row.begin(), row.end() - 1);
    }
    std::vector<char> moving(coords.size(), 1);
    // Nodes on the mesh boundary are marked as fixed, the others as free to move.
    for (int p : meshBoundaryNodes) moving[static_cast<std::size_t>(p)] = 0;
    tarrow::adapt::DeformIndexed(push, moving, coords);
    Barrier();
    *kGCout << "Finished Mesh Deformation\n" << kRule << "\n" << std::endl;
  }

  s.layers = layers;
  s.length = length;
  s.limit = rn.adaptiveLimit;
  s.stackUp = rn.adaptiveStackUp && !surfaceMode;
  s.maxBody = maxBodyIndex;
  // Counted after the "Surf_I_Durava" boundaries were added, so that it matches the map handed
  // over beside it. The stack-up record below uses the same count for its body numbers.
  s.boundaryCount = static_cast<int>(boundaries.size());
  s.boundaryIndex = boundaries;
  LayerResult out;
  if (!tarrow::adapt::BuildLayers(s, coords, volumeElements, boundaryElements, faces, N, limit, out))
    return Fail(out.error);

  // Every element the layers made must have a positive Jacobian at each
  // corner, every element they moved or the deformation moved the sign it
  // had: an element listed left-handed stays so, and stays sound.
  std::vector<char> checked(out.elements.size(), 0);
  std::array<double, 8> j{}, before{};
  for (int e : out.checked) {
    checked[static_cast<std::size_t>(e)] = 1;
    const std::size_t corners = tarrow::adapt::CornerJacobians(out.coords, out.elements[static_cast<std::size_t>(e)], j);
    double sign = 1.0;
    // Indices below E are elements of the old mesh and keep their old orientation: with before[0]
    // = -2 the sign is -1, so -1.5 passes and 0.1 fails. New elements have no earlier state and
    // are held to a positive sign.
    if (static_cast<std::size_t>(e) < E && tarrow::adapt::CornerJacobians(meshNodeCoords, volumeElements[static_cast<std::size_t>(e)], before) > 0)
      sign = before[0] < 0.0 ? -1.0 : 1.0;
    for (std::size_t c = 0; c < corners; ++c)
      if (!(sign * j[c] > 0.0))
        return Fail("element " + std::to_string(e + 1) + " (body " +
                    std::to_string(out.elements[static_cast<std::size_t>(e)].back() + 1) +
                    ") would have a non-positive Jacobian at its corner " + std::to_string(c + 1));
  }
  if (rn.meshDeformation)
    for (std::size_t e = 0; e < E; ++e) {
      // What is left are old elements whose rows the layers did not touch, so their old node lists
      // fit the new coordinates. The product is positive only if a corner keeps its sign: -2 and
      // -1.5 give 3, -2 and 0.5 give -1.
      if (checked[e]) continue;
      const std::size_t corners = tarrow::adapt::CornerJacobians(meshNodeCoords, volumeElements[e], before);
      tarrow::adapt::CornerJacobians(out.coords, volumeElements[e], j);
      for (std::size_t c = 0; c < corners; ++c)
        if (!(before[c] * j[c] > 0.0))
          return Fail("element " + std::to_string(e + 1) + " (body " + std::to_string(volumeElements[e].back() + 1) +
                      ") would turn inside out at its corner " + std::to_string(c + 1) +
                      " under the mesh deformation");
    }
  if (surfaceMode)
    for (std::size_t e = 0; e < E; ++e)
      if (volumeElements[e].back() == rn.groundBoundary)
        groundVolume += e < elementVolumes.size() ? elementVolumes[e]
                                                  : std::fabs(tarrow::adapt::ExactVolume(meshNodeCoords, volumeElements[e]));

  // ---- files: the control rank writes, every rank learns the result ----
  Barrier();
  // An int and not a bool, to match the WMPI_INT of the broadcast.
  int written = 1;
  std::string error;
  if (kMyRank == kMPIControl) {
    // Nothing is written unless this succeeds; its error text is then the one reported.
    bool ok = tarrow::mesh::OriginalMeshKept(rn, error);
    if (ok) {
      std::vector<tarrow::mesh::FileText> files{{"durava.elmt", {}}, {"durava.pts", {}}};
      tarrow::mesh::AppendElementLines(files[0].second, out.elements);
      // About 80 characters per node are set aside to spare repeated growth of a large string;
      // longer text would still fit.
      files[1].second.reserve(out.coords.size() * 80);
      for (std::size_t i = 0; i < out.coords.size(); ++i) tarrow::mesh::AppendNodeLine(files[1].second, i + 1, out.coords[i]);
      if (s.stackUp) {
        std::string record;
        // Sorted so that the record lists the boundaries in ascending order within each layer.
        const std::map<int, int> ordered(boundaries.begin(), boundaries.end());
        for (int l = 1; l <= layers; ++l)
          for (const auto& [bnd, idx] : ordered)
            record += "surface " + std::to_string(bnd + 1) + " layer " + std::to_string(l) + " body number " +
                      std::to_string(idx + maxBodyIndex + s.boundaryCount * (l - 1) + 2) + "\n";
        files.emplace_back("adaptive_stack_up_info.txt", std::move(record));
      }
      ok = tarrow::mesh::WriteFilesTogether(files, error);
    }
    if (!ok) {
      *kGCout << "Error: adaptive remeshing stopped: " << error << "; the mesh files are left as they were"
              << std::endl;
      written = 0;
    }
  }
  // Every rank must reach this call. That is why the control rank notes a failure in the flag
  // instead of returning from its own block, which would leave the others waiting.
  WMPI_Bcast(&written, 1, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  if (!written)
    return tarrow::RunStatus::Failed(kMyRank == kMPIControl
                                         ? error + "; the mesh files are left as they were"
                                         : "the control rank could not write the mesh files");

  // ---- the new mesh becomes the mesh ----
  for (std::size_t i = meshNodeCoords.size(); i < out.coords.size(); ++i) meshNodeIds.insert(static_cast<int>(i));
  meshNodeCoords = std::move(out.coords);
  volumeElements = std::move(out.elements);
  rn.adaptiveBoundaries = boundaries;
  rn.adaptiveLayerCount = layers;
  // The length stored is the one actually used, after any cap from the facing gaps.
  rn.adaptiveLayerLength = length;
  surfDuravaArea = surfArea;
  layerElementsOfFace = std::move(out.layerElementsOfFace);
  plainLayerElements = std::move(out.plainLayerElements);
  layerConductivity = std::move(out.layerConductivity);
  layerPermittivity = std::move(out.layerPermittivity);
  // Merged into the existing map, unlike the tables above: entries for nodes that this run did not
  // layer remain.
  for (const auto& [p, t] : out.surfaceTopNode) surfaceTopNode[p] = t;
  if (surfaceMode) {
    layerBodyPatch = s.patchBody;
    layerBodyOther = s.otherBody;
    for (const SurfaceCoating& c : coatings.items) c.material->bulkConductivity = 0.0;
  }
  // With stacked-up layers the work ends here, with the files written and the tables replaced, but
  // without the read-back, the mesh set-up or the new node counts.
  if (s.stackUp) return {};

  Barrier();
  // Remembered so that an error flag raised earlier is not blamed on reading the element file
  // back.
  const bool failedBefore = rn.callFileError;
  ReFillElements();
  if (rn.callFileError && !failedBefore) return Fail("durava.elmt as written could not be read back");
  MeshStruct(surfaceMode);
  if (rn.callFileError)
    return Fail("the mesh set-up of the layered mesh failed" +
                (rn.firstCaseError.empty() ? std::string() : "\n" + rn.firstCaseError));
  Barrier();
  // The layers added nodes, so the three counts must follow the new table before the sums are
  // divided among the ranks.
  rn.nodeCount = rn.roundRobinCount = rn.sizeCopy = static_cast<std::int32_t>(meshNodeCoords.size());
  if (kFEMComm != WMPI_COMM_NULL) rn.ParallelDivideSums();
  return {};
}
