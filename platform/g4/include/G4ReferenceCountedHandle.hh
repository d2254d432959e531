// A shared handle: the object lives while a handle holds it. The counters
// come from a free list, so that handing out touchables at every boundary
// costs no allocation once warm.
#pragma once

#include <utility>

#include "G4Types.hh"

namespace g4standin {
struct HandleCount {
  void* object;
  void (*destroy)(void*);
  unsigned count;
};
HandleCount* NewHandleCount();
void FreeHandleCount(HandleCount* c);
}  // namespace g4standin

template <class X>
class G4ReferenceCountedHandle {
 public:
  G4ReferenceCountedHandle(X* rep = nullptr) {
    if (!rep) return;
    fCount = g4standin::NewHandleCount();
    fCount->object = rep;
    fCount->destroy = [](void* p) { delete static_cast<X*>(p); };
    fCount->count = 1;
  }
  // A handle of a base class from one of a derived class.
  template <class Y>
  G4ReferenceCountedHandle(Y* rep) : G4ReferenceCountedHandle(static_cast<X*>(rep)) {}
  G4ReferenceCountedHandle(const G4ReferenceCountedHandle& right) : fCount(right.fCount) {
    if (fCount) ++fCount->count;
  }
  G4ReferenceCountedHandle(G4ReferenceCountedHandle&& right) noexcept : fCount(std::exchange(right.fCount, nullptr)) {}
  G4ReferenceCountedHandle& operator=(const G4ReferenceCountedHandle& right) {
    if (right.fCount) ++right.fCount->count;
    Release();
    fCount = right.fCount;
    return *this;
  }
  G4ReferenceCountedHandle& operator=(G4ReferenceCountedHandle&& right) noexcept {
    if (this != &right) {
      Release();
      fCount = std::exchange(right.fCount, nullptr);
    }
    return *this;
  }
  ~G4ReferenceCountedHandle() { Release(); }

  X* operator->() const { return operator()(); }
  X* operator()() const { return fCount ? static_cast<X*>(fCount->object) : nullptr; }
  G4bool operator!() const { return !fCount; }
  operator bool() const { return fCount != nullptr; }
  unsigned int Count() const { return fCount ? fCount->count : 0; }

 private:
  void Release() {
    if (fCount && --fCount->count == 0) {
      fCount->destroy(fCount->object);
      g4standin::FreeHandleCount(fCount);
    }
    fCount = nullptr;
  }
  g4standin::HandleCount* fCount = nullptr;
};
