// The C entries' globals and their lifetimes, with the recording seam in place of the service.

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnEntries.h"
#include "telemetry/QuarnWrapper.h"
#include "telemetry/tests/ClientFixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

using nlohmann::json;
using Torvex::CurrentEntryClient;
using Torvex::CurrentEntryConfiguration;
using Torvex::testing::ClientFixture;

namespace {

// Takes ownership of the text and frees it with free, as the entries hand out malloc blocks. A
// null result becomes "(null)", so a comparison with "" fails on null instead of passing.
std::string takeText(char* text) {
  std::string out = text ? text : "(null)";
  std::free(text);
  return out;
}

}  // namespace

class QuarnEntries : public ClientFixture {
protected:
  // The entries keep client and configuration in globals that would outlive the test. They are
  // released here, while the seam is still alive, because a registered client unregisters through
  // it when destroyed.
  void TearDown() override { ReleaseQUARN(); }
};

TEST_F(QuarnEntries, BoolFlagIsStoredAsTheIntegerItIs) {
  seam.script.running = true;
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);
  // The flag is stored as the number it is: 5 stays 5, and 1 is the integer 1 and not JSON true.
  EXPECT_EQ(QuarnClient_AddData_Bool("five", 5), 1);
  EXPECT_EQ(QuarnClient_AddData_Bool("one", 1), 1);
  QuarnClient_AddData_BoolW(L"wide", 1);
  QuarnClient_Send();
  EXPECT_EQ(QuarnClient_AddData_Int("again", 2), 1);
  QuarnClient_SendAll();
  ASSERT_EQ(seam.messages.size(), 2u);
  json const first = json::parse(seam.messages[0]);
  EXPECT_EQ(first["five"], 5);
  EXPECT_TRUE(first["one"].is_number_integer());
  EXPECT_TRUE(first["wide"].is_number_integer());
  EXPECT_EQ(json::parse(seam.messages[1])["again"], 2);
  // The first send emptied the record, so the second message holds only what was added afterwards.
  EXPECT_FALSE(json::parse(seam.messages[1]).contains("five"));
}

TEST_F(QuarnEntries, CustomServicePathNeedsAConfiguration) {
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);
  IQuarnClient* const before = CurrentEntryClient();
  ::testing::internal::CaptureStderr();
  // No configuration has been created yet, which gives the code 2. The check comes before the old
  // client is touched, so that client remains current and usable.
  EXPECT_EQ(CreateQuarnClientWithCustomServicePathW(L"A", L"1", L"g", L"/opt/service"), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "You must call a CreateQuarnConfiguration method before using this method.\n");
  EXPECT_EQ(CurrentEntryClient(), before);
  EXPECT_EQ(QuarnClient_AddData_Int("still", 1), 1);
}

TEST_F(QuarnEntries, ReplacedConfigurationOutlivesTheClientThatBorrowsIt) {
  // The user file lies in the test folder because the telemetry folder is derived from it:
  // first/u.txt leads to first/quarn-data.
  ASSERT_EQ(CreateQuarnConfigurationW(L"/first/g", L"/first/r", (folder.path() / "first" / "u.txt").wstring().c_str()),
            0);
  ASSERT_EQ(CreateQuarnClientWithCustomServicePath("A", "1", "g", "/opt/service"), 0);
  ASSERT_EQ(CreateQuarnConfiguration("/second/g", "/second/r", "/second/u.txt"), 0);
  // The second replacement matters. The client still borrows the first configuration, which must
  // survive although it is by now neither the current one nor the one just replaced.
  ASSERT_EQ(CreateQuarnConfiguration("/third/g", "/third/r", "/third/u.txt"), 0);
  EXPECT_EQ(takeText(QuarnConfiguration_GetGlobalConfigFile()), "/third/g");
  // The client still reads the configuration it was made with.
  EXPECT_EQ(takeText(QuarnClient_GetTelemetryDir()), (folder.path() / "first" / "quarn-data").string());
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);  // the borrowed one goes with the old client
  // Making a new client drops the borrowed configuration but leaves the current one alone.
  EXPECT_EQ(CurrentEntryConfiguration()->GetGlobalConfigFile(), L"/third/g");
}

TEST_F(QuarnEntries, FailedConstructionLeavesNoClient) {
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);
  seam.script.chooseThrows = true;
  // An exception during construction becomes the code 1. The previous client is already gone by
  // then, so the current one is null and adding data returns 0.
  EXPECT_EQ(CreateQuarnClientW(L"Host", L"24.2", L"g"), 1);
  EXPECT_EQ(CurrentEntryClient(), nullptr);
  EXPECT_EQ(QuarnClient_AddData_Int("k", 1), 0);
}

TEST_F(QuarnEntries, TextsAreMallocBlocksAndNeverNullWhenEmpty) {
  ASSERT_EQ(CreateQuarnConfiguration("/g", (folder.path() / "missing.xml").c_str(), "/u"), 0);
  EXPECT_EQ(takeText(QuarnConfiguration_GetAnalyticsServerUrl()), "");
  wchar_t* wide = QuarnConfiguration_GetRegionConfigFileW();
  // Building a wstring from a null pointer is undefined, so the test must stop here if there is no
  // text.
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::wstring(wide), (folder.path() / "missing.xml").wstring());
  std::free(wide);
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);
  // The script is changed after the client was made, so the command is fetched on request. Its
  // quotes must pass through unchanged.
  seam.script.serviceCommand = L"\"/opt/my service\" -dataDir x";
  EXPECT_EQ(takeText(QuarnClient_GetServiceCommand()), "\"/opt/my service\" -dataDir x");
}

TEST_F(QuarnEntries, ReleaseTwiceAndNullArguments) {
  ASSERT_EQ(CreateQuarnConfigurationDefault("24.2"), 0);
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);
  QuarnClient_AddSslCertificate();
  QuarnClient_AddSslCertificateW();
  EXPECT_EQ(ReleaseQUARN(), 0);
  EXPECT_EQ(CurrentEntryClient(), nullptr);
  EXPECT_EQ(CurrentEntryConfiguration(), nullptr);
  // Releasing when nothing is held also reports success.
  EXPECT_EQ(ReleaseQUARN(), 0);
  // A null argument gives the code 1 from the create calls and 0 from the add calls further down.
  EXPECT_EQ(CreateQuarnConfigurationW(L"g", nullptr, L"u"), 1);
  EXPECT_EQ(CreateQuarnConfigurationDefault(nullptr), 1);
  EXPECT_EQ(CreateQuarnClientW(L"a", nullptr, L"g"), 1);
  ASSERT_EQ(CreateQuarnClient("Host", "24.2", "g"), 0);
  EXPECT_EQ(QuarnClient_AddData_String("k", nullptr), 0);
  EXPECT_EQ(QuarnClient_AddData_String(nullptr, "v"), 0);
  EXPECT_EQ(QuarnClient_AddJson_String(nullptr), 0);
  QuarnClient_AddData_StringW(L"k", nullptr);
  QuarnClient_SetDebugDumpFolderPath(nullptr);
  QuarnClient_SetDebugServerUrlW(nullptr);
  // The record is still null, so the rejected calls have not even created an empty object.
  EXPECT_EQ(seam.recordOf(*static_cast<Torvex::QuarnClient*>(CurrentEntryClient())), "null");
}

TEST_F(QuarnEntries, CSharpClientIgnoresItsServicePath) {
  void* handle = CSharp_QuarnClient_CreateQuarnClient(u"Host", u"24.2", u"g", u"/opt/other/service", 0);
  ASSERT_NE(handle, nullptr);
  // The handle is turned back into IQuarnClient* first and only then cast down. Going straight
  // from void* to the derived type would be wrong if the base did not sit at its start.
  auto* client = static_cast<Torvex::QuarnClient*>(static_cast<IQuarnClient*>(handle));
  EXPECT_EQ(client->GetStandaloneServicePath(),
            (installDir() / "sharedfiles" / "QUARN" / "bin" / "linux64" / "quarn-standalone-service").wstring());
  delete static_cast<IQuarnClient*>(handle);  // the family never releases; a test may
}
