#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/quarn_service/tests/StandinTestSupport.h"
#include "telemetry/QuarnPortFile.h"

namespace {

using standin_test::Folder;
using standin_test::WriteFile;
using Torvex::detail::ReadPortFile;

TEST(PortFile, ContentTable) {
  struct Case {
    std::string text;
    char const* port;  // null: refused
  } cases[] = {
      {"4711", "4711"},
      {"4711\n", "4711"},
      {"  4711 \t\r\n", "4711"},
      {"1", "1"},
      {"65535", "65535"},
      {"08080", "8080"},
      {"", nullptr},
      {" \n\t ", nullptr},
      {"http", nullptr},
      {"0", nullptr},
      {"65536", nullptr},
      {"-1", nullptr},
      {"+80", nullptr},
      {"80 81", nullptr},
      {"12a", nullptr},
      {"99999999999999999999", nullptr},
      {std::string("80\0", 3), nullptr},
  };
  Folder dir;
  for (auto const& c : cases) {
    WriteFile(dir / "port.txt", c.text);
    std::string port = "unchanged";
    EXPECT_EQ(ReadPortFile((dir / "port.txt").string(), port), c.port != nullptr) << '"' << c.text << '"';
    EXPECT_EQ(port, c.port ? c.port : "unchanged") << '"' << c.text << '"';
  }
}

TEST(PortFile, OnlyARegularFileOfTheUserThatOthersCannotWrite) {
  Folder dir;
  auto file = dir / "port.txt";
  WriteFile(file, "4711\n");
  std::string port;
  ASSERT_TRUE(ReadPortFile(file.string(), port));

  ::chmod(file.c_str(), 0666);
  EXPECT_FALSE(ReadPortFile(file.string(), port)) << "writable by others";
  ::chmod(file.c_str(), 0664);
  EXPECT_TRUE(ReadPortFile(file.string(), port)) << "group-writable is the user's own business";

  std::filesystem::create_symlink(file, dir / "link.txt");
  EXPECT_FALSE(ReadPortFile((dir / "link.txt").string(), port)) << "a link";

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ReadPortFile((dir / "fifo").string(), port)) << "a FIFO, without blocking";
  EXPECT_FALSE(ReadPortFile(dir.Path().string(), port)) << "a folder";
  EXPECT_FALSE(ReadPortFile((dir / "missing").string(), port));
  EXPECT_FALSE(ReadPortFile("", port));

  WriteFile(dir / "big.txt", "4711" + std::string(5000, ' '));
  EXPECT_FALSE(ReadPortFile((dir / "big.txt").string(), port)) << "far too long for a port";

  // The folder decides too: one that others may write could hold anything by now.
  auto shared = dir / "shared";
  WriteFile(shared / "port.txt", "4711\n");
  ::chmod(shared.c_str(), 01777);
  EXPECT_FALSE(ReadPortFile((shared / "port.txt").string(), port)) << "a folder others may write";
  ::chmod(shared.c_str(), 0755);
  EXPECT_TRUE(ReadPortFile((shared / "port.txt").string(), port));

  // A file and a folder of another user: the tests run as root in CI, where that can be arranged.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ReadPortFile((shared / "port.txt").string(), port)) << "another user's folder";
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ReadPortFile(file.string(), port)) << "another user's file";
  }
}

}  // namespace
