// The keyword tables of the case-file reader: order is meaning.
#pragma once

#include <span>
#include <string>

#include "core/CaseEcho.h"
#include "core/CaseReader.h"

namespace tarrow {

struct KeywordEntry;
using KeywordHandler = void (CaseReader::*)(const std::string& line, const KeywordEntry& entry);
using KeywordAction = void (*)(CaseInputRecord&, SettingOwners&);

// A chain line holding the keyword is passed on down the chain when it also
// holds any word of `anyOf` and none of `noneOf`.
struct PassOn {
  const char* anyOf[5] = {};
  const char* noneOf[2] = {};
};

struct KeywordEntry {
  const char* keyword;
  KeywordHandler handler = nullptr;  // value-reading keywords
  KeywordAction action = nullptr;    // plain switches
  const char* echo = nullptr;        // switch message
  Frame frame = Frame::kNone;
  PassOn passOn{};                   // chain only
  const char* unless = nullptr;      // tail only: skipped when the line holds it
  int variant = 0;                   // handler detail (axis, kind, ...)
};

// The single-number tail options read by CaseReader::TailNumber (variant).
enum TailOption : int {
  kPicMaxIterations,
  kPicInjectionNumber,
  kPicIsotropy,
  kPicFixedDt,
  kSlpicFixedVel,
  kPicTempWidth,
  kDcBias,
  kConvectiveBias,
  kImplicitUpperScale,
};

// Built where the handlers are visible.
struct KeywordTables {
  static std::span<const KeywordEntry> Chain();
  static std::span<const KeywordEntry> Tail();
  // Keywords that other passes over the case file read (the first pass, the
  // transport's extraction): the keyword reader lets their lines pass.
  static std::span<const char* const> OtherPasses();
};

inline bool Has(const std::string& line, const char* word) {
  return line.find(word) != std::string::npos;
}

// Whether a chain line is passed on by `entry` instead of handled.
bool PassesOn(const std::string& line, const KeywordEntry& entry);

}  // namespace tarrow
