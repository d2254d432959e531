// Host information: text conversion, /proc readers, release files, network markers.

#include "telemetry/QuarnHelper.h"
#include "telemetry/tests/Fixture.h"

#include <gtest/gtest.h>

using Torvex::QuarnHelper;
using Torvex::testing::ScopedEnv;
using Torvex::testing::TestFolder;

TEST(QuarnHelperText, DecodesUtf8AndDropsWhatIsInvalid) {
  // Invalid input vanishes without a replacement character, and decoding goes on after it, as
  // "a\x80z" giving "az" shows. For a valid sequence, E2 82 AC contributes 2, 02 and 2C, which
  // makes 0x2000 + 0x80 + 0x2C = 0x20AC.
  struct Case {
    std::string bytes;
    std::wstring text;
  } const cases[] = {
      {"plain", L"plain"},
      {"\xC3\xA9", L"\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
      {"\xC3\x41", L""},                     // broken sequence swallows the byte that broke it
      {"\xE0\x80\x80", L""},                 // overlong
      {"\xC0\xAF", L""},                     // overlong lead
      {"a\x80z", L"az"},                     // stray continuation byte
      {"a\xF5z", L"az"},                     // lead byte never used
      {"\xED\xA0\x80x", L"x"},               // encoded surrogate
      {"\xF4\x90\x80\x80x", L"x"},           // above U+10FFFF
      {"ok\xE2\x82", L"ok"},                 // cut off by the end
  };
  for (auto const& c : cases) EXPECT_EQ(QuarnHelper::StringToWstring(c.bytes), c.text) << c.bytes;
}

TEST(QuarnHelperText, EncodesShortestFormAndDropsNonCharacters) {
  // Dropped are the surrogates D800 to DFFF and values above 10FFFF, while U+FFFF is kept. Those
  // values are appended as casts because a universal character name may not denote them. U+07FF is
  // the last character that fits in two bytes.
  struct Case {
    std::wstring text;
    std::string bytes;
  } const cases[] = {
      {L"\u00E9", "\xC3\xA9"},
      {L"\u07FF", "\xDF\xBF"},
      {L"\uFFFF", "\xEF\xBF\xBF"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::wstring(L"a") + wchar_t(0xD800) + L"b", "ab"},
      {std::wstring(L"a") + wchar_t(0xDFFF) + L"b", "ab"},
      {std::wstring(L"a") + wchar_t(0x110000) + L"b", "ab"},
  };
  for (auto const& c : cases) EXPECT_EQ(QuarnHelper::WstringToString(c.text), c.bytes);
}

namespace {

// Imitates one processor block of /proc/cpuinfo, with the package id ahead of its core count and a
// blank line at the end.
std::string cpuEntry(int package, int cores) {
  return "processor\t: 0\nmodel name\t: Test CPU @ 2.0GHz\nphysical id\t: " + std::to_string(package) +
         "\ncpu cores\t: " + std::to_string(cores) + "\n\n";
}

}  // namespace

TEST(QuarnHelperHost, CountsEachPackagesCoresOnce) {
  TestFolder folder;
  // The array is not const because the first three contents are filled in by the loops below.
  struct Case {
    char const* name;
    std::string content;
    uint64_t cores;
  } cases[] = {
      {"two packages in blocks", "", 8},
      {"one package", "", 4},
      {"alternating packages", "", 8},
      {"no physical id lines", "cpu cores\t: 2\ncpu cores\t: 2\ncpu cores\t: 2\n", 6},
      {"empty", "", 0},
  };
  // Every logical processor repeats the core count of its package. Eight entries on two packages
  // of 4 cores must give 4 + 4 = 8, not 32.
  for (int i = 0; i < 4; ++i) cases[0].content += cpuEntry(0, 4);
  for (int i = 0; i < 4; ++i) cases[0].content += cpuEntry(1, 4);
  for (int i = 0; i < 8; ++i) cases[1].content += cpuEntry(0, 4);
  // The package changes with every entry, so comparing with the previous one is not enough: all
  // packages seen must be remembered. Without package ids each line counts, as in 2 + 2 + 2 = 6.
  for (int i = 0; i < 8; ++i) cases[2].content += cpuEntry(i % 2, 4);
  for (auto const& c : cases) {
    auto const file = folder.write(std::string(c.name) + ".cpuinfo", c.content);
    EXPECT_EQ(QuarnHelper::GetNumberOfProcessorPhysicalCores(file.string()), c.cores) << c.name;
  }
  EXPECT_EQ(QuarnHelper::GetNumberOfProcessorPhysicalCores((folder.path() / "missing").string()), 0u);
  // The name is the text after the colon, without the blank that follows it. A file that lacks the
  // line gives "Unknown".
  EXPECT_EQ(QuarnHelper::GetProcessorName(folder.write("p", cases[0].content).string()), L"Test CPU @ 2.0GHz");
  EXPECT_EQ(QuarnHelper::GetProcessorName(folder.write("q", "flags\t: fpu\n").string()), L"Unknown");
}

TEST(QuarnHelperHost, ManyPackagesDoNotOverrunTheTable) {
  TestFolder folder;
  std::string content;
  // Every entry has its own package id, so nothing is merged and 600 packages of one core must add
  // up to exactly 600.
  for (int i = 0; i < 600; ++i) content += cpuEntry(i, 1);
  EXPECT_EQ(QuarnHelper::GetNumberOfProcessorPhysicalCores(folder.write("cpuinfo", content).string()), 600u);
}

TEST(QuarnHelperHost, MemoryIsTheLastTotalLineInBytes) {
  TestFolder folder;
  // 16318480 kB are 16710123520 bytes, more than 32 bits can hold, hence the ull suffix on the
  // expected value.
  EXPECT_EQ(QuarnHelper::GetTotalPhysicalMemory(
                folder.write("a", "MemTotal:       16318480 kB\nMemFree:         1000 kB\n").string()),
            16318480ull * 1024);
  // The last line wins: 2 * 1024 = 2048, neither the first value nor the sum.
  EXPECT_EQ(QuarnHelper::GetTotalPhysicalMemory(folder.write("b", "MemTotal: 1 kB\nMemTotal: 2 kB\n").string()),
            2048u);
  EXPECT_EQ(QuarnHelper::GetTotalPhysicalMemory(folder.write("c", "MemFree: 5 kB\n").string()), 0u);
  // A value that cannot be read gives 0, the same answer as a missing line or a missing file.
  EXPECT_EQ(QuarnHelper::GetTotalPhysicalMemory(folder.write("d", "MemTotal: garbage\n").string()), 0u);
  EXPECT_EQ(QuarnHelper::GetTotalPhysicalMemory((folder.path() / "missing").string()), 0u);
  // The machine's own file is there on every Linux host.
  EXPECT_GT(QuarnHelper::GetTotalPhysicalMemory(), 0u);
}

TEST(QuarnHelperHost, OperatingSystemNameFromTheFirstReleaseFileThatOpens) {
  TestFolder folder;
  auto const missing = (folder.path() / "missing").string();
  auto const empty = folder.write("empty", "").string();
  auto const redhat = folder.write("redhat", "  Red Hat Enterprise Linux release 9.2 (Plow)\n").string();
  auto const nonAscii = folder.write("other", "Caf\xC3\xA9 OS\n").string();
  std::string const never = "false";  // a command that prints nothing
  EXPECT_EQ(QuarnHelper::GetOperatingSystemName({missing, redhat}, never),
            L"Red Hat Enterprise Linux release 9.2 (Plow)");
  // The empty file opens, so the search ends with it and the name falls back to "Linux". The
  // filled file after it is not consulted.
  EXPECT_EQ(QuarnHelper::GetOperatingSystemName({empty, redhat}, never), L"Linux");
  EXPECT_EQ(QuarnHelper::GetOperatingSystemName({nonAscii}, never), L"Caf\u00E9 OS");
  // The command counts only when no release file opens. The text after its "Description:" label is
  // taken and trimmed, and any other label leads to "Linux".
  EXPECT_EQ(QuarnHelper::GetOperatingSystemName({missing}, "echo 'Description:   Debian GNU/Linux 12 '"),
            L"Debian GNU/Linux 12");
  EXPECT_EQ(QuarnHelper::GetOperatingSystemName({missing}, "echo 'Release: 12'"), L"Linux");
  EXPECT_EQ(QuarnHelper::GetOperatingSystemName({missing}, never), L"Linux");
}

TEST(QuarnHelperHost, GraphicsCardNeedsALister) {
  // The first command of each pair decides whether the lister after it is used. "false" fails, so
  // the result is "Unknown" whether or not the host has lspci.
  EXPECT_EQ(QuarnHelper::GetGraphicsCardName({{"false", "lspci"}}), L"Unknown");
  TestFolder folder;
  // The script prints quoted fields as a real lister would. The host bridge line must be skipped,
  // and vendor and device of the VGA line are joined with a blank.
  auto const lister = folder.write("lspci",
                                   "#!/bin/sh\n"
                                   "echo '00:01.0 \"Host bridge\" \"Acme\" \"Bridge\"'\n"
                                   "echo '00:02.0 \"VGA compatible controller\" \"Acme Graphics\" \"Pixel 9000\"'\n");
  // The script needs execute permission before it can run as a command.
  boost::filesystem::permissions(lister, boost::filesystem::owner_all);
  EXPECT_EQ(QuarnHelper::GetGraphicsCardName({{"true", lister.string()}}), L"Acme Graphics Pixel 9000");
  // The device field is missing here, and a vendor alone must give "Unknown" rather than half a
  // name.
  auto const vendorOnly = folder.write("vendor-only", "#!/bin/sh\necho '00:02.0 \"VGA x\" \"Acme\"'\n");
  boost::filesystem::permissions(vendorOnly, boost::filesystem::owner_all);
  EXPECT_EQ(QuarnHelper::GetGraphicsCardName({{"true", vendorOnly.string()}}), L"Unknown");
}

TEST(QuarnHelperHost, NetworkMarkersMatchInAnyCase) {
  EXPECT_TRUE(QuarnHelper::IsUserOnTORVEXNetwork("BUILD7.TORVEX.lan", ""));
  EXPECT_TRUE(QuarnHelper::IsUserOnTORVEXNetwork("host", "eu.torvex"));
  EXPECT_TRUE(QuarnHelper::IsUserOnTORVEXNetwork("ws1.Corp.Torvex.Example", "(none)"));
  // The name at the start of a host name is not enough: "torvexbox" has no dot before it, unlike
  // the three matches above. "(none)" is what Linux reports when no domain name is set.
  EXPECT_FALSE(QuarnHelper::IsUserOnTORVEXNetwork("torvexbox", "(none)"));
  EXPECT_FALSE(QuarnHelper::IsUserOnTORVEXNetwork("", ""));
}

TEST(QuarnHelperHost, FixedAnswersAndFolders) {
  EXPECT_EQ(QuarnHelper::GetIso3CountryCode(), L"Unknown(Linux)");
  EXPECT_EQ(QuarnHelper::GetGeoID(), -1);
  ScopedEnv env;
  env.set("HOME", "/home/fixture");
  // TMPDIR points to a folder that is sure to exist, the current one.
  env.set("TMPDIR", boost::filesystem::current_path().string());
  EXPECT_EQ(QuarnHelper::GetUserDir(L"242"), L"/home/fixture/.torvex/v242/");
  EXPECT_EQ(QuarnHelper::GetTempDir(), (boost::filesystem::current_path() / ".torvex" / "quarn").wstring());
  env.unset("HOME");
  // Without HOME the prefix is empty and the user folder starts at the root.
  EXPECT_EQ(QuarnHelper::GetUserDir(L"242"), L"/.torvex/v242/");
  // The value is set as UTF-8 bytes and must come back as wide text with a single U+00E9.
  env.set("QUARN_TEST_VALUE", "caf\xC3\xA9");
  EXPECT_EQ(QuarnHelper::GetEnv(L"QUARN_TEST_VALUE"), L"caf\u00E9");
  EXPECT_EQ(QuarnHelper::GetEnv(L"QUARN_TEST_UNSET_VALUE"), L"");
}

TEST(QuarnHelperHost, TimezoneIsAbbreviationAndOffset) {
  ScopedEnv env;
  env.set("TZ", "UTC0");
  EXPECT_EQ(QuarnHelper::GetTimezone(), L"UTC+0000");
  // POSIX zones count hours west of UTC as positive, so -5:30 lies east and is reported as +0530.
  env.set("TZ", "XYZ-5:30");
  EXPECT_EQ(QuarnHelper::GetTimezone(), L"XYZ+0530");
}
