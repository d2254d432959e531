// What the scripted partner does, read from a text of one directive a line
// ("#" starts a comment):
//
//   participants N              sessions to serve, each on its own connection (1)
//   region NAME                 region named in every request ("volume")
//   mesh                        fetch the mesh during initializeAnalysis
//   output scalar|vector NAME   look the variable up; read it at every updateOutputs
//   input scalar|vector NAME V  look the variable up; write V + step into it at every updateInputs
//   steps K DT                  answer K steps of DT seconds, then stop
//   summaries off               record counts only, no minimum or maximum (benchmarks)
//   timeout S                   the partner's own limit on every wait (120 s)
//   fault KIND [STEP [VALUE]]   misbehave at step STEP (1 when left out):
//     dt STEP VALUE   announce the step with size VALUE (0, -1e-6, nan, inf)
//     differ STEP     the last participant gets twice the step size
//     split STEP      the last participant is told to stop, the others to go on
//     close STEP      close the connection instead of answering the step
//     silence         accept the connection and never welcome the participant
//     oversize STEP   a values frame far longer than any buffer (updateInputs)
//     count STEP      a values frame with one value fewer than the buffer holds
//     truncated STEP  half a values frame, then close
//     malformed STEP  a frame of an unknown type
//     long-name STEP  a variable request with a name of 300 bytes
//     refuse STEP     an error frame instead of the step ("partner refused the step")
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::partner {

struct Variable {
  bool output = false;
  bool vector = false;
  std::string name;
  double fill = 0.0;  // inputs: the value written at step 1
};

enum class FaultKind { Dt, Differ, Split, Close, Silence, Oversize, Count, Truncated, Malformed, LongName, Refuse };

struct Fault {
  FaultKind kind = FaultKind::Dt;
  int step = 1;
  double value = 0.0;
};

struct Script {
  int participants = 1;
  std::string region = "volume";
  bool mesh = false;
  std::vector<Variable> variables;  // in the order the partner looks them up
  int steps = 0;
  double dt = 0.0;
  bool summaries = true;
  double timeout = 120.0;
  std::vector<Fault> faults;

  // The fault of this kind at this step, if the script has one.
  std::optional<Fault> FaultAt(FaultKind kind, int step) const;
  bool Has(FaultKind kind) const;
};

// Throws std::invalid_argument naming the line.
Script ParseScript(const std::string& text);

}  // namespace quillet::partner
