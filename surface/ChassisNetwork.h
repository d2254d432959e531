// The chassis of a surface: which chassis each element belongs to, the
// resistors between chassis and their bias potentials, and the explicit
// network step that moves charge through the resistors after each surface
// step. The network acts on a view of each chassis's potential, capacitance
// and solver vectors, which the controller binds per mode.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/RunStatus.h"

namespace tarrow {

struct ChassisState {
  double* potential = nullptr;  // V
  double capacitance = 0.0;     // F
  // The solver vectors (current, then the three previous) whose last entry
  // carries this chassis; null where none does (shared mode, chassis 2 on).
  std::array<std::vector<double>*, 4> history{};
  // The vectors that hold this chassis's elements, and at which entries.
  std::array<std::vector<double>*, 4> elementVectors{};
  std::vector<std::size_t> rows;
};

class ChassisNetwork {
 public:
  static constexpr double kNoBias = -1e20;
  // Resistances from here up are stepped; ReadChassisDefined refuses lower.
  static constexpr double kShortCircuit = 1e-8;
  std::vector<std::vector<double>> resistance;  // ohm; [j][l] for j < l
  std::vector<double> bias;                     // V; kNoBias when none
  std::vector<ChassisState> chassis;            // index j: chassis j + 1

  bool HasBias(std::size_t j) const { return j < bias.size() && bias[j] > -1e10; }
  // Chassis shift: the chassis potential alone moves by x.
  void VoltageShiftB(int j, double x);
  // Rigid shift: the chassis and its elements move by x.
  void VoltageShiftA(int j, double x);
  // Holds biased chassis at their bias (chassis 1 absolute, the others
  // relative to chassis 1): flag 0 shifts rigidly, 1 the chassis alone.
  void PotentialBias(int flag);
  // One explicit step of dt seconds through every resistor.
  void GroundCurrents(double dt);
};

// Reads "elements_chassis.dat" into `chassisOf` (element -> chassis number)
// and the per-chassis ordinals; raises `count` to the largest number. Without
// the file every line of "mesh.dat" gets chassis 1. Ok or the problem, with
// file and line: a number that is not an integer of 1 or more, or a gap in
// the numbers (a chassis with no element).
RunStatus ChassisCheck(std::unordered_map<int, int>& chassisOf, int& count, std::vector<int>& ordinals);

// Reads "chassis_defined.dat" for n chassis into an n x n resistance matrix
// and n biases; without the file 1e6 ohm everywhere and no bias. Ok or the
// problem, with file and line.
RunStatus ReadChassisDefined(int n, std::vector<std::vector<double>>& resistance, std::vector<double>& bias);

}  // namespace tarrow
