/*
 * Turns the text typed after a command path into checked values and hands them to the command's
 * messenger. A command holds an ordered list of parameters: DoIt matches words to them by
 * position, fills omitted ones from defaults or current values, has each parameter check its
 * value, and then tests the command's own range expression. Accepted values reach SetNewValue as
 * one blank-separated string, which a messenger can turn back into numbers with the static
 * conversion functions. The command kinds mainly preset the parameter list, so their setters
 * address parameters by fixed index. A command registers with the manager when constructed and
 * deregisters when destroyed.
 */
#include "G4UIcommand.hh"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Expression.hh"
#include "G4StateManager.hh"
#include "G4UIcmdWith3Vector.hh"
#include "G4UIcmdWith3VectorAndUnit.hh"
#include "G4UIcmdWithABool.hh"
#include "G4UIcmdWithADouble.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcmdWithAnInteger.hh"
#include "G4UIcmdWithoutParameter.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIdirectory.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4UnitsTable.hh"
#include "UItext.hh"

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 become where char is signed.
G4String Upper(const G4String& s) {
  G4String u = s;
  for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool IsInt(const G4String& s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  // Refuses both an empty string and a lone sign; without this test the loop would have nothing to
  // look at and "+" would pass as an integer.
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool IsDouble(const G4String& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  // "1e400" would reach the command as an infinity.
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be one finite decimal number: "2.5e3" passes, while "2.5cm" fails because
  // strtod stops before the end. strtod also reads hexadecimal, "inf" and "nan", so the search for
  // x and n turns those away.
  return end != s.c_str() && *end == '\0' && s.find_first_of("xXnN") == G4String::npos && std::isfinite(v);
}

// Case is ignored, so "yes" and "True" pass. ConvertToBool has its own list of the true words; a
// true word added here but not there would be accepted and then read as false.
bool IsBool(const G4String& s) {
  static const char* words[] = {"Y", "N", "YES", "NO", "1", "0", "T", "F", "TRUE", "FALSE"};
  const G4String u = Upper(s);
  for (const char* w : words)
    if (u == w) return true;
  return false;
}

// Upper and lower case type letters count as equal. The type 's' falls to the default branch,
// which accepts any text, the empty one included.
bool TypeAccepts(char type, const G4String& v) {
  switch (std::toupper(static_cast<unsigned char>(type))) {
    case 'I':
    case 'L': return IsInt(v);
    case 'D': return IsDouble(v);
    case 'B': return IsBool(v);
    default: return true;
  }
}

// The range holds when the expression, with the named values bound, is not 0.
bool RangeHolds(const G4String& range, const std::map<std::string, double>& values) {
  return g4standin::EvaluateExpression(range, [&](const std::string& name) -> std::optional<double> {
           if (auto it = values.find(name); it != values.end()) return it->second;
           return std::nullopt;
         }) != 0;
}

}  // namespace

// ---------------------------------------------------------------- parameter

G4UIparameter::G4UIparameter(char theType) : parameterType(theType) {}

G4UIparameter::G4UIparameter(const char* theName, char theType, G4bool theOmittable)
    : parameterName(theName), parameterType(theType), omittable(theOmittable) {}

// Numeric defaults are kept as text because DoIt sends a default through the same check as typed
// input.
void G4UIparameter::SetDefaultValue(G4int v) { defaultValue = G4UIcommand::ConvertToString(v); }
void G4UIparameter::SetDefaultValue(G4long v) { defaultValue = G4UIcommand::ConvertToString(v); }
void G4UIparameter::SetDefaultValue(G4double v) { defaultValue = G4UIcommand::ConvertToString(v); }

// Besides setting the default, this replaces the candidate list with the units of the same
// category, so a default of "mm" lets the user type other length units but not "MeV".
void G4UIparameter::SetDefaultUnit(const char* theDefaultUnit) {
  SetDefaultValue(theDefaultUnit);
  SetParameterCandidates(G4UIcommand::UnitsList(G4UIcommand::CategoryOf(theDefaultUnit)));
}

// Returns 0, or the base code of the first test that fails, in the order type, range, candidates.
// DoIt adds the parameter's index to that code. An empty value gets no exemption, so an omitted
// number whose default is empty is reported as unreadable.
G4int G4UIparameter::CheckNewValue(const char* newValue) {
  const G4String v = newValue;
  if (!TypeAccepts(parameterType, v)) return fParameterUnreadable;
  const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(parameterType)));
  // A range set on a string or boolean parameter is not evaluated, since only numbers can be bound
  // in the expression.
  if (!parameterRange.empty() && (type == 'I' || type == 'L' || type == 'D')) {
    try {
      // Only this parameter's own name is bound, so the expression has to use it. With the range
      // "stepSize != 0" on stepSize, the input "0" makes the expression 0 and is refused.
      if (!RangeHolds(parameterRange, {{parameterName, G4UIcommand::ConvertToDouble(v)}}))
        return fParameterOutOfRange;
    } catch (const g4standin::ExpressionError& e) {
      // A range that cannot be evaluated refuses the value instead of letting it through
      // unchecked.
      G4cerr << "parameter <" << parameterName << ">: " << e.what() << G4endl;
      return fParameterOutOfRange;
    }
  }
  if (!parameterCandidate.empty()) {
    // Candidates are compared as whole words and with case, so "MM" does not match "mm".
    for (const auto& c : g4standin::SplitWords(parameterCandidate))
      if (c == v) return 0;
    return fParameterOutOfCandidates;
  }
  return 0;
}

void G4UIparameter::List() {
  G4cout << "Parameter : " << parameterName << "\n  Parameter type  : " << parameterType
         << "\n  Omittable       : " << (omittable ? "True" : "False") << "\n  Default value   : " << defaultValue;
  if (!parameterRange.empty()) G4cout << "\n  Parameter range : " << parameterRange;
  if (!parameterCandidate.empty()) G4cout << "\n  Candidates      : " << parameterCandidate;
  G4cout << G4endl;
}

// ------------------------------------------------------------------ command

G4UIcommand::G4UIcommand(const char* theCommandPath, G4UImessenger* theMessenger, G4bool tBB)
    : toBeBroadcasted(tBB), messenger(theMessenger), commandPath(theCommandPath) {
  // The search starts before the last character so that the closing slash of a directory is not
  // taken as the separator: "/control/execute" gives "execute" and "/control/" gives "control/". A
  // path without a slash is kept whole, because npos + 1 wraps to 0.
  const std::size_t slash = commandPath.size() > 1 ? commandPath.find_last_of('/', commandPath.size() - 2) : 0;
  commandName = commandPath.substr(slash + 1);
  // The path must be set by now, as the manager uses it as the key. Parameters are still absent at
  // this point and are added afterwards.
  G4UImanager::GetUIpointer()->AddNewCommand(this);
}

G4UIcommand::~G4UIcommand() {
  // Deregistering comes first, while the path is still alive for the lookup, and leaves no
  // dangling pointer in the manager's table.
  G4UImanager::GetUIpointer()->RemoveCommand(this);
  // The command owns the parameters handed to SetParameter, so they must come from new and belong
  // to one command only.
  for (auto* p : parameter) delete p;
}

// Returns 0 on success, a base code plus the parameter index when one parameter is refused, or the
// code the messenger gave to CommandFailed. The messenger is called only after the checks have
// passed, so refused input changes nothing. The application state is not tested here; ApplyCommand
// does that before the call.
G4int G4UIcommand::DoIt(G4String parameterList) {
  const auto tokens = g4standin::TokenizeParameters(parameterList);
  std::vector<G4String> current;
  std::vector<G4String> values;
  for (std::size_t i = 0; i < parameter.size(); ++i) {
    G4UIparameter* p = parameter[i];
    G4String v;
    // A "!" stands for an omitted value and keeps the later words in place: in "1 ! 3" the second
    // parameter takes its default and the third still gets 3.
    if (i < tokens.size() && tokens[i].text != "!") {
      // A final parameter of type 's' takes the rest of the line when more words follow, so a
      // single string parameter given "a b c" receives all three words. Only the lower case letter
      // counts here. For other types surplus words are ignored.
      const bool restOfLine = i + 1 == parameter.size() && p->GetParameterType() == 's' && tokens.size() > i + 1;
      v = restOfLine ? g4standin::Trim(parameterList.substr(tokens[i].begin)) : tokens[i].text;
    } else {
      if (!p->IsOmittable()) return fParameterUnreadable + static_cast<G4int>(i);
      v = p->GetDefaultValue();
      if (p->GetCurrentAsDefault() && messenger) {
        // The messenger is asked only when a parameter needs its current value, and a non-empty
        // answer is reused for later parameters.
        if (current.empty()) {
          for (auto& t : g4standin::TokenizeParameters(messenger->GetCurrentValue(this))) current.push_back(t.text);
        }
        // Current values match parameters by position, so a messenger must list them in parameter
        // order. Where its answer is too short, the fixed default stays.
        if (i < current.size()) v = current[i];
      }
    }
    if (const G4int rc = p->CheckNewValue(v.c_str())) return rc + static_cast<G4int>(i);
    values.push_back(v);
  }
  // This needs the complete set of values, since the command's range may relate parameters to each
  // other. Its code carries no parameter index.
  if (const G4int rc = CheckNewValue(values)) return rc;
  G4String joined;
  for (std::size_t i = 0; i < values.size(); ++i) joined += (i ? " " : "") + values[i];
  // Clears the code of an earlier call, so that what is returned below was set during this
  // SetNewValue.
  ResetFailure();
  if (messenger) messenger->SetNewValue(this, joined);
  return commandFailureCode;
}

// Tests the command-wide range, for example "low < high" over two parameters. Names are bound to
// values by position, and an expression that cannot be evaluated counts as out of range.
G4int G4UIcommand::CheckNewValue(const std::vector<G4String>& values) {
  if (rangeString.empty()) return 0;
  std::map<std::string, double> bound;
  for (std::size_t i = 0; i < parameter.size() && i < values.size(); ++i) {
    const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(parameter[i]->GetParameterType())));
    // String and boolean parameters are left unbound, so the expression can refer to numeric ones
    // only.
    if (t == 'I' || t == 'L' || t == 'D') bound[parameter[i]->GetParameterName()] = ConvertToDouble(values[i]);
  }
  try {
    return RangeHolds(rangeString, bound) ? 0 : fParameterOutOfRange;
  } catch (const g4standin::ExpressionError& e) {
    G4cerr << commandPath << ": " << e.what() << G4endl;
    return fParameterOutOfRange;
  }
}

// Meant to be called from within SetNewValue: DoIt returns this code when the messenger comes
// back, and ApplyCommand prints the text.
void G4UIcommand::CommandFailed(G4int errCode, G4ExceptionDescription& ed) {
  commandFailureCode = errCode;
  failureDescription = ed.str();
}

G4String G4UIcommand::GetCurrentValue() { return messenger ? messenger->GetCurrentValue(this) : G4String(); }

// Each overload replaces the earlier list rather than adding to it, so the last call decides.
void G4UIcommand::AvailableForStates(G4ApplicationState s1) { availabelStateList = {s1}; }
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2) { availabelStateList = {s1, s2}; }
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3) {
  availabelStateList = {s1, s2, s3};
}
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                                     G4ApplicationState s4) {
  availabelStateList = {s1, s2, s3, s4};
}
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                                     G4ApplicationState s4, G4ApplicationState s5) {
  availabelStateList = {s1, s2, s3, s4, s5};
}

G4bool G4UIcommand::IsAvailable() {
  // A command that was never given a list may run in every state.
  if (availabelStateList.empty()) return true;
  const G4ApplicationState now = G4StateManager::GetStateManager()->GetCurrentState();
  for (auto s : availabelStateList)
    if (s == now) return true;
  return false;
}

void G4UIcommand::List() {
  G4cout << "\nCommand " << commandPath << "\nGuidance :\n";
  for (const auto& g : commandGuidance) G4cout << g << "\n";
  if (!rangeString.empty()) G4cout << " Range of parameters : " << rangeString << "\n";
  for (auto* p : parameter) p->List();
  G4cout << G4endl;
}

G4String G4UIcommand::ConvertToString(G4bool boolVal) { return boolVal ? "1" : "0"; }
G4String G4UIcommand::ConvertToString(G4int intValue) { return std::to_string(intValue); }
G4String G4UIcommand::ConvertToString(G4long longValue) { return std::to_string(longValue); }
G4String G4UIcommand::ConvertToString(G4double doubleValue) {
  std::ostringstream os;
  // Seventeen significant digits let any double survive the trip to text and back; the price is
  // that 0.1 reads 0.10000000000000001.
  os.precision(17);
  os << doubleValue;
  return os.str();
}
// Takes a value in internal units and divides by the unit: with the millimetre as 1, the value 25
// and "cm" give "2.5 cm". ConvertToDimensionedDouble is the inverse.
G4String G4UIcommand::ConvertToString(G4double doubleValue, const char* unitName) {
  return ConvertToString(doubleValue / ValueOf(unitName)) + " " + unitName;
}
G4String G4UIcommand::ConvertToString(const G4ThreeVector& v) {
  return ConvertToString(v.x()) + " " + ConvertToString(v.y()) + " " + ConvertToString(v.z());
}
G4String G4UIcommand::ConvertToString(const G4ThreeVector& v, const char* unitName) {
  return ConvertToString(v / ValueOf(unitName)) + " " + unitName;
}
// Any text outside the true words gives false, even one that is no boolean. Values coming through
// a 'b' parameter have already passed IsBool.
G4bool G4UIcommand::ConvertToBool(const char* st) {
  const G4String u = Upper(g4standin::Trim(st));
  return u == "Y" || u == "YES" || u == "1" || u == "T" || u == "TRUE";
}
G4int G4UIcommand::ConvertToInt(const char* st) { return std::atoi(st); }
G4long G4UIcommand::ConvertToLongInt(const char* st) { return std::atol(st); }
// Reads the leading number and ignores what follows; text without a number gives 0. Checking
// belongs to the parameter, not to this conversion.
G4double G4UIcommand::ConvertToDouble(const char* st) { return std::strtod(st, nullptr); }
// Expects a number, a blank and a unit, and returns the value in internal units: "2.5 cm" becomes
// 25 where the millimetre is 1.
G4double G4UIcommand::ConvertToDimensionedDouble(const char* st) {
  std::istringstream is(st);
  G4double v = 0;
  std::string unit;
  is >> v >> unit;
  return v * ValueOf(unit.c_str());
}
// Missing trailing components stay 0, so "1 2" gives (1, 2, 0).
G4ThreeVector G4UIcommand::ConvertTo3Vector(const char* st) {
  std::istringstream is(st);
  G4double x = 0, y = 0, z = 0;
  is >> x >> y >> z;
  return {x, y, z};
}
// One unit after the three numbers applies to the whole vector: "1 2 3 cm" becomes (10, 20, 30)
// where the millimetre is 1.
G4ThreeVector G4UIcommand::ConvertToDimensioned3Vector(const char* st) {
  std::istringstream is(st);
  G4double x = 0, y = 0, z = 0;
  std::string unit;
  is >> x >> y >> z >> unit;
  return G4ThreeVector(x, y, z) * ValueOf(unit.c_str());
}
G4double G4UIcommand::ValueOf(const char* unitName) { return G4UnitDefinition::GetValueOf(unitName); }
G4String G4UIcommand::CategoryOf(const char* unitName) { return G4UnitDefinition::GetCategory(unitName); }
// Builds a candidate list with the symbols first and the full names after them, such as "mm cm
// millimeter centimeter", so that either form may be typed. If no unit has the category the result
// is empty, and an empty candidate list restricts nothing.
G4String G4UIcommand::UnitsList(const char* unitCategory) {
  G4String symbols, names;
  for (const auto& u : G4UnitDefinition::GetUnitsTable()) {
    if (u.GetCategory() != unitCategory) continue;
    symbols += (symbols.empty() ? "" : " ") + u.GetSymbol();
    names += " " + u.GetName();
  }
  return symbols + names;
}

// ------------------------------------------------------------ command kinds

G4UIdirectory::G4UIdirectory(const char* theCommandPath, G4bool commandsToBeBroadcasted)
    : G4UIcommand(theCommandPath, nullptr, commandsToBeBroadcasted) {}

// A directory sits in the same table as the commands, so its path can be looked up, but entering
// it runs nothing.
G4int G4UIdirectory::DoIt(G4String) { return fCommandNotFound; }

G4UIcmdWithoutParameter::G4UIcmdWithoutParameter(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {}

G4UIcmdWithAString::G4UIcmdWithAString(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  // As the only parameter and of type 's', it receives the whole rest of the line, blanks
  // included.
  SetParameter(new G4UIparameter('s'));
}
void G4UIcmdWithAString::SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault) {
  G4UIparameter* p = GetParameter(0);
  p->SetParameterName(theName);
  p->SetOmittable(omittable);
  p->SetCurrentAsDefault(currentAsDefault);
}
void G4UIcmdWithAString::SetCandidates(const char* candidateList) { GetParameter(0)->SetParameterCandidates(candidateList); }
void G4UIcmdWithAString::SetDefaultValue(const char* defVal) { GetParameter(0)->SetDefaultValue(defVal); }

G4UIcmdWithAnInteger::G4UIcmdWithAnInteger(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  SetParameter(new G4UIparameter('i'));
}
G4int G4UIcmdWithAnInteger::GetNewIntValue(const char* paramString) { return ConvertToInt(paramString); }
void G4UIcmdWithAnInteger::SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault) {
  G4UIparameter* p = GetParameter(0);
  p->SetParameterName(theName);
  p->SetOmittable(omittable);
  p->SetCurrentAsDefault(currentAsDefault);
}
void G4UIcmdWithAnInteger::SetDefaultValue(G4int defVal) { GetParameter(0)->SetDefaultValue(defVal); }

// Index 0 is the number and index 1 the unit; the methods below rely on this order, and the
// messenger receives text such as "2.5 cm".
G4UIcmdWithADoubleAndUnit::G4UIcmdWithADoubleAndUnit(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  SetParameter(new G4UIparameter('d'));
  auto* unit = new G4UIparameter('s');
  unit->SetParameterName("Unit");
  SetParameter(unit);
}
G4double G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(const char* paramString) {
  return ConvertToDimensionedDouble(paramString);
}
// Gives the number as typed, without the unit: "2.5 cm" yields 2.5, and GetNewUnitValue supplies
// the factor that belongs to it.
G4double G4UIcmdWithADoubleAndUnit::GetNewDoubleRawValue(const char* paramString) {
  std::istringstream is(paramString);
  G4double v = 0;
  is >> v;
  return v;
}
G4double G4UIcmdWithADoubleAndUnit::GetNewUnitValue(const char* paramString) {
  std::istringstream is(paramString);
  G4double v = 0;
  std::string unit;
  is >> v >> unit;
  return ValueOf(unit.c_str());
}
G4String G4UIcmdWithADoubleAndUnit::ConvertToStringWithBestUnit(G4double val) {
  return ConvertToStringWithDefaultUnit(val);
}
// Without a default unit the bare number in internal units is written. With one, the text has
// number and unit in parameter order, as DoIt expects of a current value.
G4String G4UIcmdWithADoubleAndUnit::ConvertToStringWithDefaultUnit(G4double val) {
  const G4String unit = GetParameter(1)->GetDefaultValue();
  return unit.empty() ? ConvertToString(val) : ConvertToString(val, unit.c_str());
}
void G4UIcmdWithADoubleAndUnit::SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault) {
  G4UIparameter* p = GetParameter(0);
  p->SetParameterName(theName);
  p->SetOmittable(omittable);
  p->SetCurrentAsDefault(currentAsDefault);
}
// The number is stored unconverted and is read in whatever unit ends up beside it: a default of 5
// with default unit "cm" means 5 cm.
void G4UIcmdWithADoubleAndUnit::SetDefaultValue(G4double defVal) { GetParameter(0)->SetDefaultValue(defVal); }
void G4UIcmdWithADoubleAndUnit::SetUnitCategory(const char* unitCategory) {
  SetUnitCandidates(UnitsList(unitCategory));
}
void G4UIcmdWithADoubleAndUnit::SetUnitCandidates(const char* candidateList) {
  GetParameter(1)->SetParameterCandidates(candidateList);
}
// Makes the unit omittable and replaces its candidates with the units of the same category. To
// narrow the choice, call SetUnitCandidates after this, as the later call wins.
void G4UIcmdWithADoubleAndUnit::SetDefaultUnit(const char* defUnit) {
  G4UIparameter* unit = GetParameter(1);
  unit->SetOmittable(true);
  unit->SetDefaultUnit(defUnit);
}

// ---------------------------------------------------------------- messenger

G4String G4UImessenger::GetCurrentValue(G4UIcommand*) { return ""; }
// A messenger that does not override this accepts its commands without any effect, and DoIt
// reports success.
void G4UImessenger::SetNewValue(G4UIcommand*, G4String) {}

// ------------------------------------------- doubles, booleans, vectors

namespace {
void NameParameter(G4UIparameter* p, const char* name, G4bool omittable, G4bool currentAsDefault) {
  p->SetParameterName(name);
  p->SetOmittable(omittable);
  p->SetCurrentAsDefault(currentAsDefault);
}
}  // namespace

G4UIcmdWithADouble::G4UIcmdWithADouble(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  SetParameter(new G4UIparameter('d'));
}
void G4UIcmdWithADouble::SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault) {
  NameParameter(GetParameter(0), theName, omittable, currentAsDefault);
}
void G4UIcmdWithADouble::SetDefaultValue(G4double defVal) { GetParameter(0)->SetDefaultValue(defVal); }

G4UIcmdWithABool::G4UIcmdWithABool(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  SetParameter(new G4UIparameter('b'));
}
void G4UIcmdWithABool::SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault) {
  NameParameter(GetParameter(0), theName, omittable, currentAsDefault);
}
// Stored as "1" or "0", which both IsBool and ConvertToBool understand.
void G4UIcmdWithABool::SetDefaultValue(G4bool defVal) { GetParameter(0)->SetDefaultValue(defVal ? 1 : 0); }

G4UIcmdWith3Vector::G4UIcmdWith3Vector(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  for (int i = 0; i < 3; ++i) SetParameter(new G4UIparameter('d'));
}
// The two flags apply to the three components alike. If they are omittable, "1 2" leaves z to its
// default, or to the current z when currentAsDefault is set.
void G4UIcmdWith3Vector::SetParameterName(const char* x, const char* y, const char* z, G4bool omittable,
                                          G4bool currentAsDefault) {
  NameParameter(GetParameter(0), x, omittable, currentAsDefault);
  NameParameter(GetParameter(1), y, omittable, currentAsDefault);
  NameParameter(GetParameter(2), z, omittable, currentAsDefault);
}
void G4UIcmdWith3Vector::SetDefaultValue(const G4ThreeVector& v) {
  for (int i = 0; i < 3; ++i) GetParameter(i)->SetDefaultValue(v[i]);
}

// The components take indices 0 to 2 and the unit index 3, which the setters below depend on.
G4UIcmdWith3VectorAndUnit::G4UIcmdWith3VectorAndUnit(const char* path, G4UImessenger* m) : G4UIcommand(path, m) {
  for (int i = 0; i < 3; ++i) SetParameter(new G4UIparameter('d'));
  auto* unit = new G4UIparameter('s');
  unit->SetParameterName("Unit");
  SetParameter(unit);
}
void G4UIcmdWith3VectorAndUnit::SetParameterName(const char* x, const char* y, const char* z, G4bool omittable,
                                                 G4bool currentAsDefault) {
  NameParameter(GetParameter(0), x, omittable, currentAsDefault);
  NameParameter(GetParameter(1), y, omittable, currentAsDefault);
  NameParameter(GetParameter(2), z, omittable, currentAsDefault);
}
// Components are stored without conversion, so they count in the unit used with them and not in
// internal units.
void G4UIcmdWith3VectorAndUnit::SetDefaultValue(const G4ThreeVector& v) {
  for (int i = 0; i < 3; ++i) GetParameter(i)->SetDefaultValue(v[i]);
}
void G4UIcmdWith3VectorAndUnit::SetUnitCategory(const char* unitCategory) {
  SetUnitCandidates(UnitsList(unitCategory));
}
void G4UIcmdWith3VectorAndUnit::SetUnitCandidates(const char* candidateList) {
  GetParameter(3)->SetParameterCandidates(candidateList);
}
// Makes the unit omittable, so that "1 2 3" is completed with defUnit, and overwrites candidates
// set earlier.
void G4UIcmdWith3VectorAndUnit::SetDefaultUnit(const char* defUnit) {
  G4UIparameter* unit = GetParameter(3);
  unit->SetOmittable(true);
  unit->SetDefaultUnit(defUnit);
}
