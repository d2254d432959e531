// The root object's side of the keyword pass: settings that other members
// own go to the reader and back, and the reader calls into the root object
// after its line loop.
#include <fstream>

#include "core/CaseReader.h"
#include "core/ReadNew.h"
#include "fem/FemAll.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "transport/G4Control.h"

namespace {

void Load(const ReadNew& rn, tarrow::LinkedSettings& s) {
  s.polynomialOrder = rn.polynomialOrder;
  s.maxIter = rn.maxIter;
  s.tolerance = rn.tolerance;
  s.jacobiPreconditioner = rn.jacobiPreconditioner;
  s.useGMRES = rn.useGMRES;
  s.gmresRestart = rn.gmresRestart;
  s.blockJacobi = rn.femAll.blockJacobi;
  s.ecsimSmoothing = rn.femAll.moverFieldSet;
  s.ecsimSmoothingFirst = rn.femAll.smoothingFactorA;
  s.ecsimSmoothingSecond = rn.femAll.smoothingFactorB;
  s.ecsimSmoothingKernel = rn.femAll.efieldVariant;
  s.tensorOhm = rn.femAll.tensorOhm;
  s.dosePerBody = rn.g4Control.dosePerBody;
  s.quantitiesPerBody = rn.g4Control.quantitiesPerBody;
  s.stabilizeMomentumTransfer = rn.fluidNew.stabilizeMomentumTransfer;
  s.picSlpic = rn.pic.slpic;
}

void Store(const tarrow::LinkedSettings& s, ReadNew& rn) {
  rn.polynomialOrder = s.polynomialOrder;
  rn.maxIter = s.maxIter;
  rn.tolerance = s.tolerance;
  rn.jacobiPreconditioner = s.jacobiPreconditioner;
  rn.useGMRES = s.useGMRES;
  rn.gmresRestart = s.gmresRestart;
  rn.femAll.blockJacobi = s.blockJacobi;
  rn.femAll.moverFieldSet = s.ecsimSmoothing;
  rn.femAll.smoothingFactorA = s.ecsimSmoothingFirst;
  rn.femAll.smoothingFactorB = s.ecsimSmoothingSecond;
  rn.femAll.efieldVariant = s.ecsimSmoothingKernel;
  rn.femAll.tensorOhm = s.tensorOhm;
  rn.g4Control.dosePerBody = s.dosePerBody;
  rn.g4Control.quantitiesPerBody = s.quantitiesPerBody;
  rn.fluidNew.stabilizeMomentumTransfer = s.stabilizeMomentumTransfer;
  rn.pic.slpic = s.picSlpic;
}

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
  tarrow::LinkedSettings settings;
  Load(*this, settings);
  tarrow::CaseReadContext context = Context(*this);
  context.importField = [this](int id, int component, const std::string& file) {
    FieldImport& f = fieldImports[id];
    f.fileName = file;
    f.component = component;
    // The import's table must at least be there to be read.
    f.ok = static_cast<bool>(std::ifstream(file));
    return f.ok;
  };
  // The mode logic works on the members, so they hold the reader's values
  // while it runs.
  context.picLogic = [this, &settings] {
    Store(settings, *this);
    PICLogic();
    Load(*this, settings);
  };
  tarrow::CaseReader(*this, settings, context).ReadFile("durava.call");
  Store(settings, *this);
}

void ReadNew::CircuitParse(std::string line) {
  tarrow::LinkedSettings settings;
  Load(*this, settings);
  tarrow::CaseReadContext context = Context(*this);
  tarrow::CaseReader(*this, settings, context).CircuitParse(line);
}
