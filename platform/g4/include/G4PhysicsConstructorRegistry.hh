// The physics constructors in existence and the factories that make
// constructors by name.
#pragma once

#include <map>
#include <vector>

#include "globals.hh"

class G4VPhysicsConstructor;
class G4VBasePhysConstrFactory;

class G4PhysicsConstructorRegistry {
 public:
  static G4PhysicsConstructorRegistry* Instance();
  ~G4PhysicsConstructorRegistry();

  void Register(G4VPhysicsConstructor* constructor);
  void DeRegister(G4VPhysicsConstructor* constructor);
  void AddFactory(G4String name, G4VBasePhysConstrFactory* factory);
  // An existing constructor of that name, else a new one from its factory,
  // else null (with a warning).
  G4VPhysicsConstructor* GetPhysicsConstructor(const G4String& name);
  G4bool IsKnownPhysicsConstructor(const G4String& name);
  std::vector<G4String> AvailablePhysicsConstructors() const;
  void PrintAvailablePhysicsConstructors() const;
  void Clean();

 private:
  G4PhysicsConstructorRegistry() = default;
  std::vector<G4VPhysicsConstructor*> physConstr;
  std::map<G4String, G4VBasePhysConstrFactory*> factories;
};
