#pragma once
// Paths formed from the UTF-8 form of wide text, and read back the same way. Both path
// libraries would otherwise convert wide text through a locale, whose "C" form refuses any
// character beyond ASCII.

#include "telemetry/QuarnHelper.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace Torvex::detail {

inline boost::filesystem::path PathOf(std::wstring const& text) {
  return boost::filesystem::path(QuarnHelper::WstringToString(text));
}

inline std::wstring TextOf(boost::filesystem::path const& path) { return QuarnHelper::StringToWstring(path.string()); }

}  // namespace Torvex::detail
