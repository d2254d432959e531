// The telemetry record: value kinds, merge rule, list check, layouts and messages.

#include "telemetry/QuarnMessageData.h"

#include <gtest/gtest.h>

#include <functional>

using Torvex::QuarnMessageData;

namespace {

struct Case {
  char const* name;
  std::function<bool(QuarnMessageData&)> act;  // returns the operation's result
  bool result;
  std::string json;    // compact text of the whole record afterwards
  std::string stderrStart;  // what the operation writes first ("" for nothing)
};

}  // namespace

TEST(QuarnMessageData, EdgeCases) {
  Case const cases[] = {
      {"new record", [](auto&) { return true; }, true, "null", ""},
      {"int", [](auto& r) { return r.AddData("a", 1); }, true, R"({"a":1})", ""},
      {"replace keeps one entry",
       [](auto& r) { return r.AddData("x", 2) && r.AddData("x", "two"); }, true, R"({"x":"two"})", ""},
      {"double is written with .0", [](auto& r) { return r.AddData("d", 2.0); }, true, R"({"d":2.0})", ""},
      {"unsigned long", [](auto& r) { return r.AddData("u", 2ul); }, true, R"({"u":2})", ""},
      {"unsigned long long", [](auto& r) { return r.AddData("u", 18446744073709551615ull); }, true,
       R"({"u":18446744073709551615})", ""},
      {"bool", [](auto& r) { return r.AddData("b", false); }, true, R"({"b":false})", ""},
      {"NaN is null", [](auto& r) { return r.AddData("n", std::nan("")); }, true, R"({"n":null})", ""},
      {"wide key and value", [](auto& r) { return r.AddData(std::wstring(L"k\u00E9"), std::wstring(L"\u20AC")); },
       true, "{\"k\xC3\xA9\":\"\xE2\x82\xAC\"}", ""},
      {"empty key", [](auto& r) { return r.AddData("", 1); }, false, "null", "QuarnMessageData::AddData: Key is empty"},
      {"merge replaces nested objects whole",
       [](auto& r) { return r.AddJson(R"({"a":1,"b":{"c":1}})") && r.AddJson(R"({"b":{"d":2}})"); }, true,
       R"({"a":1,"b":{"d":2}})", ""},
      {"merge of an array", [](auto& r) { return r.AddJson("[1,2]"); }, false, "{}",
       "Error updating JSON map: [json.exception.type_error.312] cannot use update() with array"},
      {"cut-off object", [](auto& r) { return r.AddJson(R"({"a":)"); }, false, "null", "Invalid JSON input: "},
      {"number too large", [](auto& r) { return r.AddJson(R"({"a":1e999})"); }, false, "null",
       "Invalid JSON input: "},
      {"trailing text", [](auto& r) { return r.AddJson(R"({"a":1} x)"); }, false, "null", "Invalid JSON input: "},
      {"comment", [](auto& r) { return r.AddJson("{} // no"); }, false, "null", "Invalid JSON input: "},
      {"keyed number", [](auto& r) { return r.AddJson("k", " 5 "); }, true, R"({"k":5})", ""},
      {"keyed empty key", [](auto& r) { return r.AddJson("", "5"); }, false, "null",
       "QuarnMessageData::AddJson: Key is empty"},
      {"list", [](auto& r) { return r.AddList("k", "[1,2]"); }, true, R"({"k":[1,2]})", ""},
      {"list without brackets", [](auto& r) { return r.AddList("k", "1,2"); }, false, "null",
       "1,2: First and last character must be [ and ], respectively"},
      {"list empty text", [](auto& r) { return r.AddList("k", ""); }, false, "null", ""},
      {"list with a leading blank", [](auto& r) { return r.AddList("k", " [1]"); }, false, "null",
       " [1]: First and last character must be [ and ], respectively"},
      {"list with empty key merges and fails", [](auto& r) { return r.AddList("", "[1]"); }, false, "{}",
       "Error updating JSON map: "},
      {"clear", [](auto& r) { return r.AddData("a", 1) && (r.Clear(), !r.HasAnyItems()); }, true, "{}", ""},
  };
  for (auto const& c : cases) {
    QuarnMessageData record;
    ::testing::internal::CaptureStderr();
    bool const result = c.act(record);
    std::string const err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(record.ToJSON("", false), c.json) << c.name;
    if (c.stderrStart.empty()) {
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_EQ(err.rfind(c.stderrStart, 0), 0u) << c.name << ": " << err;
      EXPECT_EQ(err.back(), '\n') << c.name;
    }
  }
}

TEST(QuarnMessageData, NamedEntryIsAddedWhenMissing) {
  QuarnMessageData record;
  record.AddData("a", 1);
  EXPECT_EQ(record.ToJSON("a", false), "1");
  EXPECT_EQ(record.ToJSON("missing", false), "null");
  EXPECT_EQ(record.ToJSON("", false), R"({"a":1,"missing":null})");
  EXPECT_TRUE(record.HasAnyItems());
}

TEST(QuarnMessageData, LayoutsAndKeyOrder) {
  QuarnMessageData record;
  record.AddData("a", 1);
  EXPECT_EQ(record.ToJSON("", true), "{\n    \"a\": 1\n}");
  record.AddData("B", "x");
  record.AddData("\xC3\xA9", "y");
  // Members in ascending byte order: 'B' (0x42) < 'a' (0x61) < 0xC3.
  EXPECT_EQ(record.ToJSON("", false), "{\"B\":\"x\",\"a\":1,\"\xC3\xA9\":\"y\"}");
}

TEST(QuarnMessageData, CsvTakesStringsOnly) {
  QuarnMessageData record;
  EXPECT_EQ(record.ToCSV(), L"");
  record.AddData("a", "x");
  record.AddData("b", std::string("y,z"));
  EXPECT_EQ(record.ToCSV(), L"a,x\nb,y,z\n");
  record.AddData("n", 1);
  try {
    record.ToCSV();
    FAIL() << "a number is no string";
  } catch (nlohmann::json::type_error const& e) {
    EXPECT_EQ(e.id, 302);
    EXPECT_NE(std::string(e.what()).find("type must be string, but is number"), std::string::npos);
  }
}

TEST(QuarnMessageData, InvalidUtf8RaisesInToJsonAndIsReplacedInMessages) {
  QuarnMessageData record;
  record.AddData("caf\xE9", "v\xFF");
  try {
    record.ToJSON("", false);
    FAIL() << "invalid UTF-8 must raise";
  } catch (nlohmann::json::type_error const& e) {
    EXPECT_EQ(e.id, 316);
  }
  EXPECT_EQ(record.ToMessageJSON("", false), "{\"caf\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");
}
