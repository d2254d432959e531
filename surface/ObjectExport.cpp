#include "surface/ObjectExport.h"

#include <cstdio>
#include <fstream>
#include <ios>
#include <ostream>

#include "core/Globals.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace {

constexpr long kColours[10] = {255, 14323994, 13369548, 16776960, 10066431, 3407871, 52224, 32768, 13741333, 72896};

void Transformation(std::ostream& o) {
  o << "<Transformation>\n"
    << "1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0\n"
    << "0.0 0.0 0.0\n"
    << "</Transformation>\n";
}

void MeshBlock(std::ostream& o, const ObjectSurface& s) {
  const auto& nodes = *s.nodes;
  const auto& elements = *s.elements;
  o << "<Mesh NElt=\"" << elements.size() << "\" NNodes=\"" << nodes.size() << "\">\n<Nodes>\n";
  for (std::size_t i = 0; i < nodes.size(); ++i)
    o << "<Node index=\"" << i << "\" x=\"" << nodes[i][0] << "\" y=\"" << nodes[i][1] << "\" z=\"" << nodes[i][2]
      << "\"/>\n";
  o << "</Nodes>\n<Elements>\n";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::vector<int>& e = elements[i];
    o << "<Element Conductor=\"" << s.conductor << "\" InitialPotential=\"0.0\" Material=\""
      << AttributeEscaped((*s.elementMaterials)[i]->name) << "\" Node_0=\"" << e[0] - 1 << "\" Node_1=\"" << e[1] - 1
      << "\" Node_2=\"" << e[2] - 1 << "\" Node_3=\"" << e[2] - 1 << "\" index=\"" << i << "\"/>\n";
  }
  o << "</Elements>\n<Commands/>\n</Mesh>\n";
}

void MaterialBlock(std::ostream& o, const PROPERTY& m, std::size_t index) {
  o << "<MaterialProperties App=\"Nascap2K\" Color=\"" << kColours[index % 10] << "\" Name=\""
    << AttributeEscaped(m.name) << "\">\n";
  const auto line = [&](int i, const char* name, const auto& value) {
    o << "<Property Index=\"" << i << "\" Name=\"" << name << "\" Value=\"" << value << "\"/>\n";
  };
  line(0, "Dielectric Constant", m.dielectricConstant);
  line(1, "Thickness(m)", m.thickness);
  line(2, "Bulk Conductivity(ohms&lt;sup&gt;-1&lt;/sup&gt;m&lt;sup&gt;-1&lt;/sup&gt;)", m.bulkConductivity);
  line(3, "Atomic Number", m.atomicNumber);
  line(4, "Delta-Max", m.deltaMax);
  line(5, "E-Max(keV)", m.eMax);
  line(6, "Range 1(&amp;#197)", m.range1);
  line(7, "Exponent 1", m.exponent1);
  line(8, "Range 2(&amp;#197)", m.range2);
  line(9, "Exponent 2", m.exponent2);
  line(10, "Proton Yield", m.protonYield);
  line(11, "Proton Max(eV)", m.protonMax * 1000.0);  // held in keV
  line(12, "Photoemission(A m&lt;sup&gt;-2&lt;/sup&gt;)", m.photoemission);
  line(13, "Surface Resistivity(ohms/square)", m.surfaceResistivity);
  line(14, "Atomic Weight(amu)", "0.1");
  line(15, "Density(kg m&lt;sup&gt;-3&lt;/sup&gt;)", m.density);
  line(16, "Not Used 1", 17);
  line(17, "Not Used 2", 18);
  line(18, "Rad. Cond.", "1.0e-18");
  line(19, "Transparency", 0);
  o << "</MaterialProperties>\n";
}

}  // namespace

std::string AttributeEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string WriteObjectFile(const std::string& path, const ObjectSurface& s) {
  const std::string part = path + ".part";
  {
    std::ofstream o(part, std::ios::trunc);
    if (!o) return path + ": cannot be written in the working directory";
    o << std::scientific;
    o.precision(6);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      << "<Assembly Name=\"unnamed\">\n<Primitive Name=\"Primitive\">\n";
    Transformation(o);
    MeshBlock(o, s);
    o << "</Primitive>\n";
    Transformation(o);
    MeshBlock(o, s);
    for (std::size_t m = 0; m < s.materials->size(); ++m) MaterialBlock(o, (*s.materials)[m], m);
    o << "</Assembly>\n";
    o.close();
    if (!o) {
      std::remove(part.c_str());
      return path + ": writing failed";
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return path + ": could not be put in place";
  }
  return "";
}

void MeshInitialize::WriteObj() {
  if (kMyRank != kMPIControl) return;
  const ObjectSurface s{&kMeshNodes, &kMeshElems, &kMaterialsEle, &materials, kCurrentG};
  const std::string bad = WriteObjectFile("baseObject.xml", s);
  if (!bad.empty()) {
    *kGCout << "Object export failed: " << bad << '\n';
    if (problem.empty()) problem = bad;
  }
}

}  // namespace tarrow
