// The GDML reader: Xerces-C SAX2 builds an element tree with line numbers,
// then the sections are read in file order into the toolkit's objects.
#include "G4GDMLParser.hh"
#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cmath>
#include <set>
#include <stdexcept>

#include "platform/files/CheckedFile.h"

#include "Expression.hh"
#include "G4Box.hh"
#include "G4Element.hh"
#include "G4Isotope.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4SolidStore.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"

namespace xc = xercesc;

namespace g4standin {

namespace {

// One element of the parsed document. A parent owns its children through unique_ptr, so a Node
// keeps its address when the vector holding it grows, and plain pointers to it stay valid while
// the tree lives.
struct Node {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<Node>> children;
  std::string text;
  int line = 0;
  // Scans in document order and returns a pointer into this node, or nullptr when the key is
  // absent, so callers can tell a missing attribute from an empty one.
  const std::string* Attribute(const char* key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return &v;
    return nullptr;
  }
};

struct ReadError : std::runtime_error {
  ReadError(int l, const std::string& what) : std::runtime_error(what), line(l) {}
  int line;
};

// Converts to the local code page. The buffer from transcode() belongs to the caller and has to go
// back through XMLString::release(), so it is copied into a std::string first.
std::string Text(const XMLCh* s) {
  char* c = xc::XMLString::transcode(s);
  std::string out = c ? c : "";
  xc::XMLString::release(&c);
  return out;
}

// Bounds on what a document may make of itself: entities that expand into
// entities grow a small file without end, and a deep tree outruns the stack
// of every reader that walks it.
constexpr XMLSize_t kMostEntityExpansions = 10000;
// 256 << 20 is 268435456 bytes; the error message shifts back by 20 and prints 256. The budget
// covers attribute values and character data of the whole document together, not of one element.
constexpr std::size_t kMostTextBytes = std::size_t{256} << 20;
constexpr std::size_t kMostElementDepth = 256;

// Turns the SAX callbacks into a Node tree. fStack holds the chain of open elements: a start tag
// appends the node to the element on top and pushes it, an end tag pops it. The finished tree is
// left in root.
class TreeBuilder : public xc::DefaultHandler {
 public:
  void setDocumentLocator(const xc::Locator* const locator) override { fLocator = locator; }
  // No external entity or DTD is ever read: a GDML file names its geometry,
  // not other files, and a name such as a pipe or a system file is refused.
  xc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    // Throwing here ends the parse. ReadError is not an XMLException, so it passes the handler
    // around parse() in GdmlReader::Read() and reaches the caller with its line.
    throw ReadError(Line(), "the external entity \"" + Text(systemId) + "\" is refused; a GDML file reads no other file");
  }
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xc::Attributes& attrs) override {
    // The stack size is the number of open ancestors, so the root sees 0 and level 256 sees 255.
    // An element at level 257 finds 256 and is refused before a node is made for it.
    if (fStack.size() >= kMostElementDepth)
      throw ReadError(Line(), "elements nest deeper than " + std::to_string(kMostElementDepth) + " levels");
    auto node = std::make_unique<Node>();
    std::string name = Text(qname);
    // Namespace processing is switched off in the parser, so a prefix arrives as part of the name
    // and is cut here: "gdml:define" becomes "define". The section readers compare against names
    // without a prefix.
    if (auto colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
    node->name = name;
    node->line = fLocator ? static_cast<int>(fLocator->getLineNumber()) : 0;
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
      std::string key = Text(attrs.getQName(i));
      // Namespace declarations and schema hints describe the document, not the geometry, so they
      // are neither stored nor counted.
      if (key.rfind("xmlns", 0) == 0 || key.rfind("xsi:", 0) == 0) continue;
      node->attributes.emplace_back(key, Text(attrs.getValue(i)));
      Count(node->attributes.back().second.size());
    }
    // The raw pointer is taken before the move, since node is empty afterwards and the stack still
    // needs the address.
    Node* raw = node.get();
    if (fStack.empty()) root = std::move(node);
    else fStack.back()->children.push_back(std::move(node));
    fStack.push_back(raw);
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { fStack.pop_back(); }
  // A parser may deliver one run of text in several calls, above all around entities, so each
  // piece is appended. Whitespace between elements lands here too and counts towards the text
  // budget.
  void characters(const XMLCh* const chars, const XMLSize_t) override {
    if (fStack.empty()) return;
    std::string text = Text(chars);
    Count(text.size());
    fStack.back()->text += text;
  }
  void warning(const xc::SAXParseException&) override {}
  // Errors that Xerces regards as recoverable end the read just as fatal ones do, so no tree is
  // built from a document that raised one.
  void error(const xc::SAXParseException& e) override { fatalError(e); }
  void fatalError(const xc::SAXParseException& e) override {
    throw ReadError(static_cast<int>(e.getLineNumber()), "malformed XML: " + Text(e.getMessage()));
  }
  std::unique_ptr<Node> root;

 private:
  int Line() const { return fLocator ? static_cast<int>(fLocator->getLineNumber()) : 0; }
  // Called with each expanded attribute value and text piece, so the total follows what entities
  // grow into rather than the size of the file on disk.
  void Count(std::size_t bytes) {
    fTextBytes += bytes;
    if (fTextBytes > kMostTextBytes)
      throw ReadError(Line(), "the text of the document expands beyond " + std::to_string(kMostTextBytes >> 20) + " MB");
  }
  const xc::Locator* fLocator = nullptr;
  std::vector<Node*> fStack;
  std::size_t fTextBytes = 0;
};

// The vector is allocated once and not deleted, so no static destructor frees the matrices at exit
// while placements still refer to them. Holding unique_ptr keeps each matrix at a fixed address
// when the vector grows.
std::vector<std::unique_ptr<G4RotationMatrix>>& PlacementRotations() {
  // Placements keep pointers to their rotations after the parser is gone.
  static auto* rotations = new std::vector<std::unique_ptr<G4RotationMatrix>>;
  return *rotations;
}

// Frees nested lists depth first and nulls each pointer, so a second pass over the same list does
// nothing. The entries are plain structs whose copies share auxList; call this on the reader's own
// lists, not on a copy handed out.
void FreeAux(G4GDMLAuxListType& list) {
  for (auto& a : list) {
    if (!a.auxList) continue;
    FreeAux(*a.auxList);
    delete a.auxList;
    a.auxList = nullptr;
  }
}

}  // namespace

// Holds the result of reading one file: tables from the names in the file to values and toolkit
// objects. Read() fills them in document order, and a reference is looked up in what has been
// filled so far, so a definition must come before its use. The tables use names exactly as
// written, while the toolkit objects get the name from Name().
class GdmlReader {
 public:
  GdmlReader(const std::string& file, bool strip) : fFile(file), fStrip(strip) {}
  // Frees the auxiliary lists and nothing else. Solids, volumes and placements stay alive after
  // the reader is gone, because the geometry is still in use through the toolkit's stores.
  ~GdmlReader() {
    for (auto& [lv, list] : fAuxMap) FreeAux(list);
    FreeAux(fGlobalAux);
  }

  void Read();
  G4VPhysicalVolume* World(const G4String& setup);

  std::map<std::string, double> fDefines;  // constants, variables, quantities
  // Both are stored already multiplied by their unit, so a positionref or rotationref uses them
  // without further conversion.
  std::map<std::string, G4ThreeVector> fPositions, fRotations;
  std::map<std::string, G4Isotope*> fIsotopes;
  std::map<std::string, G4Element*> fElements;
  std::map<std::string, G4Material*> fMaterials;
  std::map<std::string, G4VSolid*> fSolids;
  std::map<std::string, G4LogicalVolume*> fVolumes;
  std::map<std::string, G4VPhysicalVolume*> fPhysVolumes;
  std::vector<std::pair<std::string, std::string>> fSetups;  // name, world reference
  // World placements are made on request by World() and kept here by setup name, so repeated
  // requests return the same object.
  std::map<std::string, G4VPhysicalVolume*> fWorlds;
  G4GDMLAuxMapType fAuxMap;
  G4GDMLAuxListType fGlobalAux;

 private:
  [[noreturn]] void Fail(const Node& n, const std::string& what) const { throw ReadError(n.line, what); }
  // With stripping on, cuts the name at its first "0x", so "World0x55d0" becomes "World". Two
  // names that differ in the suffix alone then give toolkit objects of equal name, but they stay
  // distinct as keys in the reader's tables.
  std::string Name(const std::string& raw) const {
    if (!fStrip) return raw;
    const auto idx = raw.find("0x");
    return idx == std::string::npos ? raw : raw.substr(0, idx);
  }
  const std::string& Require(const Node& n, const char* key) const {
    if (const std::string* v = n.Attribute(key)) return *v;
    Fail(n, "<" + n.name + "> needs the attribute '" + key + "'");
  }
  // Names in an expression are looked up among the file's own defines first and then among units
  // and constants, so a define hides a unit of the same name. An evaluation error is turned into a
  // ReadError at the line of the element.
  double Eval(const Node& n, const std::string& expr) const {
    try {
      // Non-finite values are refused inside the evaluation.
      return EvaluateExpression(expr, [this](const std::string& name) -> std::optional<double> {
        if (auto it = fDefines.find(name); it != fDefines.end()) return it->second;
        return UnitOrConstant(name);
      });
    } catch (const ExpressionError& e) {
      Fail(n, e.what());
    }
  }
  // The fallback is itself expression text and goes through the same evaluation, which is why
  // defaults are written as "0" or "mm". Without a fallback a missing attribute is an error.
  double Number(const Node& n, const char* key, const char* fallback = nullptr) const {
    const std::string* v = n.Attribute(key);
    if (!v && !fallback) Fail(n, "<" + n.name + "> needs the attribute '" + key + "'");
    return Eval(n, v ? *v : fallback);
  }
  // A unit is an expression too, so "g/cm3" is evaluated as a division and the result is the
  // factor to multiply by.
  double Unit(const Node& n, const char* key, const char* fallback) const { return Number(n, key, fallback); }
  // A value times its unit; the product too must be a number.
  double Scaled(const Node& n, double unit, const char* key, const char* fallback = nullptr) const {
    return Finite(n, unit * Number(n, key, fallback));
  }
  // The x, y and z of a position or rotation (0 when left out) times the unit.
  G4ThreeVector Triple(const Node& n, double unit) const {
    return G4ThreeVector(Scaled(n, unit, "x", "0"), Scaled(n, unit, "y", "0"), Scaled(n, unit, "z", "0"));
  }
  // Two finite factors can still overflow: 1e300 times 1e300 is infinite. Evaluating each factor
  // does not catch that, so the product is tested here before it reaches a table or a solid.
  double Finite(const Node& n, double v) const {
    if (!std::isfinite(v)) Fail(n, "<" + n.name + "> has a value beyond the range of numbers");
    return v;
  }
  // Looks up the element's ref attribute in one of the tables and returns the mapped value by
  // copy. An unknown name fails with the line of the referring element, so callers need no null
  // test of their own.
  template <class Map>
  auto Ref(const Node& n, const Map& map, const char* what) const -> typename Map::mapped_type {
    const std::string& ref = Require(n, "ref");
    auto it = map.find(ref);
    if (it == map.end()) Fail(n, std::string("undefined reference to ") + what + " '" + ref + "'");
    return it->second;
  }
  G4Element* ElementRef(const Node& n, const std::string& ref) const;
  G4Material* MaterialRef(const Node& n, const std::string& ref) const;

  void Define(const Node& section);
  void Materials(const Node& section);
  void Material(const Node& m);
  void Solids(const Node& section);
  void Structure(const Node& section);
  void Volume(const Node& v);
  void Physvol(const Node& p, G4LogicalVolume* mother);
  G4GDMLAuxStructType Aux(const Node& a) const;
  void Setup(const Node& s);
  void DeleteGeometry();

  std::string fFile;
  bool fStrip;
  // These sets record every object made, not every name. When a name is repeated, the table entry
  // is overwritten and the earlier object can be found here alone, which DeleteGeometry() relies
  // on.
  std::set<G4VSolid*> fMadeSolids;
  std::set<G4LogicalVolume*> fMadeVolumes;
  std::set<G4VPhysicalVolume*> fMadePlacements;
};

void GdmlReader::Read() {
  // Xerces must be initialised before a reader is created. The static's initialiser runs once per
  // process, even when several threads arrive here together.
  static const bool initialised = [] {
    xc::XMLPlatformUtils::Initialize();
    return true;
  }();
  (void)initialised;
  std::string text;
  if (const tarrow::FileOpen opened = tarrow::ReadRegularFile(fFile, text); opened != tarrow::FileOpen::kRead)
    throw ReadError(0, std::string("the file ") + tarrow::FileOpenProblem(opened));
  TreeBuilder builder;
  std::unique_ptr<xc::SAX2XMLReader> parser(xc::XMLReaderFactory::createXMLReader());
  // No schema or DTD validation takes place; well-formedness is checked by the parser and the
  // content by the section readers below.
  parser->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
  parser->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
  parser->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
  parser->setFeature(xc::XMLUni::fgXercesSchema, false);
  // Stops Xerces from falling back to its own lookup of external entities; those offered to the
  // builder are refused in resolveEntity().
  parser->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
  xc::SecurityManager security;
  security.setEntityExpansionLimit(kMostEntityExpansions);
  parser->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
  parser->setContentHandler(&builder);
  parser->setErrorHandler(&builder);
  parser->setEntityResolver(&builder);
  // The source reads from text without taking ownership, so text has to outlive parse(). The file
  // name serves as the identifier of the buffer.
  const xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), fFile.c_str());
  try {
    parser->parse(source);
  } catch (const xc::XMLException& e) {
    throw ReadError(static_cast<int>(e.getSrcLine()), "XML error: " + Text(e.getMessage()));
  }
  if (!builder.root || builder.root->name != "gdml")
    throw ReadError(builder.root ? builder.root->line : 1, "the root element is not <gdml>");
  try {
    // Sections are handled in the order they stand in the file. A <structure> placed before
    // <solids>, for instance, fails on its first solidref because fSolids is still empty.
    for (const auto& section : builder.root->children) {
      const Node& s = *section;
      if (s.name == "define") Define(s);
      else if (s.name == "materials") Materials(s);
      else if (s.name == "solids") Solids(s);
      else if (s.name == "structure") Structure(s);
      else if (s.name == "userinfo") {
        for (const auto& a : s.children) {
          if (a->name != "auxiliary") Fail(*a, "unknown element <" + a->name + "> in <userinfo>");
          fGlobalAux.push_back(Aux(*a));
        }
      } else if (s.name == "setup") Setup(s);
      else Fail(s, "unknown element <" + s.name + "> in <gdml>");
    }
    if (fSetups.empty()) throw ReadError(builder.root->line, "no <setup> names a world volume");
  } catch (...) {
    // Whatever went wrong, the solids, volumes and placements made so far are taken back out
    // before the exception goes on, so a half-read geometry does not remain in the toolkit.
    DeleteGeometry();
    throw;
  }
}

// Works from users to used: placements refer to volumes and volumes refer to solids, so each is
// deleted before what it points at. The name tables are cleared as well, since their pointers are
// now stale.
void GdmlReader::DeleteGeometry() {
  for (auto* pv : fMadePlacements) {
    // The mother keeps a list of its daughters; taking the placement out first means that list
    // does not hold a deleted pointer when the mother is deleted later.
    if (G4LogicalVolume* mother = pv->GetMotherLogical()) mother->RemoveDaughter(pv);
    delete pv;
  }
  for (auto* lv : fMadeVolumes) {
    // fAuxMap is keyed by volume pointer, so the entry is freed and erased along with its volume
    // and the destructor does not meet it again.
    if (auto it = fAuxMap.find(lv); it != fAuxMap.end()) {
      FreeAux(it->second);
      fAuxMap.erase(it);
    }
    delete lv;
  }
  for (auto* s : fMadeSolids) delete s;
  fMadePlacements.clear();
  fMadeVolumes.clear();
  fMadeSolids.clear();
  fVolumes.clear();
  fSolids.clear();
  fPhysVolumes.clear();
}

// Constants, variables, quantities and expressions share the one table fDefines, and a repeated
// name takes the later value. Each value is computed when its element is read, so an expression
// can use the names defined above it.
void GdmlReader::Define(const Node& section) {
  for (const auto& child : section.children) {
    const Node& d = *child;
    const std::string& name = Require(d, "name");
    if (d.name == "constant" || d.name == "variable") {
      fDefines[name] = Number(d, "value");
    } else if (d.name == "quantity") {
      fDefines[name] = Finite(d, Number(d, "value") * Unit(d, "unit", "1"));
    } else if (d.name == "expression") {
      // Unlike the other kinds, an expression stands in the element's text instead of a value
      // attribute.
      fDefines[name] = Eval(d, d.text);
    } else if (d.name == "position") {
      fPositions[name] = Triple(d, Unit(d, "unit", "mm"));
    } else if (d.name == "rotation") {
      fRotations[name] = Triple(d, Unit(d, "unit", "rad"));
    } else {
      Fail(d, "element <" + d.name + "> in <define> is not supported");
    }
  }
}

// The file's own elements come first, then the NIST database, whose elements go by bare symbol:
// "G4_Si" is looked up as "Si". Fail() does not return, so the result is never null.
G4Element* GdmlReader::ElementRef(const Node& n, const std::string& ref) const {
  if (auto it = fElements.find(ref); it != fElements.end()) return it->second;
  G4NistManager* nist = G4NistManager::Instance();
  if (G4Element* e = nist->FindOrBuildElement(ref.rfind("G4_", 0) == 0 ? ref.substr(3) : ref)) return e;
  Fail(n, "undefined reference to element '" + ref + "'");
}

G4Material* GdmlReader::MaterialRef(const Node& n, const std::string& ref) const {
  if (auto it = fMaterials.find(ref); it != fMaterials.end()) return it->second;
  if (G4Material* m = G4NistManager::Instance()->FindOrBuildMaterial(ref)) return m;
  Fail(n, "undefined reference to material '" + ref + "'");
}

void GdmlReader::Materials(const Node& section) {
  for (const auto& child : section.children) {
    const Node& m = *child;
    const std::string& name = Require(m, "name");
    if (m.name == "isotope") {
      const Node* atom = nullptr;
      for (const auto& c : m.children)
        if (c->name == "atom") atom = c.get();
      if (!atom) Fail(m, "<isotope> " + name + " needs an <atom> value");
      const double a = Number(*atom, "value") * Unit(*atom, "unit", "g/mole");
      // Z and N are evaluated as floating-point expressions and then truncated towards zero, so
      // 92.9 would give 92.
      fIsotopes[name] = new G4Isotope(Name(name), static_cast<G4int>(Number(m, "Z")), static_cast<G4int>(Number(m, "N")), a);
    } else if (m.name == "element") {
      // Without a formula attribute the element's name, stripped if that is on, serves as its
      // symbol.
      const std::string formula = m.Attribute("formula") ? *m.Attribute("formula") : Name(name);
      std::vector<std::pair<G4Isotope*, double>> fractions;
      const Node* atom = nullptr;
      for (const auto& c : m.children) {
        if (c->name == "atom") atom = c.get();
        else if (c->name == "fraction") fractions.emplace_back(Ref(*c, fIsotopes, "isotope"), Number(*c, "n"));
        else Fail(*c, "unknown element <" + c->name + "> in <element>");
      }
      // Isotope fractions take precedence: when they are present, an <atom> value and the Z
      // attribute are not used.
      if (!fractions.empty()) {
        // The toolkit wants the number of isotopes up front and completes the element once that
        // many are added, so the fractions are collected before the element is created.
        auto* e = new G4Element(Name(name), formula, static_cast<G4int>(fractions.size()));
        for (auto [iso, w] : fractions) e->AddIsotope(iso, w);
        fElements[name] = e;
      } else {
        if (!atom) Fail(m, "<element> " + name + " needs isotope fractions or an <atom> value");
        fElements[name] = new G4Element(Name(name), formula, Number(m, "Z"),
                                        Number(*atom, "value") * Unit(*atom, "unit", "g/mole"));
      }
    } else if (m.name == "material") {
      Material(m);
    } else {
      Fail(m, "unknown element <" + m.name + "> in <materials>");
    }
  }
}

// The children are gathered first and the material is built afterwards, because its constructor
// needs the density, state and component count together, while the file may give them in any
// order.
void GdmlReader::Material(const Node& m) {
  const std::string& name = Require(m, "name");
  // -1 marks a value not given. For the density that ends in the same error as a zero or negative
  // one; for the excitation energy it leaves the toolkit's own value in place.
  double density = -1, temperature = NTP_Temperature, pressure = STP_Pressure, excitation = -1;
  const Node* atom = nullptr;
  std::vector<const Node*> parts;
  for (const auto& c : m.children) {
    if (c->name == "D" || c->name == "Dref") {
      // <D> carries a number and a unit. <Dref> names a define, which is taken as it stands
      // because a quantity was multiplied by its unit when it was read.
      density = c->name == "D" ? Number(*c, "value") * Unit(*c, "unit", "g/cm3") : Ref(*c, fDefines, "quantity");
    } else if (c->name == "T") {
      temperature = Number(*c, "value") * Unit(*c, "unit", "K");
    } else if (c->name == "P") {
      pressure = Number(*c, "value") * Unit(*c, "unit", "pascal");
    } else if (c->name == "MEE") {
      excitation = Number(*c, "value") * Unit(*c, "unit", "eV");
    } else if (c->name == "atom") {
      atom = c.get();
    } else if (c->name == "fraction" || c->name == "composite") {
      parts.push_back(c.get());
    } else {
      Fail(*c, "unknown element <" + c->name + "> in <material>");
    }
  }
  if (density <= 0) Fail(m, "material '" + name + "' needs a positive density <D>");
  G4State state = kStateUndefined;
  if (const std::string* s = m.Attribute("state")) {
    if (*s == "solid") state = kStateSolid;
    else if (*s == "liquid") state = kStateLiquid;
    else if (*s == "gas") state = kStateGas;
    else if (*s != "undefined") Fail(m, "unknown material state '" + *s + "'");
  }
  G4Material* material = nullptr;
  // The Z attribute selects a material of a single element. Otherwise it is a mixture, and its
  // fractions and composites supply the components.
  if (m.Attribute("Z")) {
    if (!atom) Fail(m, "material '" + name + "' with Z needs an <atom> value");
    material = new G4Material(Name(name), Number(m, "Z"), Number(*atom, "value") * Unit(*atom, "unit", "g/mole"),
                              density, state, temperature, pressure);
  } else {
    if (parts.empty()) Fail(m, "material '" + name + "' needs Z or fractions or composites");
    material = new G4Material(Name(name), density, static_cast<G4int>(parts.size()), state, temperature, pressure);
    for (const Node* p : parts) {
      const std::string& ref = Require(*p, "ref");
      // A composite counts atoms, as in 2 H and 1 O for water, whereas a fraction is a share of
      // the mass. A fraction may name a material or an element: the file's material is tried
      // first, then the file's element, then a NIST material, and last an element from NIST. So a
      // ref of "G4_WATER" that the file does not define is added as a material.
      if (p->name == "composite") {
        material->AddElementByNumberOfAtoms(ElementRef(*p, ref), static_cast<G4int>(Number(*p, "n")));
      } else if (fMaterials.count(ref) ||
                 (!fElements.count(ref) && G4NistManager::Instance()->FindOrBuildMaterial(ref))) {
        material->AddMaterial(MaterialRef(*p, ref), Number(*p, "n"));
      } else {
        material->AddElementByMassFraction(ElementRef(*p, ref), Number(*p, "n"));
      }
    }
  }
  if (excitation > 0) material->GetIonisation()->SetMeanExcitationEnergy(excitation);
  fMaterials[name] = material;
}

void GdmlReader::Solids(const Node& section) {
  for (const auto& child : section.children) {
    const Node& s = *child;
    const std::string& name = Require(s, "name");
    // Both units are read once for the whole solid; millimetres and radians apply when they are
    // left out.
    const double l = Unit(s, "lunit", "mm");
    const double a = Unit(s, "aunit", "rad");
    G4VSolid* solid = nullptr;
    // A solid the toolkit refuses (a negative or zero half-length) is named
    // by its line like every other fault of the file.
    try {
      if (s.name == "box") {
        // GDML gives full lengths and the toolkit's constructors take half-lengths, hence the 0.5.
        // With a unit factor of 10, x="20" becomes 200 and is passed as 100. Radii and angles
        // below are passed without halving.
        solid = new G4Box(Name(name), 0.5 * Scaled(s, l, "x"), 0.5 * Scaled(s, l, "y"), 0.5 * Scaled(s, l, "z"));
      } else if (s.name == "tube") {
        solid = new G4Tubs(Name(name), Scaled(s, l, "rmin", "0"), Scaled(s, l, "rmax"), 0.5 * Scaled(s, l, "z"),
                           Scaled(s, a, "startphi", "0"), Scaled(s, a, "deltaphi"));
      } else if (s.name == "sphere") {
        solid = new G4Sphere(Name(name), Scaled(s, l, "rmin", "0"), Scaled(s, l, "rmax"), Scaled(s, a, "startphi", "0"),
                             Scaled(s, a, "deltaphi"), Scaled(s, a, "starttheta", "0"), Scaled(s, a, "deltatheta"));
      } else if (s.name == "trd") {
        solid = new G4Trd(Name(name), 0.5 * Scaled(s, l, "x1"), 0.5 * Scaled(s, l, "x2"), 0.5 * Scaled(s, l, "y1"),
                          0.5 * Scaled(s, l, "y2"), 0.5 * Scaled(s, l, "z"));
      } else {
        Fail(s, "solid <" + s.name + "> is not supported (box, tube, sphere and trd are)");
      }
    } catch (const ReadError&) {
      // ReadError derives from std::runtime_error, so it has to be caught first. Otherwise a
      // missing attribute would be reported as a refusal by the toolkit.
      throw;
    } catch (const std::runtime_error& e) {
      // Reduces the toolkit's text to one line: everything up to the end of the line naming the
      // class is dropped, then the first remaining line is kept. "in G4Box\nbad size\nmore"
      // becomes "bad size". Where no line break follows, npos + 1 wraps to 0 and the text stays
      // whole.
      std::string why = e.what();
      for (const char* mark : {"G4Box", "G4Tubs", "G4Sphere", "G4Trd"})
        if (const auto at = why.find(mark); at != std::string::npos) why = why.substr(why.find('\n', at) + 1);
      Fail(s, "the toolkit refuses solid <" + s.name + "> '" + name + "': " + why.substr(0, why.find('\n')));
    }
    fMadeSolids.insert(solid);
    fSolids[name] = solid;
  }
}

void GdmlReader::Structure(const Node& section) {
  for (const auto& child : section.children) {
    if (child->name != "volume") Fail(*child, "element <" + child->name + "> in <structure> is not supported");
    Volume(*child);
  }
}

// Goes over the children twice. The first pass finds material and solid wherever they stand; the
// second handles daughters and auxiliary data, which need the finished logical volume.
void GdmlReader::Volume(const Node& v) {
  const std::string& name = Require(v, "name");
  G4Material* material = nullptr;
  G4VSolid* solid = nullptr;
  for (const auto& c : v.children) {
    if (c->name == "materialref") material = MaterialRef(*c, Require(*c, "ref"));
    else if (c->name == "solidref") solid = Ref(*c, fSolids, "solid");
  }
  if (!material) Fail(v, "volume '" + name + "' needs a <materialref>");
  if (!solid) Fail(v, "volume '" + name + "' needs a <solidref>");
  auto* lv = new G4LogicalVolume(solid, material, Name(name));
  // Registered before the daughters are placed, so that a failure in one of them still finds this
  // volume for DeleteGeometry().
  fMadeVolumes.insert(lv);
  fVolumes[name] = lv;
  for (const auto& c : v.children) {
    if (c->name == "materialref" || c->name == "solidref") continue;
    if (c->name == "physvol") Physvol(*c, lv);
    else if (c->name == "auxiliary") fAuxMap[lv].push_back(Aux(*c));
    else Fail(*c, "element <" + c->name + "> in <volume> is not supported");
  }
}

// Places an already read volume inside the mother. Daughters must therefore stand above their
// mothers in the file, which puts the world volume after everything it contains.
void GdmlReader::Physvol(const Node& p, G4LogicalVolume* mother) {
  G4LogicalVolume* daughter = nullptr;
  G4ThreeVector position, angles;
  for (const auto& c : p.children) {
    if (c->name == "volumeref") daughter = Ref(*c, fVolumes, "volume");
    else if (c->name == "positionref") position = Ref(*c, fPositions, "position");
    else if (c->name == "rotationref") angles = Ref(*c, fRotations, "rotation");
    else if (c->name == "position")
      position = Triple(*c, Unit(*c, "unit", "mm"));
    else if (c->name == "rotation")
      angles = Triple(*c, Unit(*c, "unit", "rad"));
    else Fail(*c, "element <" + c->name + "> in <physvol> is not supported");
  }
  if (!daughter) Fail(p, "<physvol> needs a <volumeref>");
  G4RotationMatrix* rotation = nullptr;
  // With all angles zero the pointer stays null, which the toolkit takes as no rotation, and no
  // matrix is stored.
  if (angles.mag2() > 0) {
    // The frame rotation of the placement: Rz Ry Rx of the GDML angles.
    PlacementRotations().push_back(std::make_unique<G4RotationMatrix>());
    rotation = PlacementRotations().back().get();
    // Each call multiplies from the left, so X is applied first and Z last. rectify() then removes
    // the rounding that the three products leave in the matrix.
    rotation->rotateX(angles.x());
    rotation->rotateY(angles.y());
    rotation->rotateZ(angles.z());
    rotation->rectify();
  }
  const std::string* given = p.Attribute("name");
  // A placement without a name takes its daughter's: "Cell" gives "Cell_PV". Several unnamed
  // placements of one volume share that key, and fPhysVolumes then holds the last of them.
  const G4String name = given ? G4String(Name(*given)) : daughter->GetName() + "_PV";
  const G4int copy = p.Attribute("copynumber") ? static_cast<G4int>(Number(p, "copynumber")) : 0;
  auto* pv = new G4PVPlacement(rotation, position, daughter, name, mother, false, copy);
  fMadePlacements.insert(pv);
  fPhysVolumes[given ? *given : name] = pv;
}

// Calls itself for nested <auxiliary> elements. The nested list is allocated only when there is a
// child, so a null auxList means none; FreeAux() releases it later.
G4GDMLAuxStructType GdmlReader::Aux(const Node& a) const {
  G4GDMLAuxStructType aux;
  aux.type = Require(a, "auxtype");
  aux.value = Require(a, "auxvalue");
  if (const std::string* u = a.Attribute("auxunit")) aux.unit = *u;
  for (const auto& c : a.children) {
    if (c->name != "auxiliary") Fail(*c, "unknown element <" + c->name + "> in <auxiliary>");
    if (!aux.auxList) aux.auxList = new G4GDMLAuxListType;
    aux.auxList->push_back(Aux(*c));
  }
  return aux;
}

void GdmlReader::Setup(const Node& s) {
  const std::string& name = Require(s, "name");
  const Node* world = nullptr;
  for (const auto& c : s.children)
    if (c->name == "world") world = c.get();
  if (!world) Fail(s, "<setup> '" + name + "' has no <world>");
  // The result is dropped on purpose: the call makes an undefined world volume fail here with its
  // line, and World() can then use at() on the same name.
  Ref(*world, fVolumes, "world volume");
  fSetups.emplace_back(name, Require(*world, "ref"));
}

// An unknown setup name falls back to the first setup in the file. Null comes back only when there
// are no setups, which a successful Read() rules out.
G4VPhysicalVolume* GdmlReader::World(const G4String& setup) {
  auto it = std::find_if(fSetups.begin(), fSetups.end(), [&](const auto& s) { return s.first == setup; });
  if (it == fSetups.end()) it = fSetups.begin();
  if (it == fSetups.end()) return nullptr;
  // Keyed by the setup actually chosen, so an unknown name and the first setup's own name give the
  // same placement. The reference lets the new pointer go straight into the map.
  G4VPhysicalVolume*& pv = fWorlds[it->first];
  if (!pv) {
    G4LogicalVolume* lv = fVolumes.at(it->second);
    // A null mother makes this the top of the geometry.
    pv = new G4PVPlacement(nullptr, G4ThreeVector(), lv, lv->GetName() + "_PV", nullptr, false, 0);
  }
  return pv;
}

}  // namespace g4standin

using g4standin::GdmlReader;

G4GDMLParser::G4GDMLParser() = default;
G4GDMLParser::~G4GDMLParser() = default;

void G4GDMLParser::Read(const G4String& filename, G4bool validate) {
  G4cout << "G4GDML: Reading '" << filename << "'..." << G4endl;
  if (validate)
    G4cout << "G4GDML: schema validation is not available; the file is checked for well-formedness only."
           << G4endl;
  // The file is read into a new reader, which replaces the current one after success. If the read
  // fails and G4Exception returns, the results of the previous file stay available.
  auto fresh = std::make_unique<GdmlReader>(filename, strip);
  try {
    fresh->Read();
  } catch (const g4standin::ReadError& e) {
    G4ExceptionDescription ed;
    ed << filename << ":" << e.line << ": " << e.what();
    G4Exception("G4GDMLRead::Read()", "ReadError", FatalException, ed);
    return;
  }
  reader = std::move(fresh);
  G4cout << "G4GDML: Reading '" << filename << "' done!" << G4endl;
}

// Drops the name tables and auxiliary lists while the geometry lives on in the toolkit. Pointers
// obtained from GetAuxMap() and GetAuxList() are invalid from here on, as they are after another
// successful Read().
void G4GDMLParser::Clear() { reader.reset(); }

G4VPhysicalVolume* G4GDMLParser::GetWorldVolume(const G4String& setupName) const {
  return reader ? reader->World(setupName) : nullptr;
}

// The reader's table knows the name as written in the file and the toolkit's store knows the
// stripped one, so either form can be found. The false argument keeps the store from printing a
// warning when there is no match.
G4LogicalVolume* G4GDMLParser::GetVolume(const G4String& name) const {
  if (reader)
    if (auto it = reader->fVolumes.find(name); it != reader->fVolumes.end()) return it->second;
  return G4LogicalVolumeStore::GetInstance()->GetVolume(name, false);
}

G4VPhysicalVolume* G4GDMLParser::GetPhysVolume(const G4String& name) const {
  if (reader)
    if (auto it = reader->fPhysVolumes.find(name); it != reader->fPhysVolumes.end()) return it->second;
  return G4PhysicalVolumeStore::GetInstance()->GetVolume(name, false);
}

// Returns a copy of the list, but nested auxList pointers in it still belong to the reader: do not
// delete them or use them after Clear(). A volume without auxiliary data gives an empty list.
G4GDMLAuxListType G4GDMLParser::GetVolumeAuxiliaryInformation(G4LogicalVolume* logvol) const {
  if (!reader) return {};
  auto it = reader->fAuxMap.find(logvol);
  return it == reader->fAuxMap.end() ? G4GDMLAuxListType() : it->second;
}

// Null until a file has been read, unlike GetAuxList(), which returns an empty list in that case.
const G4GDMLAuxMapType* G4GDMLParser::GetAuxMap() const { return reader ? &reader->fAuxMap : nullptr; }

const G4GDMLAuxListType* G4GDMLParser::GetAuxList() const {
  static const G4GDMLAuxListType empty;
  return reader ? &reader->fGlobalAux : &empty;
}

namespace {
// A null map, meaning nothing has been read, is reported in the same way as an unknown name. The
// fallback is returned if G4Exception comes back, and its type must be the map's value type, since
// Value is deduced from it.
template <class Map, class Value>
Value Lookup(const Map* map, const G4String& name, const char* what, Value fallback) {
  if (map)
    if (auto it = map->find(name); it != map->end()) return it->second;
  G4ExceptionDescription ed;
  ed << what << " '" << name << "' is not defined";
  G4Exception("G4GDMLParser", "ReadError", FatalException, ed);
  return fallback;
}
}  // namespace

G4double G4GDMLParser::GetConstant(const G4String& name) const {
  return Lookup(reader ? &reader->fDefines : nullptr, name, "Constant", 0.0);
}
G4double G4GDMLParser::GetVariable(const G4String& name) const { return GetConstant(name); }
// Constants, variables and quantities lie in one table, so all three getters find any of them. A
// quantity comes back already multiplied by its unit.
G4double G4GDMLParser::GetQuantity(const G4String& name) const { return GetConstant(name); }
G4ThreeVector G4GDMLParser::GetPosition(const G4String& name) const {
  return Lookup(reader ? &reader->fPositions : nullptr, name, "Position", G4ThreeVector());
}
G4ThreeVector G4GDMLParser::GetRotation(const G4String& name) const {
  return Lookup(reader ? &reader->fRotations : nullptr, name, "Rotation", G4ThreeVector());
}
// Covers the names from <define>, not solids, materials or volumes. It raises no exception, so it
// can be asked before one of the getters above, which treat an unknown name as fatal.
G4bool G4GDMLParser::IsValid(const G4String& name) const {
  return reader && (reader->fDefines.count(name) || reader->fPositions.count(name) || reader->fRotations.count(name));
}
