// The one way a file named by a case is opened: only a regular file is read,
// checked before the first read, and no larger than a bound. A FIFO would
// block every rank, a device such as /dev/zero would feed the run without
// end and a directory reads as nothing; each is refused with a reason the
// caller prints beside the case line that named the file.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace tarrow {

// How opening a case file ended.
enum class FileOpen { kRead, kMissing, kDirectory, kNotRegular, kUnreadable, kTooLarge };

// No case file is larger than this; a bigger one is a wrong name.
inline constexpr std::size_t kMostCaseFileBytes = std::size_t{16} << 30;

// The whole content of `path` into `text` (left empty unless kRead). The type
// and the size are taken from the open descriptor, so the file checked is the
// file read.
FileOpen ReadRegularFile(const std::string& path, std::string& text, std::size_t most = kMostCaseFileBytes);

// `path` opened into `stream` for a reader that streams it through the run
// (left closed unless kRead). The type and size are checked on a descriptor,
// and the stream opens that descriptor's file, not the name again, so a name
// swapped between the check and the open is never read.
FileOpen OpenRegularStream(const std::string& path, std::ifstream& stream, std::size_t most = kMostCaseFileBytes);

// kMissing, kRead for a regular file, else why it cannot be a case file;
// opens nothing, so a FIFO does not block the caller.
FileOpen RegularFileKind(const std::string& path);

// What went wrong, as a phrase after the file name ("is a directory, not a
// file"); empty for kRead.
const char* FileOpenProblem(FileOpen result);

}  // namespace tarrow
