// A factory of one physics-constructor class, registered by name with the
// constructor registry when the factory is made.
#pragma once

#include "G4PhysicsConstructorRegistry.hh"
#include "globals.hh"

class G4VPhysicsConstructor;

class G4VBasePhysConstrFactory {
 public:
  virtual ~G4VBasePhysConstrFactory() = default;
  virtual G4VPhysicsConstructor* Instantiate() = 0;
};

template <typename T>
class G4PhysicsConstructorFactory : public G4VBasePhysConstrFactory {
 public:
  explicit G4PhysicsConstructorFactory(const G4String& key) {
    G4PhysicsConstructorRegistry::Instance()->AddFactory(key, this);
  }
  G4VPhysicsConstructor* Instantiate() override { return new T(); }
};

#define G4_DECLARE_PHYSCONSTR_FACTORY(physics_constructor)                               \
  const G4PhysicsConstructorFactory<physics_constructor>& physics_constructor##Factory = \
      G4PhysicsConstructorFactory<physics_constructor>(#physics_constructor)
