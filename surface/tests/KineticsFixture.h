// A scratch case directory for the surface chemistry tests: the tests run
// inside it, with a two-gas, one-bulk mechanism for the kinetics stand-in.
#pragma once

#include <Zyketics.h>
#include <gtest/gtest.h>

#include "platform/zyketics/tests/ZykMessages.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarrow::kinetics_test {

class KineticsDir : public ::testing::Test {
 public:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("td_kinetics_" + std::string(Info()->test_suite_name()) + "_" + Info()->name() + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    Write("chem.inp", "SPECIES SiH4 32.117\nSPECIES Ar 39.948\n");
    Write("surf.inp", "MATERIAL wafer\nSITE open\nBULK Si 2.33 28.0855\nDEPOSIT SiH4 Si 0.1 0\n");
    Write("therm.dat", "");
    Write("tran.dat", "");
    ZykFinish();
    ZykEraseErrorMessages();
  }
  void TearDown() override {
    ZykFinish();
    ZykEraseErrorMessages();
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }
  static const ::testing::TestInfo* Info() { return ::testing::UnitTest::GetInstance()->current_test_info(); }
  static void Write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  static void WriteLines(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(name);
    for (const std::string& l : lines) out << l << '\n';
  }
  static std::vector<std::string> Messages() { return zyketics_test::ZykMessages(); }
  static std::vector<std::string> Lines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);
    return all;
  }

 private:
  std::filesystem::path home_, dir_;
};

}  // namespace tarrow::kinetics_test
