// The objects outside the case input that own settings case lines set: the
// Krylov base and the case-set fields of the field solver, the transport and
// the fluid and particle models. The case input writes them through these
// references; the root object binds them to its solvers.
#pragma once

class FemMatrix;

namespace tarrow {

struct FieldSettings;
struct TransportSettings;
struct FluidSettings;
struct PicSettings;

struct SettingOwners {
  FemMatrix& solver;
  FieldSettings& field;
  TransportSettings& transport;
  FluidSettings& fluid;
  PicSettings& pic;
};

}  // namespace tarrow
