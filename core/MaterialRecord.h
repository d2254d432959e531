// A "Material" line of durava.call: eight numbers in line order, kept as the
// array the root object stores (materialDefinitions), read through named
// fields. Entries 3 and 4 are read by nothing.
#pragma once

#include <array>
#include <cstddef>

using MaterialRecord = std::array<double, 8>;

// The entries that something reads, by what they are.
enum class MaterialField : std::size_t {
  kPermittivity = 0,         // F/m; a relative value on the line
  kConductivity = 1,         // S/m
  kBreakdownField = 2,       // V/m, the discharge check's level
  kPermeability = 5,         // H/m; a relative value on the line
  kChannelConductivity = 6,  // S/m along a discharge channel
  kPostArcConductivity = 7,  // S/m on a node a channel has passed
};

// Named fields over one record; `Record` is MaterialRecord or its const.
template <class Record>
class MaterialFieldsOf {
 public:
  explicit MaterialFieldsOf(Record& r) : r_(&r) {}
  auto& operator[](MaterialField f) const { return (*r_)[static_cast<std::size_t>(f)]; }
  auto& permittivity() const { return (*this)[MaterialField::kPermittivity]; }
  auto& conductivity() const { return (*this)[MaterialField::kConductivity]; }
  auto& breakdownField() const { return (*this)[MaterialField::kBreakdownField]; }
  auto& permeability() const { return (*this)[MaterialField::kPermeability]; }
  auto& channelConductivity() const { return (*this)[MaterialField::kChannelConductivity]; }
  auto& postArcConductivity() const { return (*this)[MaterialField::kPostArcConductivity]; }

 private:
  Record* r_;
};

inline MaterialFieldsOf<const MaterialRecord> Fields(const MaterialRecord& r) { return MaterialFieldsOf(r); }
inline MaterialFieldsOf<MaterialRecord> Fields(MaterialRecord& r) { return MaterialFieldsOf(r); }
