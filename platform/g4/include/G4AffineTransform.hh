// A rigid transformation p -> R p + t (R a rotation, stored row-wise).
#pragma once

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "G4Types.hh"

class G4AffineTransform {
 public:
  G4AffineTransform() = default;
  explicit G4AffineTransform(const G4ThreeVector& tlate) : tx(tlate.x()), ty(tlate.y()), tz(tlate.z()) {}
  // R = rot (identity for nullptr), t = tlate.
  G4AffineTransform(const G4RotationMatrix* rot, const G4ThreeVector& tlate);
  G4AffineTransform(const G4RotationMatrix& rot, const G4ThreeVector& tlate) : G4AffineTransform(&rot, tlate) {}

  G4ThreeVector TransformPoint(const G4ThreeVector& v) const {
    if (!rotated) return {v.x() + tx, v.y() + ty, v.z() + tz};
    return {rxx * v.x() + rxy * v.y() + rxz * v.z() + tx, ryx * v.x() + ryy * v.y() + ryz * v.z() + ty,
            rzx * v.x() + rzy * v.y() + rzz * v.z() + tz};
  }
  G4ThreeVector TransformAxis(const G4ThreeVector& v) const {
    if (!rotated) return v;
    return {rxx * v.x() + rxy * v.y() + rxz * v.z(), ryx * v.x() + ryy * v.y() + ryz * v.z(),
            rzx * v.x() + rzy * v.y() + rzz * v.z()};
  }
  G4ThreeVector InverseTransformPoint(const G4ThreeVector& v) const {
    const G4double x = v.x() - tx, y = v.y() - ty, z = v.z() - tz;
    if (!rotated) return {x, y, z};
    return {rxx * x + ryx * y + rzx * z, rxy * x + ryy * y + rzy * z, rxz * x + ryz * y + rzz * z};
  }
  G4ThreeVector InverseTransformAxis(const G4ThreeVector& v) const {
    if (!rotated) return v;
    return {rxx * v.x() + ryx * v.y() + rzx * v.z(), rxy * v.x() + ryy * v.y() + rzy * v.z(),
            rxz * v.x() + ryz * v.y() + rzz * v.z()};
  }
  // this followed by b: p -> b(this(p)).
  G4AffineTransform operator*(const G4AffineTransform& b) const;
  G4AffineTransform Inverse() const;
  G4ThreeVector NetTranslation() const { return {tx, ty, tz}; }
  G4RotationMatrix NetRotation() const;
  G4bool IsRotated() const { return rotated; }

 private:
  G4double rxx = 1, rxy = 0, rxz = 0, ryx = 0, ryy = 1, ryz = 0, rzx = 0, rzy = 0, rzz = 1;
  G4double tx = 0, ty = 0, tz = 0;
  G4bool rotated = false;
};
