// The client with the recording seam: Send's outcomes, consent, debug dumps, message ids.

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/tests/ClientFixture.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <regex>

using nlohmann::json;
using Torvex::QuarnClient;
using Torvex::testing::ClientFixture;
namespace fs = boost::filesystem;

namespace {

using Log = std::vector<std::string>;

// The name, version and guid given here come back in the bodies and paths that the tests below
// compare with, and version 24.2 also shows up as folder v242. Change an argument and those
// expectations change with it.
std::unique_ptr<QuarnClient> makeClient() {
  return std::make_unique<QuarnClient>(L"Host App", L"24.2", L"guid-1", L"", false);
}

// A folder that does not exist counts as holding no dumps. Without that check directory_iterator
// would throw, and a test could not simply compare the count.
std::vector<fs::path> dumpsIn(fs::path const& folder) {
  std::vector<fs::path> dumps;
  if (!fs::is_directory(folder)) return dumps;
  for (auto const& entry : fs::directory_iterator(folder)) dumps.push_back(entry.path());
  return dumps;
}

}  // namespace

class QuarnClientSend : public ClientFixture {};

TEST_F(QuarnClientSend, WithoutEntriesNothingHappens) {
  auto client = makeClient();
  seam.script.running = true;
  client->Send(nullptr);
  // The one entry comes from construction. Send adds nothing, not even the GET that asks for the
  // service, although the script says it is running.
  EXPECT_EQ(seam.log, Log{"choose launcher"});
  // A record that never held an entry prints as "null". One emptied by a successful send prints as
  // "{}", so the two texts tell the states apart.
  EXPECT_EQ(seam.recordOf(*client), "null");
}

TEST_F(QuarnClientSend, SuccessEmptiesTheRecord) {
  seam.script.running = true;
  auto client = makeClient();
  client->AddData("Feature.Used", 3);
  client->Send(nullptr);
  // Construction logs the first entry and Send the other three: ask for the service, register,
  // post. The parentheses around Log keep the preprocessor from splitting the macro arguments at
  // the commas inside the braces.
  EXPECT_EQ(seam.log, (Log{"choose launcher", "GET /applications", "POST /applications", "POST /message"}));
  // ASSERT stops the test here, because the next line indexes the first message.
  ASSERT_EQ(seam.messages.size(), 1u);
  json const body = json::parse(seam.messages[0]);
  EXPECT_EQ(body["Feature.Used"], 3);
  EXPECT_EQ(body["ApplicationName"], "Host App");
  EXPECT_EQ(body["ApplicationVersion"], "24.2");
  EXPECT_EQ(body["ApplicationGuid"], "guid-1");
  // This is the id the script hands out at registration, so the session entry has to be filled in
  // after registering and before the body is written.
  EXPECT_EQ(body["SessionID"], "registration-1");
  EXPECT_EQ(body["System.CountryCode"], "Unknown(Linux)");
  // This holds only while the time zone of the test process is UTC.
  EXPECT_EQ(body["System.TimeZone"], "UTC+0000");
  EXPECT_EQ(body["System.OperatingSystem.Platform"], "Linux");
  EXPECT_TRUE(body["System.TotalPhysicalMemoryInBytes"].is_number_unsigned());
  EXPECT_TRUE(body["System.NumLogicalProcessors"].is_number_unsigned());
  EXPECT_EQ(body["System.UserID"].get<std::string>().size(), 32u);
  EXPECT_FALSE(body.contains("System.IsInternal"));  // absent, not false, off the maker's network
  EXPECT_EQ(seam.recordOf(*client), "{}");
  seam.log.clear();
  // The record is now an empty object and not null, and that too must count as nothing to send.
  client->Send(nullptr);
  EXPECT_EQ(seam.log, Log{});
}

// Both running and startSucceeds are false by default. The question to the service fails, one
// launcher start is tried and fails, and neither a registration nor a post may follow.
TEST_F(QuarnClientSend, UnreachableServiceKeepsTheRecordWithStandardEntries) {
  auto client = makeClient();
  client->AddData("k", "v");
  client->Send(nullptr);
  EXPECT_EQ(seam.log, (Log{"choose launcher", "GET /applications", "start service"}));
  json const record = json::parse(seam.recordOf(*client));
  EXPECT_EQ(record["k"], "v");
  // Without a registration the session entry is still written, as an empty text.
  EXPECT_EQ(record["SessionID"], "");
  EXPECT_TRUE(record.contains("Quarn.MessageID"));
  EXPECT_TRUE(record.contains("System.UserID"));
  // The start time belongs in the record only when a launcher start brought the service up.
  EXPECT_FALSE(record.contains("QuarnServiceStartTimeMS"));
}

TEST_F(QuarnClientSend, FailedPostKeepsTheRecord) {
  seam.script.running = true;
  seam.script.sendSucceeds = false;
  auto client = makeClient();
  client->AddData("k", 1);
  client->Send(nullptr);
  // The double logs the body even when it is scripted to answer with failure. One message
  // therefore means one attempt, not a delivery, and the entry has to stay for a later Send.
  EXPECT_EQ(seam.messages.size(), 1u);
  EXPECT_EQ(json::parse(seam.recordOf(*client))["k"], 1);
}

TEST_F(QuarnClientSend, StartedServiceRecordsItsStartTime) {
  seam.script.startSucceeds = true;
  auto client = makeClient();
  EXPECT_TRUE(client->Start());
  // Here the first GET fails, the start succeeds and registration follows directly, with no second
  // GET in between.
  EXPECT_EQ(seam.log, (Log{"choose launcher", "GET /applications", "start service", "POST /applications"}));
  EXPECT_TRUE(json::parse(seam.recordOf(*client))["QuarnServiceStartTimeMS"].is_number_integer());
}

TEST_F(QuarnClientSend, NamedEntryPostsOnlyItsValueAndKeepsTheRecord) {
  seam.script.running = true;
  auto client = makeClient();
  client->AddData("a", 1);
  client->AddData("b", 2);
  client->Send(L"a");
  // The body is the bare value 1, neither an object nor accompanied by the standard entries. Those
  // still go into the record, as the check on System.UserID shows.
  EXPECT_EQ(seam.messages, std::vector<std::string>{"1"});
  json const record = json::parse(seam.recordOf(*client));
  EXPECT_EQ(record["b"], 2);
  EXPECT_TRUE(record.contains("System.UserID"));
}

TEST_F(QuarnClientSend, NonUtf8KeyIsSentReplacedAndDoesNotBlockTheRecord) {
  seam.script.running = true;
  auto client = makeClient();
  // The single byte E9 is not valid UTF-8. The json library throws on such text when it serialises
  // strictly, so the client has to replace it: the body carries U+FFFD, whose UTF-8 bytes are EF
  // BF BD.
  client->AddData("caf\xE9", 1);
  client->Send(nullptr);
  ASSERT_EQ(seam.messages.size(), 1u);
  EXPECT_EQ(json::parse(seam.messages[0])["caf\xEF\xBF\xBD"], 1);
  EXPECT_EQ(seam.recordOf(*client), "{}");
}

TEST_F(QuarnClientSend, DebugDumpIsPrivateAndIndented) {
  auto client = makeClient();
  // Neither of the two folder levels exists yet, so the client has to create both before it can
  // write the dump.
  fs::path const dumps = folder.path() / "dumps" / "nested";
  client->SetEnableDebugMode(true);
  client->SetDebugDumpFolderPath(dumps.wstring().c_str());
  client->SetDebugServerUrl(L"https://debug.example");
  client->AddData("k", 1);
  client->Send(nullptr);
  auto const files = dumpsIn(dumps);
  ASSERT_EQ(files.size(), 1u);
  // The number in the name must end in three zeros and have at least one digit before them.
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex("analytics_[0-9]+000\\.json")));
  struct stat info {};
  ASSERT_EQ(stat(files[0].c_str(), &info), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string const text = Torvex::testing::readFile(files[0]);
  // A backward search that starts at position 0 can match only there, so this tests how the text
  // begins. The guid comes first because the json library sorts object keys by default, and the
  // four blanks are the indentation.
  EXPECT_EQ(text.rfind("{\n    \"ApplicationGuid\": \"guid-1\",\n", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(json::parse(text)["DebugServerURL"], "https://debug.example");
  // No service was running, yet the record is empty: writing the dump counts as delivery.
  EXPECT_EQ(seam.recordOf(*client), "{}");
}

TEST_F(QuarnClientSend, EnvironmentOverrideFixesDebugMode) {
  fs::path const forced = folder.path() / "forced";
  // The variable is set before the client is made. The two setter calls that follow try to switch
  // debug mode off and move the folder, and neither may have an effect.
  env.set("TORVEX_QUARN_DEBUG_LOG_OVERRIDE", forced.string());
  auto client = makeClient();
  client->SetEnableDebugMode(false);
  client->SetDebugDumpFolderPath((folder.path() / "elsewhere").wstring().c_str());
  client->AddData("k", 1);
  client->Send(nullptr);
  EXPECT_EQ(dumpsIn(forced).size(), 1u);
  EXPECT_FALSE(fs::exists(folder.path() / "elsewhere"));
}

TEST_F(QuarnClientSend, VersionSentCanBeReplacedButNotEmptied) {
  seam.script.running = true;
  auto client = makeClient();
  client->SetApplicationVersionToSendToServer(L"24.2.1");
  // An empty version is ignored. The body must show 24.2.1, the last non-empty value, and not fall
  // back to the 24.2 given at construction.
  client->SetApplicationVersionToSendToServer(L"");
  client->AddData("k", 1);
  client->Send(nullptr);
  EXPECT_EQ(json::parse(seam.messages.at(0))["ApplicationVersion"], "24.2.1");
}

TEST_F(QuarnClientSend, MessageIdsAreDistinctVersion4Uuids) {
  seam.script.running = true;
  auto client = makeClient();
  // The 4 opening the third group is the UUID version. One of 8, 9, a or b opens the fourth,
  // because the variant bits there are binary 10.
  std::regex const uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // Each successful Send empties the record, so the second round builds a new one and must draw a
  // new id with it.
  for (int i = 0; i < 2; ++i) {
    client->AddData("k", i);
    client->Send(nullptr);
  }
  ASSERT_EQ(seam.messages.size(), 2u);
  std::string const first = json::parse(seam.messages[0])["Quarn.MessageID"];
  std::string const second = json::parse(seam.messages[1])["Quarn.MessageID"];
  EXPECT_TRUE(std::regex_match(first, uuid4)) << first;
  EXPECT_TRUE(std::regex_match(second, uuid4)) << second;
  EXPECT_NE(first, second);
}

TEST_F(QuarnClientSend, StopUnregistersOnceAndDestructionStops) {
  seam.script.running = true;
  auto client = makeClient();
  ASSERT_TRUE(client->Start());
  client->Stop();
  client->Stop();
  // Destroying the client before the log is read lets the check cover the destructor as well. The
  // second Stop and the destructor must add nothing, since the first Stop has already
  // unregistered.
  client.reset();
  EXPECT_EQ(seam.log, (Log{"choose launcher", "GET /applications", "POST /applications", "GET /applications",
                           "DELETE /applications/registration-1"}));
}

class QuarnClientConsent : public ClientFixture {};

TEST_F(QuarnClientConsent, AnyRefusalKeepsEverythingInside) {
  // Each of the three consents is refused alone once, then all together, which shows that a single
  // refusal is enough.
  struct Case {
    bool user, global, region;
  } const cases[] = {{false, true, true}, {true, false, true}, {true, true, false}, {false, false, false}};
  for (auto const& c : cases) {
    setConsent(c.user, c.global, c.region);
    seam.log.clear();
    // The service would answer, so an empty log can only be due to the missing consent.
    seam.script.running = true;
    fs::path const dumps = folder.path() / "refused-dumps";
    auto client = makeClient();
    EXPECT_FALSE(seam.hasLauncher(*client));
    client->SetEnableDebugMode(true);
    client->SetDebugDumpFolderPath(dumps.wstring().c_str());
    client->AddData("k", 1);
    EXPECT_FALSE(client->Start());
    client->Send(nullptr);
    EXPECT_FALSE(client->IsServiceRunning());
    EXPECT_EQ(client->GetServiceCommand(), L"");
    // The client goes before the log is compared, so that a request made during destruction would
    // be caught too.
    client.reset();
    EXPECT_EQ(seam.log, Log{}) << c.user << c.global << c.region;
    EXPECT_FALSE(fs::exists(dumps));
  }
}

TEST_F(QuarnClientConsent, RecordKeepsItsEntriesWithoutHostData) {
  setConsent(false, true, true);
  auto client = makeClient();
  client->AddData("k", 1);
  client->Send(nullptr);
  // The exact text shows that AddData works without consent while Send adds no standard entries,
  // neither a message id nor anything about the host.
  EXPECT_EQ(seam.recordOf(*client), R"({"k":1})");
}

TEST_F(QuarnClientConsent, IsAskedAfreshAndChoosesTheLauncherOnce) {
  setConsent(false, true, true);
  seam.script.running = true;
  // Consent is missing at construction, so no launcher is chosen yet. The first Start that finds
  // consent makes up for it, and the second Start registers again but does not choose again.
  auto client = makeClient();
  EXPECT_FALSE(client->Start());
  EXPECT_EQ(seam.log, Log{});
  setConsent(true, true, true);
  EXPECT_TRUE(client->Start());
  EXPECT_TRUE(client->Start());
  EXPECT_EQ(seam.log, (Log{"choose launcher", "GET /applications", "POST /applications", "GET /applications",
                           "POST /applications"}));
  // Now a different one of the three consents is refused. A client that has already registered
  // must still not post.
  setConsent(true, false, true);
  client->AddData("k", 1);
  client->Send(nullptr);
  EXPECT_EQ(seam.messages.size(), 0u);
}

TEST_F(QuarnClientConsent, StopUnregistersEvenAfterConsentIsWithdrawn) {
  seam.script.running = true;
  auto client = makeClient();
  ASSERT_TRUE(client->Start());
  setConsent(false, true, true);
  // With the entries of construction and Start cleared, the log shows only what Stop does. It
  // still asks for the service and removes the registration made while consent was given.
  seam.log.clear();
  client->Stop();
  EXPECT_EQ(seam.log, (Log{"GET /applications", "DELETE /applications/registration-1"}));
}

TEST_F(QuarnClientConsent, PathsFollowTheConfiguration) {
  auto client = makeClient();
  EXPECT_EQ(client->GetTelemetryDir(), (folder.path() / "home" / ".torvex" / "v242" / "quarn-data").wstring());
  EXPECT_EQ(client->GetStandaloneServicePath(),
            (installDir() / "sharedfiles" / "QUARN" / "bin" / "linux64" / "quarn-standalone-service").wstring());
  Torvex::QuarnConfiguration const* configuration = client->GetConfiguration();
  // The path is normalised, so x/../missing-service becomes missing-service although nothing
  // exists there. The configuration pointer comes from client, and custom, declared later, is
  // destroyed first.
  QuarnClient custom(L"App", L"24.2", L"g", (folder.path() / "x" / ".." / "missing-service").wstring().c_str(),
                     configuration);
  EXPECT_EQ(custom.GetStandaloneServicePath(), (folder.path() / "missing-service").wstring());
}
