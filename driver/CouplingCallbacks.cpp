// The bridge's data callbacks: plain functions the participant library calls
// with a region and a variable name, answering with wrappers over the bound
// exchange buffers.
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "driver/Coupling.h"
#include "driver/DriverStatics.h"
#include "driver/RunFile.h"

namespace tarrow::driver {

namespace {

ExchangeBuffers gBuffers;

void LogFrame(const char* what, const std::string& variable) {
  *kGCout << "\n" << kRule << "\n" << what << variable << "\n" << kRule << "\n\n";
}

[[noreturn]] void Unknown(const char* callback, const std::string& region, const std::string& variable) {
  throw std::runtime_error(std::string(callback) + " error: unknown variable " + variable + " on region " + region);
}

// Entry n of a species list, or null when the list has none.
NodeValues* Species(SpeciesValues* list, std::size_t n) { return list && n < list->size() ? &(*list)[n] : nullptr; }

// The first species buffer whose name, prefix + n, is the variable's.
struct SpeciesName {
  const char* prefix;
  SpeciesValues* list;
};
template <std::size_t K>
NodeValues* SpeciesBuffer(const std::string& variable, const SpeciesName (&names)[K]) {
  const std::size_t species = gBuffers.density ? gBuffers.density->size() : 0;
  for (std::size_t n = 0; n < species; ++n) {
    const std::string index = std::to_string(n);
    for (const SpeciesName& s : names)
      if (NodeValues* b = Species(s.list, n); b && variable == s.prefix + index) return b;
  }
  return nullptr;
}

NodeValues* FieldBuffer(const std::string& variable, const char* e, const char* b) {
  if (variable == e) return gBuffers.eField;
  if (variable == b) return gBuffers.bField;
  return nullptr;
}

}  // namespace

void BindCouplingBuffers(const ExchangeBuffers& buffers) { gBuffers = buffers; }

quillet::VolumeMesh getVolmeMesh(const std::string&) {
  return quillet::VolumeMesh(
      quillet::NodeData(quillet::OutputVectorData(nodeCoords)),
      quillet::ElementTypeData(quillet::OutputIntegerData(quillet::OutputScalarData(elementNodeCounts))),
      quillet::ElementNodeConnectivityData(quillet::OutputIntegerData(quillet::OutputScalarData(elementNodeIds))));
}

quillet::SurfaceMesh getSurfaceMesh(const std::string&) {
  return quillet::SurfaceMesh(
      quillet::NodeData(quillet::OutputVectorData(nodeCoords)),
      quillet::ElementNodeCountData(quillet::OutputIntegerData(quillet::OutputScalarData(elementNodeCounts))),
      quillet::ElementNodeConnectivityData(quillet::OutputIntegerData(quillet::OutputScalarData(elementNodeIds))));
}

quillet::OutputScalarData getOutputScalarData1(const std::string& region, const std::string& variable) {
  LogFrame("Solver Output ", variable);
  const SpeciesName names[] = {{"density_out_", gBuffers.density}, {"temp_out_", gBuffers.temperature}};
  if (NodeValues* b = SpeciesBuffer(variable, names)) return quillet::OutputScalarData(*b);
  Unknown("getOutputScalarData", region, variable);
}

quillet::InputScalarData getInputScalarData1(const std::string& region, const std::string& variable) {
  LogFrame("Solver Read In ", variable);
  const SpeciesName names[] = {
      {"density_in_", gBuffers.density}, {"mobility_in_", gBuffers.mobility}, {"temp_in_", gBuffers.temperature}};
  if (NodeValues* b = SpeciesBuffer(variable, names)) return quillet::InputScalarData(*b);
  Unknown("getInputScalarData", region, variable);
}

quillet::OutputVectorData getOutputVectorData1(const std::string& region, const std::string& variable) {
  LogFrame("Solver Output ", variable);
  if (NodeValues* b = FieldBuffer(variable, "efield_out", "bfield_out")) return quillet::OutputVectorData(*b);
  const SpeciesName names[] = {{"momentum_density_out_", gBuffers.momentum}};
  if (NodeValues* b = SpeciesBuffer(variable, names)) return quillet::OutputVectorData(*b);
  Unknown("getOutputVectorData", region, variable);
}

quillet::InputVectorData getInputVectorData1(const std::string& region, const std::string& variable) {
  LogFrame("Solver Read In ", variable);
  if (NodeValues* b = FieldBuffer(variable, "efield_in", "bfield_in")) return quillet::InputVectorData(*b);
  const SpeciesName names[] = {{"momentum_density_in_", gBuffers.momentum}};
  if (NodeValues* b = SpeciesBuffer(variable, names)) return quillet::InputVectorData(*b);
  Unknown("getInputVectorData", region, variable);
}

}  // namespace tarrow::driver
