// Text helpers of the UI: trimming, word lists and parameter tokens.
#pragma once

#include <string>
#include <vector>

namespace g4standin {

std::string Trim(const std::string& s);
std::vector<std::string> SplitWords(const std::string& s);

struct ParameterToken {
  std::string text;    // without enclosing double quotes
  std::size_t begin;   // offset of the token in the parameter list
};
// Blank-separated tokens; a double-quoted token may hold blanks.
std::vector<ParameterToken> TokenizeParameters(const std::string& list);

}  // namespace g4standin
