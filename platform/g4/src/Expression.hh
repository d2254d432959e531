// Arithmetic and logical expressions as GDML values and command ranges write
// them: numbers, names, + - * / ^ (also **), comparisons, ! && ||, and the
// usual functions. Names are resolved through a callback; an unknown name,
// bad syntax, a bad call, a value beyond the range of numbers (also on the
// way to the result) or nesting deeper than 200 levels throws ExpressionError.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace g4standin {

struct ExpressionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using NameLookup = std::function<std::optional<double>(const std::string&)>;

double EvaluateExpression(const std::string& text, const NameLookup& lookup);

// Units and constants a GDML expression may name ("mm", "deg", "g/cm3" ...).
std::optional<double> UnitOrConstant(const std::string& name);

}  // namespace g4standin
