// A surface-solver test in a scratch directory of its own, with the console
// quiet and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"

namespace surfacetest {

class QuietCase : public ::testing::Test {
 protected:
  QuietCase() : console_(kConsole) { kConsole = &quiet_; }
  ~QuietCase() override { kConsole = console_; }
  coretest::ScratchDir dir;
  coretest::CapturedLog log;

 private:
  std::ostream* console_;
  std::ostringstream quiet_;
};

}  // namespace surfacetest
