#include "Expression.hh"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"

namespace g4standin {
namespace {

class Parser {
 public:
  Parser(const std::string& t, const NameLookup& l) : text_(t), lookup_(l) {}

  double Parse() {
    const double v = Or();
    Skip();
    if (pos_ != text_.size()) Fail("unexpected '" + text_.substr(pos_, 1) + "'");
    return v;
  }

  // Each nesting level takes stack; a value without end is no length.
  static constexpr int kMostDepth = 200;

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    // A long expression is named by its start.
    const std::string shown = text_.size() > 80 ? text_.substr(0, 80) + "..." : text_;
    throw ExpressionError("expression \"" + shown + "\": " + what);
  }
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  double Finite(double v) const {
    if (!std::isfinite(v)) Fail("a value beyond the range of numbers (" + std::to_string(v) + ")");
    return v;
  }
  bool Eat(const char* op) {
    Skip();
    const std::size_t n = std::char_traits<char>::length(op);
    if (text_.compare(pos_, n, op) != 0) return false;
    pos_ += n;
    return true;
  }
  double Or() {
    double v = And();
    while (Eat("||")) {
      const double r = And();
      v = (v != 0 || r != 0) ? 1 : 0;
    }
    return v;
  }
  double And() {
    double v = Compare();
    while (Eat("&&")) {
      const double r = Compare();
      v = (v != 0 && r != 0) ? 1 : 0;
    }
    return v;
  }
  double Compare() {
    double v = Sum();
    for (;;) {
      if (Eat(">=")) v = v >= Sum();
      else if (Eat("<=")) v = v <= Sum();
      else if (Eat("==")) v = v == Sum();
      else if (Eat("!=")) v = v != Sum();
      else if (Eat(">")) v = v > Sum();
      else if (Eat("<")) v = v < Sum();
      else return v;
    }
  }
  double Sum() {
    double v = Product();
    for (;;) {
      if (Eat("+")) v = Finite(v + Product());
      else if (Eat("-")) v = Finite(v - Product());
      else return v;
    }
  }
  double Product() {
    double v = Unary();
    for (;;) {
      Skip();
      if (text_.compare(pos_, 2, "**") == 0) return v;  // handled by Power
      if (Eat("*")) v = Finite(v * Unary());
      else if (Eat("/")) v = Finite(v / Unary());
      else return v;
    }
  }
  double Unary() {
    struct Level {
      int& depth;
      ~Level() { --depth; }
    } level{++depth_};
    if (depth_ > kMostDepth) Fail("nested deeper than " + std::to_string(kMostDepth) + " levels");
    if (Eat("-")) return -Unary();
    if (Eat("+")) return Unary();
    if (Eat("!")) return Unary() == 0 ? 1 : 0;
    return Power();
  }
  double Power() {
    const double base = Primary();
    if (Eat("^") || Eat("**")) return Finite(std::pow(base, Unary()));
    return base;
  }
  double Primary() {
    Skip();
    if (pos_ >= text_.size()) Fail("value missing");
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      const double v = Or();
      if (!Eat(")")) Fail("')' missing");
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* start = text_.c_str() + pos_;
      char* end = nullptr;
      const double v = std::strtod(start, &end);
      if (end == start) Fail("unreadable number");
      Finite(v);
      pos_ += static_cast<std::size_t>(end - start);
      return v;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = pos_;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == ':'))
        ++pos_;
      const std::string name = text_.substr(start, pos_ - start);
      if (Eat("(")) return Call(name);
      if (auto v = lookup_(name)) return *v;
      Fail("undefined name '" + name + "'");
    }
    Fail("unexpected '" + std::string(1, c) + "'");
  }
  double Call(const std::string& name) {
    std::vector<double> args;
    if (!Eat(")")) {
      do args.push_back(Or());
      while (Eat(","));
      if (!Eat(")")) Fail("')' missing after the arguments of " + name);
    }
    static const std::map<std::string, double (*)(double)> one = {
        {"sin", std::sin},   {"cos", std::cos},   {"tan", std::tan},   {"asin", std::asin}, {"acos", std::acos},
        {"atan", std::atan}, {"sqrt", std::sqrt}, {"exp", std::exp},   {"log", std::log},   {"log10", std::log10},
        {"abs", std::fabs},  {"fabs", std::fabs}, {"sinh", std::sinh}, {"cosh", std::cosh}, {"tanh", std::tanh}};
    if (auto f = one.find(name); f != one.end() && args.size() == 1) return Finite(f->second(args[0]));
    if (args.size() == 2) {
      if (name == "pow") return Finite(std::pow(args[0], args[1]));
      if (name == "atan2") return Finite(std::atan2(args[0], args[1]));
      if (name == "min") return std::min(args[0], args[1]);
      if (name == "max") return std::max(args[0], args[1]);
      if (name == "fmod") return Finite(std::fmod(args[0], args[1]));
    }
    Fail("unknown function " + name + " with " + std::to_string(args.size()) + " argument(s)");
  }

  const std::string& text_;
  const NameLookup& lookup_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

double EvaluateExpression(const std::string& text, const NameLookup& lookup) { return Parser(text, lookup).Parse(); }

std::optional<double> UnitOrConstant(const std::string& name) {
  static const std::map<std::string, double> table = {
      {"pi", pi}, {"twopi", twopi}, {"halfpi", halfpi}, {"e", std::exp(1.0)}, {"Avogadro", Avogadro},
      {"mm", mm}, {"millimeter", mm}, {"cm", cm}, {"centimeter", cm}, {"m", m}, {"meter", m}, {"km", km},
      {"kilometer", km}, {"um", um}, {"micrometer", um}, {"nm", nm}, {"nanometer", nm}, {"angstrom", angstrom},
      {"fermi", fermi}, {"pc", pc}, {"parsec", pc}, {"mm2", mm2}, {"cm2", cm2}, {"m2", m2}, {"mm3", mm3},
      {"cm3", cm3}, {"m3", m3}, {"rad", rad}, {"radian", rad}, {"mrad", mrad}, {"milliradian", mrad},
      {"deg", deg}, {"degree", deg}, {"sr", sr}, {"steradian", sr}, {"ns", ns}, {"s", s}, {"ms", ms}, {"us", us},
      {"ps", ps}, {"second", s}, {"eV", eV}, {"keV", keV}, {"MeV", MeV}, {"GeV", GeV}, {"TeV", TeV},
      {"PeV", PeV}, {"electronvolt", eV}, {"joule", joule}, {"g", g}, {"gram", g}, {"kg", kg},
      {"kilogram", kg}, {"mg", mg}, {"milligram", mg}, {"mole", mole}, {"kelvin", kelvin}, {"K", kelvin},
      {"pascal", pascal}, {"bar", bar}, {"atmosphere", atmosphere}, {"volt", volt}, {"kilovolt", kilovolt},
      {"megavolt", megavolt}, {"tesla", tesla}, {"gauss", gauss}, {"coulomb", coulomb}, {"eplus", eplus},
      {"perCent", perCent}};
  if (auto it = table.find(name); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace g4standin
