// The object file: the whole text of a two-triangle surface, the colour
// cycle over eleven materials, and a material name with markup characters
// read back by an XML parser as it was.
#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

#include "core/tests/CoreTestSupport.h"
#include "surface/ObjectExport.h"

namespace {

using coretest::ScratchDir;
using coretest::Slurp;

struct Surface {
  std::vector<std::vector<double>> nodes{{0, 0, 0}, {1, 0, 0}, {0, 1.5, 0}, {1, 1, -0.25}};
  std::vector<std::vector<int>> elements{{1, 2, 3}, {2, 4, 3}};
  std::vector<PROPERTY> materials;
  std::vector<PROPERTY*> of;
  explicit Surface(std::size_t count, const std::string& name = "Kapton") : materials(count) {
    for (std::size_t m = 0; m < count; ++m) materials[m].name = m == 0 ? name : "m" + std::to_string(m);
    materials[0].dielectricConstant = 3.5;
    materials[0].protonMax = 140.0;  // keV
    of = {&materials[0], &materials[0]};
  }
  tarrow::ObjectSurface View() const { return {&nodes, &elements, &of, &materials, 0}; }
};

const char* const kMesh =
    "<Mesh NElt=\"2\" NNodes=\"4\">\n<Nodes>\n"
    "<Node index=\"0\" x=\"0.000000e+00\" y=\"0.000000e+00\" z=\"0.000000e+00\"/>\n"
    "<Node index=\"1\" x=\"1.000000e+00\" y=\"0.000000e+00\" z=\"0.000000e+00\"/>\n"
    "<Node index=\"2\" x=\"0.000000e+00\" y=\"1.500000e+00\" z=\"0.000000e+00\"/>\n"
    "<Node index=\"3\" x=\"1.000000e+00\" y=\"1.000000e+00\" z=\"-2.500000e-01\"/>\n"
    "</Nodes>\n<Elements>\n"
    "<Element Conductor=\"0\" InitialPotential=\"0.0\" Material=\"Kapton\" Node_0=\"0\" Node_1=\"1\" Node_2=\"2\" "
    "Node_3=\"2\" index=\"0\"/>\n"
    "<Element Conductor=\"0\" InitialPotential=\"0.0\" Material=\"Kapton\" Node_0=\"1\" Node_1=\"3\" Node_2=\"2\" "
    "Node_3=\"2\" index=\"1\"/>\n"
    "</Elements>\n<Commands/>\n</Mesh>\n";

const char* const kTransformation =
    "<Transformation>\n1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0\n0.0 0.0 0.0\n</Transformation>\n";

const char* const kMaterial =
    "<MaterialProperties App=\"Nascap2K\" Color=\"255\" Name=\"Kapton\">\n"
    "<Property Index=\"0\" Name=\"Dielectric Constant\" Value=\"3.500000e+00\"/>\n"
    "<Property Index=\"1\" Name=\"Thickness(m)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"2\" Name=\"Bulk Conductivity(ohms&lt;sup&gt;-1&lt;/sup&gt;m&lt;sup&gt;-1&lt;/sup&gt;)\" "
    "Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"3\" Name=\"Atomic Number\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"4\" Name=\"Delta-Max\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"5\" Name=\"E-Max(keV)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"6\" Name=\"Range 1(&amp;#197)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"7\" Name=\"Exponent 1\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"8\" Name=\"Range 2(&amp;#197)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"9\" Name=\"Exponent 2\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"10\" Name=\"Proton Yield\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"11\" Name=\"Proton Max(eV)\" Value=\"1.400000e+05\"/>\n"
    "<Property Index=\"12\" Name=\"Photoemission(A m&lt;sup&gt;-2&lt;/sup&gt;)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"13\" Name=\"Surface Resistivity(ohms/square)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"14\" Name=\"Atomic Weight(amu)\" Value=\"0.1\"/>\n"
    "<Property Index=\"15\" Name=\"Density(kg m&lt;sup&gt;-3&lt;/sup&gt;)\" Value=\"0.000000e+00\"/>\n"
    "<Property Index=\"16\" Name=\"Not Used 1\" Value=\"17\"/>\n"
    "<Property Index=\"17\" Name=\"Not Used 2\" Value=\"18\"/>\n"
    "<Property Index=\"18\" Name=\"Rad. Cond.\" Value=\"1.0e-18\"/>\n"
    "<Property Index=\"19\" Name=\"Transparency\" Value=\"0\"/>\n"
    "</MaterialProperties>\n";

TEST(ObjectFile, TwoTrianglesWholeText) {
  ScratchDir dir;
  const Surface s(1);
  ASSERT_EQ(tarrow::WriteObjectFile("baseObject.xml", s.View()), "");
  const std::string want = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n") +
                           "<Assembly Name=\"unnamed\">\n<Primitive Name=\"Primitive\">\n" + kTransformation + kMesh +
                           "</Primitive>\n" + kTransformation + kMesh + kMaterial + "</Assembly>\n";
  EXPECT_EQ(Slurp("baseObject.xml"), want);
  EXPECT_FALSE(std::filesystem::exists("baseObject.xml.part"));
}

TEST(ObjectFile, ColoursCycleAfterTenMaterials) {
  ScratchDir dir;
  const Surface s(11);
  ASSERT_EQ(tarrow::WriteObjectFile("baseObject.xml", s.View()), "");
  const std::string text = Slurp("baseObject.xml");
  EXPECT_NE(text.find("Color=\"72896\" Name=\"m9\""), std::string::npos);
  EXPECT_NE(text.find("Color=\"255\" Name=\"m10\""), std::string::npos);
}

TEST(ObjectFile, AnUnwritablePlaceIsReportedAndLeavesNothing) {
  ScratchDir dir;
  const Surface s(1);
  EXPECT_NE(tarrow::WriteObjectFile("no_such_dir/baseObject.xml", s.View()), "");
  EXPECT_FALSE(std::filesystem::exists("no_such_dir"));
}

std::string Utf8(const XMLCh* text) {
  char* s = xercesc::XMLString::transcode(text);
  std::string out(s);
  xercesc::XMLString::release(&s);
  return out;
}

TEST(ObjectFile, MarkupInANameParsesBackToTheName) {
  ScratchDir dir;
  const std::string name = "a<b&\"c'";
  const Surface s(1, name);
  ASSERT_EQ(tarrow::WriteObjectFile("baseObject.xml", s.View()), "");
  xercesc::XMLPlatformUtils::Initialize();
  {
    xercesc::XercesDOMParser parser;
    parser.setDoNamespaces(false);
    parser.parse("baseObject.xml");
    ASSERT_EQ(parser.getErrorCount(), 0u);
    xercesc::DOMDocument* doc = parser.getDocument();
    XMLCh* tag = xercesc::XMLString::transcode("Element");
    XMLCh* attr = xercesc::XMLString::transcode("Material");
    xercesc::DOMNodeList* elements = doc->getElementsByTagName(tag);
    ASSERT_EQ(elements->getLength(), 4u);  // two triangles, each mesh written twice
    for (XMLSize_t i = 0; i < elements->getLength(); ++i)
      EXPECT_EQ(Utf8(static_cast<xercesc::DOMElement*>(elements->item(i))->getAttribute(attr)), name);
    xercesc::XMLString::release(&tag);
    xercesc::XMLString::release(&attr);
    tag = xercesc::XMLString::transcode("MaterialProperties");
    attr = xercesc::XMLString::transcode("Name");
    EXPECT_EQ(Utf8(static_cast<xercesc::DOMElement*>(doc->getElementsByTagName(tag)->item(0))->getAttribute(attr)),
              name);
    xercesc::XMLString::release(&tag);
    xercesc::XMLString::release(&attr);
  }
  xercesc::XMLPlatformUtils::Terminate();
}

}  // namespace
