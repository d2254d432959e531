// Scheduled mesh motion over explicit steps: the root object binds them to
// the mesh set-up and the particle model, tests to recording doubles.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/CaseInputRecord.h"
#include "core/SlotArray.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"

// The particle store the motion moves, and the particle calls it makes.
struct MotionParticles {
  tarrow::SlotArray<int>* element = nullptr;  // per slot, -1 for none
  tarrow::SlotArray<double>* x = nullptr;
  tarrow::SlotArray<double>* y = nullptr;
  tarrow::SlotArray<double>* z = nullptr;
  std::size_t first = 0;  // slots first .. count - 1 are in use
  std::size_t count = 0;
  std::function<void(unsigned slot)> track;  // walks a moved particle to its element
  std::function<void()> repartition;         // hands particles to their elements' owners
};

struct MotionSteps {
  std::function<void()> refill;      // the element file read again
  std::function<void()> meshStruct;  // the whole mesh set-up
  std::function<void()> fillFaces;   // element face tables of the particle tracking
  std::function<void()> divide;      // sub-tetrahedra of the particle elements
  bool particlesOn = false;
  MotionParticles particles;
};

// Applies entry `index` of in.meshMotionRows to the moving bodies and
// rebuilds the mesh. Returns false, with the reason in `why`, when the
// motion cannot be completed: the element file no longer matches the table
// in memory, the set-up met a case error, or the partition changed owners
// (vectors shaped before the motion would no longer fit). The result agrees
// on every rank of the partition's group.
bool MoveMesh(CaseInputRecord& in, std::size_t index, FemMatrix& partition, MeshRecord& mesh, MotionSteps& steps,
              std::string& why);
