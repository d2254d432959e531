#pragma once
// Reading the port file that the local telemetry service writes.

#include <string>

namespace Torvex::detail {

// The port named in the file at `path` (UTF-8), as decimal text. The file is read only from
// a folder of the effective user that others may not write, is opened there without
// following a link, and is read only when it is a regular file owned by the effective user
// and not writable by others. False for any other file and folder and for a text that,
// trimmed of white space, is not a decimal number from 1 to 65535.
bool ReadPortFile(std::string const& path, std::string& port);

// The trimmed text as a port from 1 to 65535, or false.
bool ParsePort(std::string const& text, std::string& port);

}  // namespace Torvex::detail
