#pragma once
// The telemetry record: one JSON object of named entries, collected between two sends.

#include <boost/variant.hpp>
#include <nlohmann/json.hpp>

#include <string>

namespace Torvex {

using QuarnDataValue =
    boost::variant<int, unsigned long, unsigned long long, double, bool, char const*, std::string, std::wstring>;

class QuarnMessageData {
public:
  // Containers nested deeper than this in a JSON text are refused while it is parsed, so
  // that copying and writing the record stay within any thread's stack.
  static constexpr int kMaxDepth = 100;

  bool AddData(std::string const& key, QuarnDataValue const& value);
  bool AddData(std::wstring const& key, QuarnDataValue const& value);
  bool AddJson(std::string const& text);
  bool AddJson(std::string const& key, std::string const& text);
  bool AddList(std::string const& key, std::string const& text);

  // Raises the JSON library's type error 316 when a stored text is not valid UTF-8.
  std::string ToJSON(std::string const& name, bool pretty);
  // As ToJSON, with invalid UTF-8 replaced by U+FFFD: the form that leaves the process
  // (message bodies, dumps), so that one bad text cannot hold the record back for ever.
  std::string ToMessageJSON(std::string const& name, bool pretty);
  std::wstring ToCSV() const;
  void Clear();
  bool HasAnyItems() const;

private:
  bool _AddJson(std::string const& key, std::string const& text);

  nlohmann::json m_data;
};

}  // namespace Torvex
