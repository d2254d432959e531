#include "G4GenericMessenger.hh"

#include "G4UIcommandStatus.hh"
#include "G4UIdirectory.hh"

G4GenericMessenger::G4GenericMessenger(void* obj, const G4String& dir, const G4String& doc)
    : directory(dir), object(obj) {
  if (!dir.empty()) {
    dircmd = new G4UIdirectory(dir);
    if (!doc.empty()) dircmd->SetGuidance(doc);
  }
}

G4GenericMessenger::~G4GenericMessenger() {
  for (auto& [name, m] : methods) delete m.command;
  delete dircmd;
}

G4GenericMessenger::Command& G4GenericMessenger::DeclareMethod(const G4String& name, const G4AnyMethod& fun,
                                                               const G4String& doc) {
  auto* cmd = new G4UIcommand((directory + name).c_str(), this);
  if (!doc.empty()) cmd->SetGuidance(doc);
  for (std::size_t i = 0; i < fun.NArg(); ++i) {
    const std::type_info& t = fun.ArgType(i);
    char type = 's';
    if (t == typeid(int) || t == typeid(long) || t == typeid(unsigned int) || t == typeid(unsigned long)) type = 'i';
    else if (t == typeid(float) || t == typeid(double)) type = 'd';
    else if (t == typeid(bool)) type = 'b';
    cmd->SetParameter(new G4UIparameter(("arg" + std::to_string(i)).c_str(), type, false));
  }
  auto old = methods.find(name);
  if (old != methods.end()) {
    delete old->second.command;
    methods.erase(old);
  }
  return methods.emplace(name, Method(cmd, object, fun)).first->second;
}

void G4GenericMessenger::SetNewValue(G4UIcommand* command, G4String newValue) {
  for (auto& [name, m] : methods) {
    if (m.command != command) continue;
    try {
      if (m.method.NArg() == 0) m.method(m.object);
      else m.method(m.object, newValue);
    } catch (const std::invalid_argument& e) {
      G4ExceptionDescription ed;
      ed << command->GetCommandPath() << ": " << e.what();
      command->CommandFailed(fParameterUnreadable, ed);
    }
    return;
  }
}

G4String G4GenericMessenger::GetCurrentValue(G4UIcommand*) { return ""; }

void G4GenericMessenger::SetGuidance(const G4String& s) {
  if (dircmd) dircmd->SetGuidance(s.c_str());
}

using Command = G4GenericMessenger::Command;
Command& Command::SetStates(G4ApplicationState s0) {
  command->AvailableForStates(s0);
  return *this;
}
Command& Command::SetStates(G4ApplicationState s0, G4ApplicationState s1) {
  command->AvailableForStates(s0, s1);
  return *this;
}
Command& Command::SetStates(G4ApplicationState s0, G4ApplicationState s1, G4ApplicationState s2) {
  command->AvailableForStates(s0, s1, s2);
  return *this;
}
Command& Command::SetRange(const G4String& range) {
  command->SetRange(range.c_str());
  return *this;
}
Command& Command::SetGuidance(const G4String& s) {
  command->SetGuidance(s.c_str());
  return *this;
}
Command& Command::SetParameterName(const G4String& name, G4bool omittable, G4bool currentAsDefault) {
  return SetParameterName(0, name, omittable, currentAsDefault);
}
Command& Command::SetParameterName(G4int pIdx, const G4String& name, G4bool omittable, G4bool currentAsDefault) {
  G4UIparameter* p = command->GetParameter(pIdx);
  p->SetParameterName(name.c_str());
  p->SetOmittable(omittable);
  p->SetCurrentAsDefault(currentAsDefault);
  return *this;
}
Command& Command::SetDefaultValue(const G4String& value) { return SetDefaultValue(0, value); }
Command& Command::SetDefaultValue(G4int pIdx, const G4String& value) {
  command->GetParameter(pIdx)->SetDefaultValue(value.c_str());
  return *this;
}
Command& Command::SetCandidates(const G4String& candList) { return SetCandidates(0, candList); }
Command& Command::SetCandidates(G4int pIdx, const G4String& candList) {
  command->GetParameter(pIdx)->SetParameterCandidates(candList.c_str());
  return *this;
}
Command& Command::SetToBeBroadcasted(G4bool s) {
  command->SetToBeBroadcasted(s);
  return *this;
}
