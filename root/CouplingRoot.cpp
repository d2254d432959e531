#include "root/CouplingRoot.h"

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/NodalGather.h"
#include "root/ReadNew.h"

namespace tarrow::driver {

CouplingResults CouplingResultsOf(ReadNew& root) {
  CouplingResults r;
  FemAll& fa = root.femAll;
  if (fa.eField.size() < 3) return r;
  const bool field = kFEMComm != WMPI_COMM_NULL && root.comm != WMPI_COMM_NULL;
  const bool b =
      fa.bField.size() >= 3 && (root.fullWave || root.mappedBFields || root.fieldImportOn || root.emWaveSource);
  static std::vector<double> buffer;
  const std::size_t nodes = root.meshNodeCoords.size();
  for (std::size_t c = 0; c < 3; ++c) {
    if (field) GatherToControl(root, fa.eField[c], nodes, buffer);
    r.e[c] = &fa.eField[c].fullValues;
    if (b) {
      if (field) GatherToControl(root, fa.bField[c], nodes, buffer);
      r.b[c] = &fa.bField[c].fullValues;
    }
  }
  // The particle model's moment sets join here when it is built.
  return r;
}

void CouplingOnRoot(ReadNew& root, Call c, const ExchangeBuffers& buffers) {
  if (!kQuilletCoupled) return;
  switch (c) {
    case Call::CouplingReadMesh: CouplingReadMesh({&root.meshNodeCoords, &root.volumeElements}); break;
    case Call::CouplingRegister:
      CouplingRegister(buffers, {kQuilletScalarIn, kQuilletScalarOut, kQuilletVectorIn, kQuilletVectorOut});
      break;
    case Call::InitializeAnalysis: CouplingInitialize(); break;
    case Call::UpdateInputs: CouplingUpdateIn(); break;
    case Call::CouplingUpdateOut: CouplingUpdateOut(CouplingResultsOf(root)); break;
    case Call::Disconnect: CouplingDisconnect(); break;
    default: break;
  }
}

}  // namespace tarrow::driver
