// Registry of device buffers on a CUDA GPU with one scatter-add kernel.
// Host buffers are (id, values) pairs: the id names the device copy. Nothing
// here is called in a normal run; construction and destruction touch no CUDA
// state, so a process without a device is unaffected. Every CUDA call is
// checked: a failed one, and every call without a device, throws
// std::runtime_error naming the call.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

using DoubleBuffer = std::pair<int, std::vector<double>>;
using IntBuffer = std::pair<int, std::vector<int>>;

class CUDAGPU {
 public:
  // Device memory by id. Ids are handed out as the entry count at registration
  // and never reused; a freed buffer keeps its entry, set to null.
  std::unordered_map<int, double*> doubleBuffers;
  std::unordered_map<int, int*> intBuffers;

  CUDAGPU() = default;
  // Buffers still registered are not freed: the process is ending.
  ~CUDAGPU() = default;

  void DoubleRegister(DoubleBuffer& buffer);
  void IntegerRegister(IntBuffer& buffer);
  void DoubleUpdate(DoubleBuffer& buffer);  // host list -> device, current size
  void IntegerUpdate(IntBuffer& buffer);
  void DoubleTransfer(DoubleBuffer& buffer);  // device -> host list, current size
  void IntegerTransfer(IntBuffer& buffer);
  void DoubleClean(DoubleBuffer& buffer);
  void IntegerClean(IntBuffer& buffer);
  // a[e[i]] += c[i] * d[i] + b[i] for i < n, atomically per element of a; blocks
  // until the device has finished.
  void VectorAddition(DoubleBuffer& a, DoubleBuffer& b, DoubleBuffer& c, DoubleBuffer& d,
                      IntBuffer& e, int n);

  // Whether a usable device exists (a CUDA call; only for callers that ask).
  static bool DeviceAvailable();
};
