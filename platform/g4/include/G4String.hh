// The toolkit's string: a std::string with the toolkit's name.
#pragma once

#include <functional>
#include <string>

class G4String : public std::string {
 public:
  using std::string::string;
  G4String() = default;
  G4String(const std::string& s) : std::string(s) {}
  G4String(std::string&& s) : std::string(std::move(s)) {}
  G4String& operator=(const std::string& s) {
    std::string::operator=(s);
    return *this;
  }
  G4String& operator=(const char* s) {
    std::string::operator=(s);
    return *this;
  }
  operator const char*() const { return c_str(); }
};

template <>
struct std::hash<G4String> {
  std::size_t operator()(const G4String& s) const noexcept { return std::hash<std::string>()(s); }
};
