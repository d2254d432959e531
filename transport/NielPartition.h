// The split of a stopped recoil's energy into the part lost to ionisation
// and the part that displaces atoms (non-ionising energy loss).
#pragma once

#include <cstddef>
#include <cstdint>

#include "globals.hh"

class G4Material;

class G4VNIELPartition {
 public:
  virtual ~G4VNIELPartition() = default;
  // The non-ionising fraction, in [0, 1], of the kinetic energy (MeV) of a
  // recoil of atomic number z1 and mass a1 (amu) that stops in `material`.
  virtual G4double PartitionNIEL(G4int z1, G4double a1, const G4Material* material, G4double energy) const = 0;
};

// Lindhard's partition with Robinson's fit, against the material's most
// abundant element.
class G4LindhardRobinsonPartition : public G4VNIELPartition {
 public:
  G4LindhardRobinsonPartition();
  // A recoil or target atomic number outside 1...119 has no entry in the
  // table: all of its energy counts as ionising (0), written once on the log
  // and counted.
  G4double PartitionNIEL(G4int z1, G4double a1, const G4Material* material, G4double energy) const override;
  std::size_t OutOfRangeCount() const { return fOutOfRange; }

 private:
  G4double zPow23[120];
  std::uint64_t maxZ;
  mutable std::size_t fOutOfRange = 0;
};
