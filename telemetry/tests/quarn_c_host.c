/* A C host that loads the built library with dlopen and runs the calling order of a host
 * program, then the C# entries with UTF-16 arrays. Everything lives in a fixture folder below
 * the working directory. Usage: quarn_c_host path/to/libQuarnWrapper.so */
#define _GNU_SOURCE
#include "telemetry/QuarnWrapper.h"

#include <dirent.h>
#include <dlfcn.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int failures = 0;
#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

static void* library;
#define ENTRY(name) ((__typeof__(&name))entry(#name))
static void* entry(const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    fprintf(stderr, "missing entry %s\n", name);
    exit(2);
  }
  return symbol;
}

static char root[4096];

static void pathOf(char* out, const char* relative) {
  if (snprintf(out, 4096, "%s/%s", root, relative) >= 4096) exit(2);
}

static void makeFolders(const char* relative) {
  char path[4096];
  pathOf(path, relative);
  for (char* p = path + strlen(root) + 1; *p; ++p) {
    if (*p == '/') {
      *p = '\0';
      mkdir(path, 0755);
      *p = '/';
    }
  }
  mkdir(path, 0755);
}

static void writeFile(const char* relative, const char* content) {
  char path[4096];
  pathOf(path, relative);
  FILE* f = fopen(path, "w");
  if (!f) {
    fprintf(stderr, "cannot write %s\n", path);
    exit(2);
  }
  fputs(content, f);
  fclose(f);
}

/* The content of the one dump in a folder, or NULL; its mode goes to *mode. */
static char* readDump(const char* relative, unsigned* mode) {
  char folder[4096], path[8192];
  pathOf(folder, relative);
  DIR* dir = opendir(folder);
  if (!dir) return NULL;
  char* content = NULL;
  for (struct dirent* e; (e = readdir(dir));) {
    if (strncmp(e->d_name, "analytics_", 10) != 0) continue;
    if (snprintf(path, sizeof path, "%s/%s", folder, e->d_name) >= (int)sizeof path) continue;
    struct stat info;
    stat(path, &info);
    *mode = info.st_mode & 0777;
    FILE* f = fopen(path, "r");
    content = calloc(1, (size_t)info.st_size + 1);
    fread(content, 1, (size_t)info.st_size, f);
    fclose(f);
  }
  closedir(dir);
  return content;
}

/* An ASCII path of the fixture as UTF-16 units, with one unit appended before the suffix. */
static char16_t* utf16Path(const char* relative, char16_t extra, const char* suffix) {
  char path[4096];
  pathOf(path, relative);
  size_t n = strlen(path), m = strlen(suffix);
  char16_t* units = calloc(n + m + 2, sizeof(char16_t));
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) units[k++] = (unsigned char)path[i];
  if (extra) units[k++] = extra;
  for (size_t i = 0; i < m; ++i) units[k++] = (unsigned char)suffix[i];
  return units;
}

static int sameUnits(const char16_t* a, const char16_t* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

/* Handles of the C# family are never released; keeping them here keeps them reachable. */
static void* csharpConfiguration;
static void* csharpClient;

static void runCallingOrder(void) {
  CHECK(ENTRY(CreateQuarnConfigurationDefault)("24.2") == 0);
  CHECK(ENTRY(QuarnConfiguration_IsAllowedByGlobalConfiguration)() == 1);
  CHECK(ENTRY(QuarnConfiguration_IsAllowedInRegion)() == 1);
  CHECK(ENTRY(QuarnConfiguration_HasUserConfiguration)() == 0);
  CHECK(ENTRY(QuarnConfiguration_ShouldShowDialogBoxAtStartup)() == 1);
  CHECK(ENTRY(QuarnConfiguration_ShouldShowHelpMenuItem)() == 1);
  CHECK(ENTRY(QuarnConfiguration_IsRunningWithinTestbench)() == 0);
  CHECK(ENTRY(QuarnConfiguration_IsEnabledByUser)() == 0);
  ENTRY(QuarnConfiguration_SaveUserSetting)(1);
  CHECK(ENTRY(QuarnConfiguration_IsEnabledByUser)() == 1);
  CHECK(ENTRY(QuarnConfiguration_ShouldShowDialogBoxAtStartup)() == 0);
  char* url = ENTRY(QuarnConfiguration_GetAnalyticsServerUrl)();
  CHECK(url && strcmp(url, "https://analytics.example") == 0);
  free(url);
  wchar_t* region = ENTRY(QuarnConfiguration_GetRegionConfigFileW)();
  CHECK(region && wcsstr(region, L"/inst/v242/sharedfiles/etc/QuarnRC.xml") != NULL);
  free(region);

  CHECK(ENTRY(CreateQuarnClient)("Host App", "24.2", "guid-c") == 0);
  CHECK(ENTRY(QuarnClient_Start)() == false); /* no service in the fixture */
  CHECK(ENTRY(QuarnClient_AddData_Int)("runs", 3) == 1);
  CHECK(ENTRY(QuarnClient_AddData_Bool)("flag", 5) == 1);
  CHECK(ENTRY(QuarnClient_AddData_String)("name", "caf\xC3\xA9") == 1);
  CHECK(ENTRY(QuarnClient_AddData_Double)("ratio", 0.5) == 1);
  ENTRY(QuarnClient_AddData_IntW)(L"wide", 9);
  CHECK(ENTRY(QuarnClient_AddDataJson_String)("obj", "{\"a\":1}") == 1);
  CHECK(ENTRY(QuarnClient_AddDataList_String)("list", "[1,2]") == 1);
  CHECK(ENTRY(QuarnClient_AddDataList_String)("list", "1,2") == 0);
  CHECK(ENTRY(QuarnClient_AddJson_String)("{\"merged\":true}") == 1);
  CHECK(ENTRY(QuarnClient_AddData_Int)("", 1) == 0);
  ENTRY(QuarnClient_AddSslCertificate)();
  char* telemetryDir = ENTRY(QuarnClient_GetTelemetryDir)();
  CHECK(telemetryDir && strstr(telemetryDir, "/home/.torvex/v242/quarn-data") != NULL);
  free(telemetryDir);
  char dumps[4096];
  pathOf(dumps, "dumps-c");
  ENTRY(QuarnClient_SetDebugDumpFolderPath)(dumps);
  ENTRY(QuarnClient_SetEnableDebugMode)(1);
  ENTRY(QuarnClient_SendAll)();
  unsigned mode = 0;
  char* dump = readDump("dumps-c", &mode);
  CHECK(dump != NULL);
  if (dump) {
    CHECK(mode == 0600);
    CHECK(strstr(dump, "\"flag\": 5,") != NULL); /* the C flag is an integer */
    CHECK(strstr(dump, "\"runs\": 3") != NULL);
    CHECK(strstr(dump, "\"name\": \"caf\xC3\xA9\"") != NULL);
    CHECK(strstr(dump, "\"list\": [\n        1,\n        2\n    ]") != NULL);
    CHECK(strstr(dump, "\"ApplicationName\": \"Host App\"") != NULL);
    free(dump);
  }
  ENTRY(QuarnClient_Stop)();
  CHECK(ENTRY(ReleaseQUARN)() == 0);
  CHECK(ENTRY(ReleaseQUARN)() == 0);

  /* Without the globals every entry answers no. */
  CHECK(ENTRY(QuarnClient_AddData_Int)("k", 1) == 0);
  CHECK(ENTRY(QuarnClient_Start)() == false);
  CHECK(ENTRY(QuarnClient_GetServiceCommand)() == NULL);
  CHECK(ENTRY(QuarnConfiguration_IsEnabledByUser)() == 0);
  CHECK(ENTRY(QuarnConfiguration_GetAnalyticsServerUrlW)() == NULL);
  CHECK(ENTRY(CreateQuarnClientWithCustomServicePath)("a", "1", "g", "/x") == 2);
  CHECK(ENTRY(CreateQuarnClient)(NULL, "1", "g") == 1);
  CHECK(ENTRY(CreateQuarnConfiguration)("a", NULL, "c") == 1);
  CHECK(ENTRY(QuarnHelper_GetGeoID)() == -1);
  char* country = ENTRY(QuarnHelper_GetIso3CountryCode)();
  CHECK(country && strcmp(country, "Unknown(Linux)") == 0);
  free(country);
}

static void runCSharpEntries(void) {
  writeFile("QuarnRC-\xE8\x80\x80.xml", /* U+8000 in the name */
            "<analytics><server>https://\xF0\x9F\x98\x80.example</server><blocked/></analytics>");
  char16_t* global = utf16Path("inst/v242/sharedfiles/globalsettings/TORVEXUsageProgram.txt", 0, "");
  char16_t* region = utf16Path("QuarnRC-", 0x8000, ".xml");
  char16_t* user = utf16Path("home/.torvex/v242/QuarnUserConfig.txt", 0, "");
  csharpConfiguration = ENTRY(CSharp_QuarnConfiguration_CreateQuarnConfiguration)(global, region, user);
  CHECK(csharpConfiguration != NULL);
  CHECK(ENTRY(CSharp_QuarnConfiguration_IsAllowedInRegion)(csharpConfiguration));
  CHECK(ENTRY(CSharp_QuarnConfiguration_IsEnabledByUser)(csharpConfiguration));
  char16_t* url = ENTRY(CSharp_QuarnConfiguration_GetAnalyticsServerUrl)(csharpConfiguration);
  static const char16_t expected[] = {'h', 't', 't', 'p', 's', ':', '/', '/', 0xF600,
                                      '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0};
  CHECK(url && sameUnits(url, expected)); /* U+1F600 comes back as its low 16 bits */
  ENTRY(CSharp_QuarnHelper_DeleteString)(url);
  free(global);
  free(region);
  free(user);

  csharpClient = ENTRY(CSharp_QuarnClient_CreateQuarnClient)(u"Host App", u"24.2", u"guid-cs", u"/not/used", 1);
  CHECK(csharpClient != NULL);
  CHECK(ENTRY(CSharp_QuarnClient_AddData_Int)(csharpClient, u"caf\u00E9", 7));
  CHECK(ENTRY(CSharp_QuarnClient_AddData_Bool)(csharpClient, u"b", 1));
  char16_t* dumps = utf16Path("dumps-cs", 0, "");
  ENTRY(CSharp_QuarnClient_SetDebugDumpFolderPath)(csharpClient, dumps);
  free(dumps);
  ENTRY(CSharp_QuarnClient_SetEnableDebugMode)(csharpClient, 1);
  ENTRY(CSharp_QuarnClient_SendAll)(csharpClient);
  unsigned mode = 0;
  char* dump = readDump("dumps-cs", &mode);
  CHECK(dump != NULL);
  if (dump) {
    CHECK(strstr(dump, "\"b\": true") != NULL); /* the C# flag is a JSON boolean */
    /* U+00E9 reached the record as the single byte 0xE9, sent as U+FFFD. */
    CHECK(strstr(dump, "\"caf\xEF\xBF\xBD\": 7") != NULL);
    free(dump);
  }
  ENTRY(CSharp_QuarnClient_Stop)(csharpClient);

  ENTRY(CSharp_QuarnHelper_DeleteString)(NULL);
  CHECK(!ENTRY(CSharp_QuarnClient_Start)(NULL));
  CHECK(!ENTRY(CSharp_QuarnClient_AddData_Int)(NULL, u"k", 1));
  CHECK(ENTRY(CSharp_QuarnConfiguration_GetAnalyticsServerUrl)(NULL) == NULL);
  CHECK(ENTRY(CSharp_QuarnClient_CreateQuarnClient)(NULL, u"1", u"g", u"", 0) == NULL);
  CHECK(ENTRY(CSharp_QuarnHelper_GetGeoID)() == -1);
  char16_t* country = ENTRY(CSharp_QuarnHelper_GetIso3CountryCode)();
  CHECK(country && sameUnits(country, u"Unknown(Linux)"));
  ENTRY(CSharp_QuarnHelper_DeleteString)(country);
}

static int removeEntry(const char* path, const struct stat* info, int kind, struct FTW* walk) {
  (void)info;
  (void)kind;
  (void)walk;
  return remove(path);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s libQuarnWrapper.so\n", argv[0]);
    return 2;
  }
  char pattern[] = "quarn-c-host-XXXXXX";
  if (!mkdtemp(pattern) || !realpath(pattern, root)) return 2;
  makeFolders("inst/v242/sharedfiles/QUARN");
  makeFolders("inst/v242/sharedfiles/globalsettings");
  makeFolders("inst/v242/sharedfiles/etc");
  makeFolders("home");
  makeFolders("tmp");
  writeFile("inst/v242/sharedfiles/globalsettings/TORVEXUsageProgram.txt", "TORVEXUsageProgram=on\n");
  writeFile("inst/v242/sharedfiles/etc/QuarnRC.xml",
            "<analytics><server>https://analytics.example</server><blocked/></analytics>");
  char path[4096];
  pathOf(path, "home");
  setenv("HOME", path, 1);
  pathOf(path, "tmp");
  setenv("TMPDIR", path, 1);
  pathOf(path, "inst/v242/bin/host-app");
  setenv("TORVEX_QUARN_TEST_EXE_PATH", path, 1);
  setenv("TZ", "UTC0", 1);
  unsetenv("GORM_ROOT242");
  unsetenv("TORVEX_QUARN_DEBUG_LOG_OVERRIDE");
  unsetenv("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP");

  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  runCallingOrder();
  runCSharpEntries();
  nftw(root, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (failures == 0) printf("calling order and C# entries: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
