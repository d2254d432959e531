// Writers of a plume control file and a plume description for the plume tests.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plumetest {

// The twenty lines of "plume_spectrum.dat"; `values` replaces value line n
// (1-based) where given.
struct Control {
  std::string description = "plume.xml";
  std::string beamOn = "2000", z = "54", a = "1", excitation = "0", origin = "0 0 0", orientation = "0 0";
  int lines = 20;
  void Write(const std::string& path = "plume_spectrum.dat") const {
    const std::string values[21] = {"",  "Plume description", description + " the file", "", "Events per run",
                                    beamOn, "", "Atomic number", z, "", "Mass number", a, "", "Excitation (MeV)",
                                    excitation, "", "Origin (m)", origin, "", "Orientation (rad)", orientation};
    std::ofstream out(path);
    for (int n = 1; n <= lines; ++n) out << values[n] << '\n';
  }
};

inline std::string List(const char* tag, const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  s << '<' << tag << '>';
  for (double x : v) s << x << ' ';
  s << "</" << tag << '>';
  return s.str();
}

// A description with the main beam and, when given, the exchange ions.
struct Description {
  std::vector<double> radii, thetas;  // m, rad
  std::vector<double> mainDensity, mainVelocity, exchangeDensity, exchangeVelocity;
  double ionCurrent = -1;  // no "<EffectiveBeamIonCurrent>" when negative
  void Write(const std::string& path = "plume.xml") const {
    std::ofstream out(path);
    if (ionCurrent >= 0) out << "<EffectiveBeamIonCurrent>" << ionCurrent << "</EffectiveBeamIonCurrent>\n";
    out << "<PlumeData>\n" << List("RadiiValues", radii) << '\n' << List("ThetaValues", thetas) << '\n';
    out << "<MainBeam>\n" << List("D", mainDensity) << '\n' << List("V", mainVelocity) << '\n';
    if (!exchangeDensity.empty())
      out << "<DuravaExchange>\n" << List("D", exchangeDensity) << '\n' << List("V", exchangeVelocity) << '\n';
    out << "</PlumeData>\n";
  }
};

}  // namespace plumetest
