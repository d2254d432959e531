// A participant header of another make: what the callers may rely on (the
// class and calls, the types' constructors, a step record whose size lies at
// byte 16, a status taking the value 2) and nothing more, with names and
// layouts of its own. Declarations only: callers compile against it, nothing
// links. Compiled by library_mode.sh in place of the stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

enum class ConvergenceStatus : unsigned char { Pending = 5, Done = 2, Bad = 9 };

struct StepRecord {
  int counter;
  int flags;
  double t0;
  double width;  // byte 16
  std::string label;
};

class OutputScalarData {
 public:
  explicit OutputScalarData(const std::vector<double>& v);
  explicit OutputScalarData(const std::vector<int>& v);
  OutputScalarData(const OutputScalarData&);
  ~OutputScalarData();

 private:
  void* impl_;
};
class OutputIntegerData {
 public:
  explicit OutputIntegerData(const OutputScalarData& d);
  OutputIntegerData(const OutputIntegerData&);
  ~OutputIntegerData();

 private:
  void* impl_;
};
class OutputVectorData {
 public:
  explicit OutputVectorData(const std::vector<double>& v);
  OutputVectorData(const OutputVectorData&);
  ~OutputVectorData();

 private:
  void* impl_;
};
class InputScalarData {
 public:
  explicit InputScalarData(std::vector<double>& v);
  InputScalarData(const InputScalarData&);
  ~InputScalarData();

 private:
  void* impl_;
};
class InputVectorData {
 public:
  explicit InputVectorData(std::vector<double>& v);
  InputVectorData(const InputVectorData&);
  ~InputVectorData();

 private:
  void* impl_;
};
class NodeData {
 public:
  explicit NodeData(const OutputVectorData& d);
};
class ElementTypeData {
 public:
  explicit ElementTypeData(const OutputIntegerData& d);
};
class ElementNodeCountData {
 public:
  explicit ElementNodeCountData(const OutputIntegerData& d);
};
class ElementNodeConnectivityData {
 public:
  explicit ElementNodeConnectivityData(const OutputIntegerData& d);
};
class VolumeMesh {
 public:
  VolumeMesh(const NodeData&, const ElementTypeData&, const ElementNodeConnectivityData&);
  VolumeMesh(const VolumeMesh&);
  ~VolumeMesh();

 private:
  void* impl_;
};
class SurfaceMesh {
 public:
  SurfaceMesh(const NodeData&, const ElementNodeCountData&, const ElementNodeConnectivityData&);
  SurfaceMesh(const SurfaceMesh&);
  ~SurfaceMesh();

 private:
  void* impl_;
};

class Quillet {
 public:
  Quillet(const std::string& host, std::uint16_t port, const std::string& name, const std::string& description);
  virtual ~Quillet();
  void registerVolumeMeshAccess(VolumeMesh (*)(const std::string&));
  void registerInputScalarDataAccess(InputScalarData (*)(const std::string&, const std::string&));
  void registerOutputScalarDataAccess(OutputScalarData (*)(const std::string&, const std::string&));
  void registerInputVectorDataAccess(InputVectorData (*)(const std::string&, const std::string&));
  void registerOutputVectorDataAccess(OutputVectorData (*)(const std::string&, const std::string&));
  void initializeAnalysis();
  bool doTimeStep();
  StepRecord getCurrentTimeStep();
  void updateInputs();
  void updateOutputs(ConvergenceStatus status);
  void disconnect();
};

}  // namespace quillet
