// The co-simulation participant: one process's side of a coupled analysis that
// an outside partner drives. The partner asks for the mesh and the variables
// through the access functions registered here; they run on the calling thread
// inside initializeAnalysis, updateInputs and updateOutputs. The data types
// refer to the caller's vectors, which must outlive every call that reads or
// writes them; nothing is copied until a call sends it.
//
// This stand-in talks to its partner over TCP (PROTOCOL.md). Every failure is
// a std::runtime_error naming the partner's host:port, except that what an
// access function throws passes through as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

enum class ConvergenceStatus : int { Iterating = 0, Failed = 1, Converged = 2 };

// One coupling step as the partner set it.
struct TimeStep {
  std::int64_t index = 0;  // 1 for the first step
  double startTime = 0.0;  // s
  double size = 0.0;       // s
  double endTime = 0.0;    // s
};
// Where callers that know only the record's layout find the step size.
static_assert(offsetof(TimeStep, size) == 16);

// Values per node or element, over doubles or ints.
class OutputScalarData {
 public:
  explicit OutputScalarData(const std::vector<double>& values) : doubles_(&values) {}
  explicit OutputScalarData(const std::vector<int>& values) : ints_(&values) {}
  bool isInteger() const { return ints_ != nullptr; }
  const std::vector<double>* doubles() const { return doubles_; }
  const std::vector<int>* integers() const { return ints_; }
  std::size_t size() const { return ints_ ? ints_->size() : doubles_->size(); }

 private:
  const std::vector<double>* doubles_ = nullptr;
  const std::vector<int>* ints_ = nullptr;
};

// The integer form of an OutputScalarData; throws std::invalid_argument over doubles.
class OutputIntegerData {
 public:
  explicit OutputIntegerData(const OutputScalarData& data);
  const std::vector<int>& values() const { return *values_; }

 private:
  const std::vector<int>* values_;
};

// x, y, z per item; throws std::invalid_argument when the length is no multiple of 3.
class OutputVectorData {
 public:
  explicit OutputVectorData(const std::vector<double>& xyz);
  const std::vector<double>& values() const { return *values_; }

 private:
  const std::vector<double>* values_;
};

// Buffers the partner writes during updateInputs.
class InputScalarData {
 public:
  explicit InputScalarData(std::vector<double>& values) : values_(&values) {}
  std::vector<double>& values() const { return *values_; }

 private:
  std::vector<double>* values_;
};

class InputVectorData {
 public:
  explicit InputVectorData(std::vector<double>& xyz);
  std::vector<double>& values() const { return *values_; }

 private:
  std::vector<double>* values_;
};

class NodeData {
 public:
  explicit NodeData(const OutputVectorData& coordinates) : coordinates_(coordinates) {}
  const std::vector<double>& values() const { return coordinates_.values(); }

 private:
  OutputVectorData coordinates_;
};

// One code per element.
class ElementTypeData {
 public:
  explicit ElementTypeData(const OutputIntegerData& codes) : codes_(codes) {}
  const std::vector<int>& values() const { return codes_.values(); }

 private:
  OutputIntegerData codes_;
};

// One node count per element.
class ElementNodeCountData {
 public:
  explicit ElementNodeCountData(const OutputIntegerData& counts) : counts_(counts) {}
  const std::vector<int>& values() const { return counts_.values(); }

 private:
  OutputIntegerData counts_;
};

// Zero-based node numbers of every element, element after element.
class ElementNodeConnectivityData {
 public:
  explicit ElementNodeConnectivityData(const OutputIntegerData& nodes) : nodes_(nodes) {}
  const std::vector<int>& values() const { return nodes_.values(); }

 private:
  OutputIntegerData nodes_;
};

class VolumeMesh {
 public:
  VolumeMesh(const NodeData& nodes, const ElementTypeData& types, const ElementNodeConnectivityData& connectivity)
      : nodes_(nodes), types_(types), connectivity_(connectivity) {}
  const NodeData& nodes() const { return nodes_; }
  const ElementTypeData& types() const { return types_; }
  const ElementNodeConnectivityData& connectivity() const { return connectivity_; }

 private:
  NodeData nodes_;
  ElementTypeData types_;
  ElementNodeConnectivityData connectivity_;
};

class SurfaceMesh {
 public:
  SurfaceMesh(const NodeData& nodes, const ElementNodeCountData& counts,
              const ElementNodeConnectivityData& connectivity)
      : nodes_(nodes), counts_(counts), connectivity_(connectivity) {}
  const NodeData& nodes() const { return nodes_; }
  const ElementNodeCountData& nodeCounts() const { return counts_; }
  const ElementNodeConnectivityData& connectivity() const { return connectivity_; }

 private:
  NodeData nodes_;
  ElementNodeCountData counts_;
  ElementNodeConnectivityData connectivity_;
};

// Access functions: the region name first, then the variable name.
using VolumeMeshAccess = VolumeMesh (*)(const std::string& region);
using InputScalarDataAccess = InputScalarData (*)(const std::string& region, const std::string& variable);
using OutputScalarDataAccess = OutputScalarData (*)(const std::string& region, const std::string& variable);
using InputVectorDataAccess = InputVectorData (*)(const std::string& region, const std::string& variable);
using OutputVectorDataAccess = OutputVectorData (*)(const std::string& region, const std::string& variable);

class Quillet {
 public:
  // Connects to the partner and introduces the participant. An empty host is
  // 127.0.0.1. Throws when the host does not resolve, the port is 0, or no
  // partner has answered within 30 s.
  Quillet(const std::string& host, std::uint16_t port, const std::string& name, const std::string& description);
  // Closes the connection; a participant that did not disconnect just vanishes.
  ~Quillet();
  Quillet(const Quillet&) = delete;
  Quillet& operator=(const Quillet&) = delete;

  // A later registration of the same kind replaces the earlier one.
  void registerVolumeMeshAccess(VolumeMeshAccess access);
  void registerInputScalarDataAccess(InputScalarDataAccess access);
  void registerOutputScalarDataAccess(OutputScalarDataAccess access);
  void registerInputVectorDataAccess(InputVectorDataAccess access);
  void registerOutputVectorDataAccess(OutputVectorDataAccess access);

  // The partner fetches the mesh and looks up the variables it exchanges.
  void initializeAnalysis();
  // Whether the partner has another step; waits as long as the partner computes.
  bool doTimeStep();
  // The step the last doTimeStep announced.
  TimeStep getCurrentTimeStep() const;
  // The partner writes the input variables.
  void updateInputs();
  // The partner reads the output variables as the step's result.
  void updateOutputs(ConvergenceStatus status);
  // Leaves the analysis; later calls throw, a second disconnect does nothing.
  void disconnect();

  class Session;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace quillet
