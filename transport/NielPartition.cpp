#include "transport/NielPartition.h"

#include <cmath>
#include <ostream>

#include "G4Element.hh"
#include "G4Material.hh"
#include "core/Globals.h"

G4LindhardRobinsonPartition::G4LindhardRobinsonPartition() : maxZ(120) {
  zPow23[0] = 0;  // no atomic number 0; PartitionNIEL refuses it
  zPow23[1] = 1;
  for (std::uint64_t i = 2; i < maxZ; ++i) zPow23[i] = std::pow(static_cast<G4double>(i), 0.6666666666666666);
}

G4double G4LindhardRobinsonPartition::PartitionNIEL(G4int z1, G4double a1, const G4Material* material,
                                                   G4double energy) const {
  // The most abundant element by atoms per volume; the first on a tie.
  const G4Element* element = nullptr;
  if (material && material->GetNumberOfElements() > 0) {
    const G4double* atoms = material->GetVecNbOfAtomsPerVolume();
    std::size_t chosen = 0;
    G4double most = 0;
    for (std::size_t i = 0; i < material->GetNumberOfElements(); ++i)
      if (atoms[i] > most) {
        most = atoms[i];
        chosen = i;
      }
    element = material->GetElement(static_cast<G4int>(chosen));
  }
  const G4int z2 = element ? static_cast<G4int>(element->GetZ()) : 0;
  const auto inTable = [this](G4int z) { return z >= 1 && static_cast<std::uint64_t>(z) < maxZ; };
  if (!inTable(z1) || !inTable(z2)) {
    if (fOutOfRange++ == 0)
      *kGCout << "NIEL partition: atomic number outside 1...119 (recoil " << z1 << ", target " << z2
              << "); the energy of such recoils counts as ionising\n";
    return 0.0;
  }
  // amu times Avogadro's number, in the toolkit's mass per mole.
  const G4double a2 = element->GetA() / 6.241508573669132e21;
  const G4double zpow = zPow23[z1] + zPow23[z2];
  const G4double el = z1 * 30.724 * z2 * std::sqrt(zpow) * (a1 + a2) / a2;
  const G4double eps = (energy / 1.0e-6) / el;
  if (!(eps > 0)) return 1.0;  // the limit at rest; the powers would be NaN below it
  const G4double fl =
      zPow23[z1] * 0.0793 * std::sqrt(z2 * std::pow(a1 + a2, 3) / (std::pow(a1, 3) * a2)) / std::pow(zpow, 0.75);
  return 1.0 / (1.0 + fl * (3.4008 * std::pow(eps, 0.16667) + 0.40244 * std::pow(eps, 0.75) + eps));
}
