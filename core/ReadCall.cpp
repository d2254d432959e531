// The root object's side of the keyword pass: the reader writes the settings
// that other members own into those members, and calls into the root object
// after its line loop.
#include "core/CaseReader.h"
#include "root/ReadNew.h"

namespace {

tarrow::CaseReadContext Context(const ReadNew& rn) {
  tarrow::CaseReadContext c;
  c.fullWave = rn.fullWave;
  c.fluidEnabled = rn.fluidEnabled;
  c.picEnabled = rn.picEnabled;
  c.environmentCount = rn.environmentCount;
  c.channelConductivity = rn.channelConductivity;
  c.postArcConductivity = rn.postArcConductivity;
  return c;
}

}  // namespace

void ReadNew::ReadCall() {
  tarrow::CaseReadContext context = Context(*this);
  if (importTable)
    context.importField = [this](int id, int component, const std::string& file) {
      return importTable(*this, id, component, file);
    };
  context.picLogic = [this] { PICLogic(); };
  tarrow::CaseReader(*this, caseSettings, context).ReadFile("durava.call");
}

void ReadNew::CircuitParse(std::string line) {
  tarrow::CaseReadContext context = Context(*this);
  tarrow::CaseReader(*this, caseSettings, context).CircuitParse(line);
}
