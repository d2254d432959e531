// The mesh record's methods that read the rest of the root object: each
// gathers what its kernel needs from the root and hands it on.
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/FieldSettings.h"
#include "core/Globals.h"
#include "mesh/AdaptiveFiles.h"
#include "mesh/MatrixStructure.h"
#include "mesh/MeshRecord.h"
#include "mesh/SourceSort.h"
#include "root/ReadNew.h"

void MeshRecord::MatrixStruct(int c, bool) {
  ReadNew& rn = RootOf(*this);
  // Owned nodes are listed by world rank and exchanges address group ranks:
  // the two numberings must agree.
  if (Rank() != kMyRank)
    throw std::runtime_error("matrix structure: world rank " + std::to_string(kMyRank) +
                             " is rank " + std::to_string(Rank()) + " of the field-solver group");
  tarrow::mesh::BuildMatrixStructure(rn, volumeElements, static_cast<int>(meshNodeCoords.size()), c, kMyRank);
  ++patternBuilds[static_cast<std::size_t>(c - 1)];
}

void GeometryRecord::FillElementEdges() {
  ReadNew& root = RootOf(*this);
  FillElementEdgeTables(root, root);
}

void MeshRecord::FillBaseTerms() { FillBaseTermTables(RootOf(*this), kMyRank, *this); }

void MeshRecord::PrintVolumeInformation() {
  const std::size_t bodies = RootOf(*this).bodySources.size();
  bodyVolumes.assign(bodies + 1, 0.0);
  for (std::size_t e = 0; e < volumeElements.size(); ++e) {
    const double v = VolBElement(static_cast<int>(e));
    const int b = volumeElements[e].empty() ? -1 : volumeElements[e].back();
    // A body index outside the case's table counts in the total only.
    if (b >= 0 && static_cast<std::size_t>(b) < bodies) bodyVolumes[static_cast<std::size_t>(b) + 1] += v;
    bodyVolumes[0] += v;
  }
  std::ostream& log = *kGCout;
  log << std::endl << "*************************************" << std::endl << "System Volume Information" << std::endl;
  log << "Total";
  for (std::size_t j = 1; j <= bodies; ++j) log << "\tB" << j;
  log << std::endl << bodyVolumes[0];
  // The scientific format stays on the log after the report.
  for (std::size_t j = 1; j <= bodies; ++j) log << "\t" << std::scientific << std::setprecision(4) << bodyVolumes[j];
  log << std::endl << "*************************************" << std::endl << std::endl;
}

void SourceRecord::SourceSort() {
  ReadNew& rn = RootOf(*this);
  SourceSwitches on;
  on.transportCoupling = rn.transportCoupled;
  on.particlePic = rn.particlePIC;
  on.picSource = rn.picSource;
  on.fluidSource = rn.fluidSource;
  on.picNonlinear = rn.picNonlinear;
  on.picBarometric = rn.picBarometric;
  on.ecsim = rn.ecsimModel;
  on.cclf = rn.cclfModel;
  on.fullWave = rn.fullWave;
  on.chargeTracking = rn.vuzUvorizTracking;
  on.textSources = rn.hasTextSource;
  on.textCurrentSources = rn.hasTextCurrentSource;
  on.nodeSources = rn.nodeBasedConstant;
  on.nodeFileSources = rn.nodeBasedFromFile;
  on.fluid = rn.fluidEnabled;
  on.ecsimSmoothing = rn.caseSettings.field.moverFieldSet;
  on.circuitSources = rn.ngSpiceTypePresent;
  SourceSortTargets t;
  t.picDebyeTerms = &rn.picDebyeTerms;
  t.fluidDebyeTerms = &rn.fluidDebyeTerms;
  t.wakeReductionFactor = &rn.reductionFactors;
  t.depositDensity = &rn.g4DuravaDens;
  t.bodyScorers = transportBodyScorers;
  t.bodyTimeTables = transportBodyTimeTables;
  SortSources(rn, on, rn, rn, *this, t);
}

void GeometryRecord::TE4Divisions() {
  ReadNew& root = RootOf(*this);
  if (kMyRank < 0 || static_cast<std::size_t>(kMyRank) >= root.picRankElements.size())
    throw std::logic_error("TE4Divisions: picRankElements has no list for rank " + std::to_string(kMyRank));
  FillSubTetLists(root.picRankElements[static_cast<std::size_t>(kMyRank)], root);
}

namespace tarrow::mesh {

bool OriginalMeshKept(const ReadNew& rn, std::string& error) {
  const bool stackUp = rn.adaptiveStackUp;
  const auto kept = [&](bool fromCopy, const char* copy, const char* stackUpCopy, const char* file) {
    if (fromCopy || std::filesystem::exists(stackUp ? stackUpCopy : copy)) return true;
    error = std::string("the mesh as read has no saved copy (") + (stackUp ? stackUpCopy : copy) +
            "), so " + file + " is not overwritten";
    return false;
  };
  return kept(rn.nodesFromCopy, "durava_orig.pts", "durava_orig_v2.pts", "durava.pts") &&
         kept(rn.elementsFromCopy, "durava_orig.elmt", "durava_orig_v2.elmt", "durava.elmt");
}

}  // namespace tarrow::mesh
