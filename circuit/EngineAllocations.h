// The engine allocates memory that it keeps, some of it until its library is
// unloaded, after which a leak checker can no longer tell whose it is. Under
// the leak checker, what is allocated inside a call into the engine, or on
// the engine's thread, is not counted as the program's.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarrow::engine {

#if defined(__SANITIZE_ADDRESS__)
struct EngineAllocations {
  EngineAllocations() { __lsan_disable(); }
  ~EngineAllocations() { __lsan_enable(); }
  EngineAllocations(const EngineAllocations&) = delete;
  EngineAllocations& operator=(const EngineAllocations&) = delete;
};
inline void OnEngineThread() { __lsan_disable(); }
#else
struct EngineAllocations {
  EngineAllocations() {}  // a scope guard, not an unused value
};
inline void OnEngineThread() {}
#endif

}  // namespace tarrow::engine
