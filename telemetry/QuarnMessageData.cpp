#include "telemetry/QuarnMessageData.h"

#include "telemetry/QuarnHelper.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace Torvex {

using nlohmann::json;

namespace {

struct ToJsonValue : boost::static_visitor<json> {
  json operator()(int v) const { return static_cast<int64_t>(v); }
  json operator()(unsigned long v) const { return static_cast<uint64_t>(v); }
  json operator()(unsigned long long v) const { return static_cast<uint64_t>(v); }
  json operator()(double v) const { return v; }
  json operator()(bool v) const { return v; }
  json operator()(char const* v) const { return std::string(v); }
  json operator()(std::string const& v) const { return v; }
  json operator()(std::wstring const& v) const { return QuarnHelper::WstringToString(v); }
};

void report(std::string const& message) { std::cerr << message << std::endl; }

struct TooDeep : std::runtime_error {
  TooDeep()
      : std::runtime_error("containers nested deeper than " + std::to_string(QuarnMessageData::kMaxDepth) +
                           " levels") {}
};

// The parser itself keeps no stack of its own, but copying and writing a value recurse once
// per level: refuse a deep text before any of it is copied.
json parseBounded(std::string const& text) {
  json::parser_callback_t const bound = [](int depth, json::parse_event_t event, json&) {
    bool const opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= QuarnMessageData::kMaxDepth) throw TooDeep();
    return true;
  };
  return json::parse(text, bound);
}

}  // namespace

bool QuarnMessageData::AddData(std::string const& key, QuarnDataValue const& value) {
  if (key.empty()) {
    report("QuarnMessageData::AddData: Key is empty");
    return false;
  }
  json converted = boost::apply_visitor(ToJsonValue(), value);
  if (m_data.is_null()) m_data = json::object();
  m_data[key] = std::move(converted);
  return true;
}

bool QuarnMessageData::AddData(std::wstring const& key, QuarnDataValue const& value) {
  return AddData(QuarnHelper::WstringToString(key), value);
}

bool QuarnMessageData::AddJson(std::string const& text) { return _AddJson(std::string(), text); }

bool QuarnMessageData::AddJson(std::string const& key, std::string const& text) {
  if (key.empty()) {
    report("QuarnMessageData::AddJson: Key is empty");
    return false;
  }
  return _AddJson(key, text);
}

bool QuarnMessageData::AddList(std::string const& key, std::string const& text) {
  if (text.empty()) return false;
  if (text.front() == '[' && text.back() == ']') return _AddJson(key, text);
  report(text + ": First and last character must be [ and ], respectively");
  return false;
}

bool QuarnMessageData::_AddJson(std::string const& key, std::string const& text) {
  json parsed;
  try {
    parsed = parseBounded(text);
  } catch (json::exception const& e) {
    report(std::string("Invalid JSON input: ") + e.what());
    return false;
  } catch (TooDeep const& e) {
    report(std::string("Invalid JSON input: ") + e.what());
    return false;
  }
  try {
    if (key.empty()) {
      if (m_data.is_null()) m_data = json::object();
      m_data.update(parsed);
    } else {
      if (m_data.is_null()) m_data = json::object();
      m_data[key] = std::move(parsed);
    }
  } catch (json::exception const& e) {
    report(std::string("Error updating JSON map: ") + e.what());
    return false;
  }
  return true;
}

std::string QuarnMessageData::ToJSON(std::string const& name, bool pretty) {
  json const& value = name.empty() ? m_data : m_data[name];
  return value.dump(pretty ? 4 : -1);
}

std::string QuarnMessageData::ToMessageJSON(std::string const& name, bool pretty) {
  json const& value = name.empty() ? m_data : m_data[name];
  return value.dump(pretty ? 4 : -1, ' ', false, json::error_handler_t::replace);
}

std::wstring QuarnMessageData::ToCSV() const {
  std::wostringstream out;
  if (m_data.is_object()) {
    for (auto const& [key, value] : m_data.items()) {
      out << QuarnHelper::StringToWstring(key) << L"," << QuarnHelper::StringToWstring(value.get<std::string>())
          << L"\n" << std::flush;
    }
  }
  return out.str();
}

void QuarnMessageData::Clear() {
  if (m_data.is_object()) m_data.clear();
}

bool QuarnMessageData::HasAnyItems() const { return m_data.is_object() && !m_data.empty(); }

}  // namespace Torvex
