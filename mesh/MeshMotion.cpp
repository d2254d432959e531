// Scheduled mesh motion: the moving bodies scaled about the origin, the mesh
// set-up run again, and the particles of the moving bodies moved with them.
#include "mesh/MeshMotion.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "core/Globals.h"
#include "mesh/PhaseClock.h"

namespace {

// Some rank of the group failed.
bool AnyRank(const FemMatrix& part, bool failed) {
  int v = failed ? 1 : 0;
  if (part.comm != WMPI_COMM_NULL && part.rankCount > 1)
    WMPI_Allreduce(&v, &v, 1, WMPI_INT, WMPI_MAX, part.comm);
  return v != 0;
}

// Owner of every node (or element) from the per-rank lists; -1 for none.
std::vector<int> Owners(const std::vector<std::vector<int>>& lists, std::size_t count) {
  std::vector<int> owner(count, -1);
  for (std::size_t r = 0; r < lists.size(); ++r)
    for (int i : lists[r])
      if (i >= 0 && static_cast<std::size_t>(i) < count) owner[static_cast<std::size_t>(i)] = static_cast<int>(r);
  return owner;
}

// The first item whose owner changed, described; empty when none did.
std::string OwnerChange(const std::vector<int>& before, const std::vector<int>& after, const char* what) {
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i]) {
      std::ostringstream s;
      s << "the mesh set-up after the motion moved " << what << ' ' << i << " from part " << before[i] << " to part "
        << after[i] << "; vectors shaped before the motion would no longer fit";
      return s.str();
    }
  return {};
}

}  // namespace

tarrow::mesh::PhaseTimes& tarrow::mesh::LastMotionPhases() {
  static PhaseTimes times;
  return times;
}

bool MoveMesh(CaseInputRecord& in, std::size_t index, FemMatrix& part, MeshRecord& mesh, MotionSteps& steps,
              std::string& why) {
  why.clear();
  tarrow::mesh::PhaseClock clock(tarrow::mesh::LastMotionPhases());
  if (index >= in.meshMotionRows.size()) {
    why = "no mesh-motion entry is left (entry " + std::to_string(index + 1) + " of " +
          std::to_string(in.meshMotionRows.size()) + ")";
    return false;
  }
  const auto& e = in.meshMotionRows[index];
  const std::size_t nodes = mesh.meshNodeCoords.size();

  // The moving nodes from the current elements: layers added to a moving
  // body after the case checks move with it.
  std::vector<char> movingBody;
  for (int b : in.meshMotionBoundaries)
    if (b >= 0) {
      if (static_cast<std::size_t>(b) >= movingBody.size()) movingBody.resize(static_cast<std::size_t>(b) + 1, 0);
      movingBody[static_cast<std::size_t>(b)] = 1;
    }
  auto moves = [&](int body) {
    return body >= 0 && static_cast<std::size_t>(body) < movingBody.size() && movingBody[static_cast<std::size_t>(body)];
  };
  std::vector<char> movingNode(nodes, 0);
  for (const auto& row : mesh.volumeElements)
    if (row.size() > 1 && moves(row.back()))
      for (std::size_t p = 0; p + 1 < row.size(); ++p)
        if (row[p] >= 0 && static_cast<std::size_t>(row[p]) < nodes) movingNode[static_cast<std::size_t>(row[p])] = 1;
  mesh.meshMotionNodes.clear();
  for (std::size_t n = 0; n < nodes; ++n)
    if (movingNode[n]) {
      mesh.meshMotionNodes.insert(static_cast<int>(n));
      for (int d = 0; d < 3; ++d) mesh.meshNodeCoords[n][static_cast<std::size_t>(d)] *= e[static_cast<std::size_t>(d) + 1];
    }

  clock.Mark("scale");
  steps.refill();
  clock.Mark("refill");
  if (AnyRank(part, in.callFileError)) {
    why = "durava.elmt, read again for the motion, does not give the element table in memory (see the log)";
    return false;
  }
  const std::vector<int> nodeOwners = Owners(part.rankNodes, nodes);
  const std::vector<int> elementOwners = Owners(part.rankElements, mesh.volumeElements.size());
  clock.Mark("owners");
  steps.meshStruct();
  clock.Mark("set_up");
  if (AnyRank(part, in.callFileError)) {
    why = "the mesh set-up after the motion met a case error (see the log)";
    return false;
  }
  why = OwnerChange(nodeOwners, Owners(part.rankNodes, nodes), "node");
  if (why.empty()) why = OwnerChange(elementOwners, Owners(part.rankElements, mesh.volumeElements.size()), "element");
  clock.Mark("owner_checks");
  if (!why.empty()) return false;
  if (!steps.particlesOn) return true;

  MotionParticles& p = steps.particles;
  if (!p.element || !p.x || !p.y || !p.z || !p.track || !p.repartition || !steps.fillFaces || !steps.divide) {
    why = "the particle model does not offer its particle store to the mesh motion";
    return false;
  }
  std::cout << std::endl;
  part.picRankElements.assign(static_cast<std::size_t>(kWorldSize), {});
  part.picElementRank = part.elementOwnerRank;
  for (std::size_t r = 0; r < part.picRankElements.size() && r < part.rankElements.size(); ++r)
    part.picRankElements[r] = part.rankElements[r];
  // The face tables are those of the mesh before the motion until rebuilt.
  steps.fillFaces();
  steps.divide();
  const std::size_t end = std::min(p.count, p.element->size());
  for (std::size_t j = p.first; j < end; ++j) {
    const int el = (*p.element)[j];
    if (el < 0 || static_cast<std::size_t>(el) >= mesh.volumeElements.size()) continue;
    const auto& row = mesh.volumeElements[static_cast<std::size_t>(el)];
    if (row.empty() || !moves(row.back())) continue;
    (*p.x)[j] *= e[1];
    (*p.y)[j] *= e[2];
    (*p.z)[j] *= e[3];
    p.track(static_cast<unsigned>(j));
  }
  p.repartition();
  clock.Mark("particles");
  return true;
}
