// Log framing of the case-file readers.
#pragma once

#include <sstream>
#include <string>

namespace tarrow {

// How a message is framed on the log. A rule is a line of 37 asterisks.
enum class Frame {
  kNone,      // nothing is written
  kBlock,     // rule, text, rule, empty line
  kLead,      // empty line, rule, text, rule, empty line
  kLeadOpen,  // empty line, rule, text, rule
  kRules,     // rule, text, rule
};

inline const std::string& Rule() {
  static const std::string rule(37, '*');
  return rule;
}

// A text stream with the log's current number format, so echoed numbers
// look as they would written straight to the log.
std::ostringstream LogText();

// Writes `text` (one or more lines, no final line end) in `frame` to kGCout.
void Echo(const std::string& text, Frame frame);

// While one lives on a thread, the texts Echo writes on the log are also
// kept in it, so that a reader that only marks its line as failed still gives
// the console the reason it logged.
class EchoCapture {
 public:
  EchoCapture() : outer_(current_) { current_ = this; }
  ~EchoCapture() { current_ = outer_; }
  EchoCapture(const EchoCapture&) = delete;
  EchoCapture& operator=(const EchoCapture&) = delete;

  static void Keep(const std::string& text) {
    if (!current_) return;
    if (!current_->text.empty()) current_->text += '\n';
    current_->text += text;
  }

  std::string text;

 private:
  EchoCapture* outer_;
  inline static thread_local EchoCapture* current_ = nullptr;
};

// Format error that ends the reading: empty line, rule, message directly
// followed by the closing rule, empty line.
void EchoFormatError(const std::string& message);

}  // namespace tarrow
