// Reads a GDML geometry: defines, materials (isotopes, elements, fractions,
// composites and built-in G4_ names), the box, tube, sphere and trd solids,
// volumes with placements, auxiliary entries and setups. Names lose a
// generated "0x..." suffix unless stripping is switched off.
//
// A malformed file, an unknown element or solid, an undefined reference or a
// missing world is a fatal G4Exception naming the file and line; what the
// read had built of the geometry is deleted first.
#pragma once

#include <map>
#include <memory>

#include "G4GDMLAuxStructType.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4VPhysicalVolume;
class G4LogicalVolume;
namespace g4standin {
class GdmlReader;
}

class G4GDMLParser {
 public:
  G4GDMLParser();
  ~G4GDMLParser();
  G4GDMLParser(const G4GDMLParser&) = delete;
  G4GDMLParser& operator=(const G4GDMLParser&) = delete;

  // Schema validation needs the schema files; with validate the file is
  // still only checked for well-formedness (a warning says so).
  void Read(const G4String& filename, G4bool Validate = true);
  void ReadModule(const G4String& filename, G4bool Validate = true) { Read(filename, Validate); }
  void SetStripFlag(G4bool flag) { strip = flag; }
  void StripNames() const {}
  void Clear();

  G4VPhysicalVolume* GetWorldVolume(const G4String& setupName = "Default") const;
  G4LogicalVolume* GetVolume(const G4String& name) const;
  G4VPhysicalVolume* GetPhysVolume(const G4String& name) const;
  G4GDMLAuxListType GetVolumeAuxiliaryInformation(G4LogicalVolume* logvol) const;
  const G4GDMLAuxMapType* GetAuxMap() const;
  const G4GDMLAuxListType* GetAuxList() const;
  G4double GetConstant(const G4String& name) const;
  G4double GetVariable(const G4String& name) const;
  G4double GetQuantity(const G4String& name) const;
  G4ThreeVector GetPosition(const G4String& name) const;
  G4ThreeVector GetRotation(const G4String& name) const;
  G4bool IsValid(const G4String& name) const;

 private:
  std::unique_ptr<g4standin::GdmlReader> reader;
  G4bool strip = true;
};
