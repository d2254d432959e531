// Where a single particle source emits: a point, points in a plane shape
// (Circle, Square, Rectangle) spanned by rot1 and rot2 about the centre, or
// points in a volume shape (Sphere).
#pragma once

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4SPSRandomGenerator;

class G4SPSPosDistribution {
 public:
  G4SPSPosDistribution();
  ~G4SPSPosDistribution();

  void SetPosDisType(const G4String& type) { SourcePosType = type; }
  const G4String& GetPosDisType() const { return SourcePosType; }
  void SetPosDisShape(const G4String& shape) { Shape = shape; }
  const G4String& GetPosDisShape() const { return Shape; }
  void SetCentreCoords(const G4ThreeVector& coordsOfCentre) { CentreCoords = coordsOfCentre; }
  const G4ThreeVector& GetCentreCoords() const { return CentreCoords; }
  void SetPosRot1(const G4ThreeVector& posrot1);
  void SetPosRot2(const G4ThreeVector& posrot2);
  const G4ThreeVector& GetSideRefVec1() const { return SideRefVec1; }
  const G4ThreeVector& GetSideRefVec2() const { return SideRefVec2; }
  const G4ThreeVector& GetSideRefVec3() const { return SideRefVec3; }
  void SetHalfX(G4double xhalf) { halfx = xhalf; }
  void SetHalfY(G4double yhalf) { halfy = yhalf; }
  void SetHalfZ(G4double zhalf) { halfz = zhalf; }
  G4double GetHalfX() const { return halfx; }
  G4double GetHalfY() const { return halfy; }
  G4double GetHalfZ() const { return halfz; }
  void SetRadius(G4double rds) { Radius = rds; }
  G4double GetRadius() const { return Radius; }
  void SetBiasRndm(G4SPSRandomGenerator* a) { PosRndm = a; }
  void SetVerbosity(G4int a) { verbosityLevel = a; }

  // A point of the distribution; a shape that does not fit the type is a
  // run-aborting error (the centre is returned).
  G4ThreeVector GenerateOne();

 private:
  void Orthonormalise();

  G4String SourcePosType = "Point";
  G4String Shape = "NULL";
  G4ThreeVector CentreCoords;
  G4ThreeVector Rotx{1, 0, 0}, Roty{0, 1, 0};
  G4ThreeVector SideRefVec1{1, 0, 0}, SideRefVec2{0, 1, 0}, SideRefVec3{0, 0, 1};
  G4double halfx = 0.0, halfy = 0.0, halfz = 0.0;
  G4double Radius = 0.0;
  G4SPSRandomGenerator* PosRndm = nullptr;
  G4int verbosityLevel = 0;
};
