// A shared handle: the object lives while a handle holds it.
#pragma once

#include <memory>

#include "G4Types.hh"

template <class X>
class G4ReferenceCountedHandle {
 public:
  G4ReferenceCountedHandle(X* rep = nullptr) : fObj(rep) {}
  X* operator->() const { return fObj.get(); }
  X* operator()() const { return fObj.get(); }
  G4bool operator!() const { return !fObj; }
  operator bool() const { return static_cast<bool>(fObj); }
  unsigned int Count() const { return static_cast<unsigned int>(fObj.use_count()); }

 private:
  std::shared_ptr<X> fObj;
};
