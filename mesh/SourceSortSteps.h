// Shared state of one source sorting and its steps in the files that hold
// them (SourceSort.cpp, SourceStreams.cpp, SourceNodes.cpp, SourceFluid.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/SourceSort.h"

namespace sourcesort {

// A source record's kind, resolved once per sorting so that no loop over
// elements or nodes compares key words.
enum class Kind : std::uint8_t {
  Other,
  Analytic,
  CurrentX, CurrentY, CurrentZ,
  PicSource, FluidSource, ParticlePic, Coupled, PicNonlinear, PicBarometric,
  RegFile,
  CurrFileX, CurrFileY, CurrFileZ,
  TxtFile,
  TxtCXFile, TxtCYFile, TxtCZFile,
  NodeBased, NodeBFile,
  Heat, XVel, YVel, ZVel,
  HFile, XVFile, YVFile, ZVFile,
};

struct Context {
  CaseInputRecord& in;
  const SourceSwitches& on;
  FemMatrix& part;
  const MeshRecord& mesh;
  SourceRecord& out;
  const SourceSortTargets& targets;

  std::vector<Kind> kind;      // per source index
  std::vector<double> value;   // the record's number
  // Per body index: its 0-based source indices in list order (position 1,
  // entries below 1 and numbers beyond the sources left out).
  std::vector<std::vector<int>> bodySources;
  bool inGroup = false;  // this rank owns entries and exchanges
  std::size_t me = 0;
  const std::vector<int>* ownedElements = nullptr;
  const std::vector<int>* ownedNodes = nullptr;
  const init_parvector* elementLayout = nullptr;
  const init_parvector* nodeLayout = nullptr;

  Context(CaseInputRecord& in, const SourceSwitches& on, FemMatrix& part, const MeshRecord& mesh,
          SourceRecord& out, const SourceSortTargets& targets);

  // This rank's entries of v; empty outside the group. Throws when the shape
  // cannot hold `owned` entries (a layout that disagrees with the lists).
  template <class T>
  std::vector<T>* Own(parvector<T>& v, std::size_t owned) const;
  template <class T>
  void Exchange(parvector<T>& v) const {
    if (inGroup) part.SendRecv(v);
  }
  // The body index of element e, or -1 when it has no row in the body table.
  int BodyOf(int e) const;
  // A case error: the block on the console and the log, callFileError set.
  void CaseError(const std::string& text, bool everyRank) const;
};

// Steps kept in their own files.
void OpenTextStreams(Context& c);       // text sources, x, y, z text current sources
void FillTransportMaps(Context& c);     // bodyElements and the per-body transport maps
void FillNodeBodies(Context& c);        // charge tracking
void FillNodeSourceWeights(Context& c); // "NodeBased", then "NodeBFile"
void FillCircuitWeights(Context& c);
void SortFluidSources(Context& c);

}  // namespace sourcesort
