// What a case may hand the circuit engine. Netlist lines go to the engine
// unchanged and control lines become engine commands, so anything that would
// make the engine run programs, read commands or write files is refused
// before the engine sees it: control blocks and scripts in netlists (also in
// the files they include), commands other than settings, and an engine
// start-up file in the case directory. Only printable text reaches it, and
// no function that calls itself.
#pragma once

#include <string>
#include <vector>

namespace tarrow {

struct Refusal {
  std::string file;
  int line = 0;
  std::string rule;
  explicit operator bool() const { return !rule.empty(); }
  std::string Text() const;  // "<file> line <n>: <rule>"
};

// The first refused line of the netlist `lines` read from `file` or of the
// files it includes, resolved as the engine resolves them: relative to the
// working directory, and for a nested include then to the including file.
// With `titled`, the first line is the circuit's title, which the engine
// reads as nothing else, unless it names the file a script.
Refusal CheckNetlist(const std::string& file, const std::vector<std::string>& lines, bool titled);

// Why a control line may not be sent to the engine; empty when it may.
std::string CheckControlLine(const std::string& line);

// Why an "alter" or "altermod" control line may not be sent: it names no
// device (model) of the netlist lines `circuitLines`; empty when it may.
std::string CheckAlterTarget(const std::string& line, const std::vector<std::string>& circuitLines);

// The engine's start-up file in the working directory, which it would run.
Refusal CheckStartUpFile();

// A line the engine ends its netlist at: ".end" alone, in any case.
bool IsEndLine(const std::string& line);

}  // namespace tarrow
