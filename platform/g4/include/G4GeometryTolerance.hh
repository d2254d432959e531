// Geometry tolerances; the surface tolerance is 1e-9 mm.
#pragma once

#include "G4Types.hh"

class G4GeometryTolerance {
 public:
  static G4GeometryTolerance* GetInstance();
  G4double GetSurfaceTolerance() const { return fCarTolerance; }
  G4double GetAngularTolerance() const { return fAngTolerance; }
  G4double GetRadialTolerance() const { return fRadTolerance; }

 private:
  G4GeometryTolerance() = default;
  G4double fCarTolerance = 1.0E-9;
  G4double fAngTolerance = 1.0E-9;
  G4double fRadTolerance = 1.0E-9;
};
