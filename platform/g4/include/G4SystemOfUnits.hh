// The toolkit's system of units with the values of its 11.0 release (mm, ns,
// MeV, positron charge; e_SI = 1.602176634e-19). The names are global, as in
// the toolkit; CLHEP's own unit constants are older values and must not be
// mixed in (use these unqualified names, never CLHEP::kilogram and the like).
#pragma once

namespace g4units {
static constexpr double pi = 3.14159265358979323846;
static constexpr double twopi = 2 * pi;
static constexpr double halfpi = pi / 2;
static constexpr double pi2 = pi * pi;

static constexpr double millimeter = 1.;
static constexpr double millimeter2 = millimeter * millimeter;
static constexpr double millimeter3 = millimeter * millimeter * millimeter;
static constexpr double centimeter = 10. * millimeter;
static constexpr double centimeter2 = centimeter * centimeter;
static constexpr double centimeter3 = centimeter * centimeter * centimeter;
static constexpr double meter = 1000. * millimeter;
static constexpr double meter2 = meter * meter;
static constexpr double meter3 = meter * meter * meter;
static constexpr double kilometer = 1000. * meter;
static constexpr double kilometer2 = kilometer * kilometer;
static constexpr double kilometer3 = kilometer * kilometer * kilometer;
static constexpr double parsec = 3.0856775807e+16 * meter;
static constexpr double micrometer = 1.e-6 * meter;
static constexpr double nanometer = 1.e-9 * meter;
static constexpr double angstrom = 1.e-10 * meter;
static constexpr double fermi = 1.e-15 * meter;
static constexpr double barn = 1.e-28 * meter2;
static constexpr double millibarn = 1.e-3 * barn;
static constexpr double microbarn = 1.e-6 * barn;
static constexpr double nanobarn = 1.e-9 * barn;
static constexpr double picobarn = 1.e-12 * barn;
static constexpr double nm = nanometer;
static constexpr double um = micrometer;
static constexpr double mm = millimeter;
static constexpr double mm2 = millimeter2;
static constexpr double mm3 = millimeter3;
static constexpr double cm = centimeter;
static constexpr double cm2 = centimeter2;
static constexpr double cm3 = centimeter3;
static constexpr double liter = 1.e+3 * cm3;
static constexpr double L = liter;
static constexpr double dL = 1.e-1 * liter;
static constexpr double cL = 1.e-2 * liter;
static constexpr double mL = 1.e-3 * liter;
static constexpr double m = meter;
static constexpr double m2 = meter2;
static constexpr double m3 = meter3;
static constexpr double km = kilometer;
static constexpr double km2 = kilometer2;
static constexpr double km3 = kilometer3;
static constexpr double pc = parsec;

static constexpr double radian = 1.;
static constexpr double milliradian = 1.e-3 * radian;
static constexpr double degree = (pi / 180.0) * radian;
static constexpr double steradian = 1.;
static constexpr double rad = radian;
static constexpr double mrad = milliradian;
static constexpr double sr = steradian;
static constexpr double deg = degree;

static constexpr double nanosecond = 1.;
static constexpr double second = 1.e+9 * nanosecond;
static constexpr double millisecond = 1.e-3 * second;
static constexpr double microsecond = 1.e-6 * second;
static constexpr double picosecond = 1.e-12 * second;
static constexpr double minute = 60 * second;
static constexpr double hour = 60 * minute;
static constexpr double day = 24 * hour;
static constexpr double year = 365 * day;
static constexpr double hertz = 1. / second;
static constexpr double kilohertz = 1.e+3 * hertz;
static constexpr double megahertz = 1.e+6 * hertz;
static constexpr double ns = nanosecond;
static constexpr double s = second;
static constexpr double ms = millisecond;
static constexpr double us = microsecond;
static constexpr double ps = picosecond;

static constexpr double eplus = 1.;
static constexpr double e_SI = 1.602176634e-19;
static constexpr double coulomb = eplus / e_SI;

static constexpr double megaelectronvolt = 1.;
static constexpr double electronvolt = 1.e-6 * megaelectronvolt;
static constexpr double kiloelectronvolt = 1.e-3 * megaelectronvolt;
static constexpr double gigaelectronvolt = 1.e+3 * megaelectronvolt;
static constexpr double teraelectronvolt = 1.e+6 * megaelectronvolt;
static constexpr double petaelectronvolt = 1.e+9 * megaelectronvolt;
static constexpr double millielectronvolt = 1.e-9 * megaelectronvolt;
static constexpr double joule = electronvolt / e_SI;
static constexpr double MeV = megaelectronvolt;
static constexpr double eV = electronvolt;
static constexpr double keV = kiloelectronvolt;
static constexpr double GeV = gigaelectronvolt;
static constexpr double TeV = teraelectronvolt;
static constexpr double PeV = petaelectronvolt;

static constexpr double kilogram = joule * second * second / (meter * meter);
static constexpr double gram = 1.e-3 * kilogram;
static constexpr double milligram = 1.e-3 * gram;
static constexpr double kg = kilogram;
static constexpr double g = gram;
static constexpr double mg = milligram;

static constexpr double watt = joule / second;
static constexpr double newton = joule / meter;
static constexpr double hep_pascal = newton / m2;
// CLHEP's unit header makes pascal a macro for hep_pascal.
#ifndef pascal
static constexpr double pascal = hep_pascal;
#endif
static constexpr double bar = 100000 * hep_pascal;
static constexpr double atmosphere = 101325 * hep_pascal;

static constexpr double ampere = coulomb / second;
static constexpr double milliampere = 1.e-3 * ampere;
static constexpr double microampere = 1.e-6 * ampere;
static constexpr double nanoampere = 1.e-9 * ampere;

static constexpr double megavolt = megaelectronvolt / eplus;
static constexpr double kilovolt = 1.e-3 * megavolt;
static constexpr double volt = 1.e-6 * megavolt;
static constexpr double ohm = volt / ampere;
static constexpr double farad = coulomb / volt;
static constexpr double millifarad = 1.e-3 * farad;
static constexpr double microfarad = 1.e-6 * farad;
static constexpr double picofarad = 1.e-12 * farad;
static constexpr double weber = volt * second;
static constexpr double tesla = volt * second / meter2;
static constexpr double gauss = 1.e-4 * tesla;
static constexpr double kilogauss = 1.e-1 * tesla;
static constexpr double henry = weber / ampere;

static constexpr double kelvin = 1.;
static constexpr double mole = 1.;
static constexpr double becquerel = 1. / second;
static constexpr double curie = 3.7e+10 * becquerel;
static constexpr double kilobecquerel = 1.e+3 * becquerel;
static constexpr double megabecquerel = 1.e+6 * becquerel;
static constexpr double gigabecquerel = 1.e+9 * becquerel;
static constexpr double millicurie = 1.e-3 * curie;
static constexpr double microcurie = 1.e-6 * curie;
static constexpr double gray = joule / kilogram;
static constexpr double kilogray = 1.e+3 * gray;
static constexpr double milligray = 1.e-3 * gray;
static constexpr double microgray = 1.e-6 * gray;
static constexpr double candela = 1.;
static constexpr double lumen = candela * steradian;
static constexpr double lux = lumen / meter2;
static constexpr double perCent = 0.01;
static constexpr double perThousand = 0.001;
static constexpr double perMillion = 0.000001;
}  // namespace g4units

using namespace g4units;
