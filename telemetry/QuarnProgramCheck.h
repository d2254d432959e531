#pragma once
// Whether a service program may be run.

#include <string>

namespace Torvex::detail {

// True when `path` (absolute, UTF-8) names a regular file that, like every folder above it, is
// owned by root, the effective user or the owner of the running executable and is not
// writable by others; a sticky folder may be writable by others. A program that fails this
// could have been planted or replaced by another user, so it counts as missing.
bool IsTrustedProgram(std::string const& path);

}  // namespace Torvex::detail
