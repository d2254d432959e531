// Geometry definitions shared by solids and navigation.
#pragma once

#include "G4Types.hh"

static const G4double kInfinity = 9.0E99;
static const G4double kRadTolerance = 1.0E-9;
static const G4double kAngTolerance = 1.0E-9;

enum EInside { kOutside, kSurface, kInside };
enum EAxis { kXAxis, kYAxis, kZAxis, kRho, kRadial3D, kPhi, kUndefined };
enum EVolume { kNormal, kReplica, kParameterised, kExternal };
