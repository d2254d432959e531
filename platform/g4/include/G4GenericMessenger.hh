// Commands bound to member functions of one object, under one directory.
// Deleting the messenger removes its commands and directory.
#pragma once

#include <map>

#include "G4AnyMethod.hh"
#include "G4UIcommand.hh"
#include "G4UImessenger.hh"

class G4UIdirectory;

class G4GenericMessenger : public G4UImessenger {
 public:
  G4GenericMessenger(void* obj, const G4String& dir = "", const G4String& doc = "");
  ~G4GenericMessenger() override;

  G4String GetCurrentValue(G4UIcommand* command) override;
  void SetNewValue(G4UIcommand* command, G4String newValue) override;

  struct Command {
    enum UnitSpec { Default, Category };
    explicit Command(G4UIcommand* cmd = nullptr) : command(cmd) {}
    Command& SetStates(G4ApplicationState s0);
    Command& SetStates(G4ApplicationState s0, G4ApplicationState s1);
    Command& SetStates(G4ApplicationState s0, G4ApplicationState s1, G4ApplicationState s2);
    Command& SetRange(const G4String& range);
    Command& SetGuidance(const G4String& s);
    Command& SetParameterName(const G4String& name, G4bool omittable, G4bool currentAsDefault = false);
    Command& SetParameterName(G4int pIdx, const G4String& name, G4bool omittable, G4bool currentAsDefault = false);
    Command& SetDefaultValue(const G4String& value);
    Command& SetDefaultValue(G4int pIdx, const G4String& value);
    Command& SetCandidates(const G4String& candList);
    Command& SetCandidates(G4int pIdx, const G4String& candList);
    Command& SetToBeBroadcasted(G4bool s);
    G4UIcommand* command;
  };

  Command& DeclareMethod(const G4String& name, const G4AnyMethod& fun, const G4String& doc = "");
  void SetGuidance(const G4String& s);

 private:
  struct Method : Command {
    Method(G4UIcommand* cmd, void* obj, const G4AnyMethod& fun) : Command(cmd), object(obj), method(fun) {}
    void* object;
    G4AnyMethod method;
  };
  std::map<G4String, Method> methods;
  G4UIdirectory* dircmd = nullptr;
  G4String directory;
  void* object;
};
