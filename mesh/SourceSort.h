// The source sorting over explicit inputs, so that tests and benchmarks can
// run it on partitions of their own; SourceRecord::SourceSort binds it to the
// root object.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/CaseInputRecord.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"
#include "mesh/SourceRecord.h"

// The case switches the sorting branches on, gathered from their owners.
struct SourceSwitches {
  bool transportCoupling = false;
  bool particlePic = false;
  bool picSource = false;
  bool fluidSource = false;
  bool picNonlinear = false;
  bool picBarometric = false;
  bool ecsim = false;
  bool cclf = false;
  bool fullWave = false;
  bool chargeTracking = false;
  bool textSources = false;
  bool textCurrentSources = false;
  bool nodeSources = false;
  bool nodeFileSources = false;
  bool fluid = false;
  bool ecsimSmoothing = false;
  bool circuitSources = false;
};

// Tables of other subsystems that the sorting sizes or fills; a null target
// is left alone.
struct SourceSortTargets {
  std::vector<double>* picDebyeTerms = nullptr;
  std::vector<double>* fluidDebyeTerms = nullptr;
  parvector<double>* wakeReductionFactor = nullptr;  // element layout
  std::vector<double>* depositDensity = nullptr;     // per volume element
  std::map<int, std::string>* bodyScorers = nullptr;           // 1-based body number
  std::map<int, const TimeTable*>* bodyTimeTables = nullptr;  // 1-based body number
};

// Every step of the sorting, for rank kMyRank of `partition`, whose layouts,
// owned lists and nodeElements rows must be current. Case errors are
// reported on the log and console and set in.callFileError.
void SortSources(CaseInputRecord& in, const SourceSwitches& on, FemMatrix& partition,
                 const MeshRecord& mesh, SourceRecord& out, const SourceSortTargets& targets);
