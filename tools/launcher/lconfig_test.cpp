/*
 * Checks the launcher's settings from single lines up to a real launch. The first tests parse
 * literal texts and look at the block, the error messages and the resolved environment values;
 * later ones load the sample configuration and compare it with the built-in defaults. The last
 * starts the launcher itself and reads what the started program received. SUITE_SOURCE_DIR and
 * SUITE_BINARY_DIR must be set for the tests that use files. Several tests change the process
 * environment, so they unset their variables before or after use.
 */
#include "tools/launcher/lconfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace {

TEST(LauncherConfig, DefaultsForTheSample) {
  SHAREDBLK b;
  lc_defaults(b, "/opt/q/sys");
  // The backslash is appended even to a path written with forward slashes.
  EXPECT_STREQ(b.sysdir, "/opt/q/sys\\");
  EXPECT_EQ(b.display, 0x2001);
  EXPECT_EQ(b.user_class, 0);
  // The title has no terminator, hence the explicit length here and below.
  EXPECT_EQ(std::string(b.title, 18), "QUILLON SAMPLE    ");
}

// Covers letter case in names, a CRLF line end, hexadecimal numbers, blank padding of the title
// and the split of one line into four printer numbers.
TEST(LauncherConfig, SettingsLandInTheirFields) {
  const char text[] =
      "# a comment\n"
      "\n"
      "SysDir = C:\\QUILLON\r\n"
      "user = MARIA\n"
      "user_class = 64\n"
      "display = 0x0800\n"
      "mono = 1\n"
      "mode = 29\n"
      "title = Payroll\n"
      "printer2 = 5 2 3 1\n"
      "batch_output = OUT.PRN\n"
      "batch_code = KV\n"
      "insert_mode = 1\n"
      "command = 5\n";
  SHAREDBLK b;
  lc_defaults(b, "x");
  std::string err;
  // The array's own NUL is left out; it would count as one more line and fail for lack of an '='.
  ASSERT_EQ(lc_parse(text, sizeof text - 1, b, err), 1) << err;
  EXPECT_STREQ(b.sysdir, "C:\\QUILLON\\");
  EXPECT_STREQ(b.user, "MARIA");
  EXPECT_EQ(b.user_class, 64);
  EXPECT_EQ(b.display, 0x0800);
  EXPECT_EQ(b.mono, 1);
  EXPECT_EQ(b.mode, 29);
  EXPECT_EQ(std::string(b.title, 18), "Payroll           ");
  EXPECT_EQ(b.prt[1].type, 5);
  EXPECT_EQ(b.prt[1].port, 2);
  EXPECT_EQ(b.prt[1].baud, 3);
  EXPECT_EQ(b.prt[1].landscape, 1);
  // 7 + 1 + 2 + 1 bytes. The length is given on both sides because the text contains NULs.
  EXPECT_EQ(std::string(b.batch_req, 11), std::string("OUT.PRN\0KV\0", 11));
  EXPECT_EQ(b.insert_mode, 1);
  EXPECT_EQ(b.command, 5);
}

TEST(LauncherConfig, BadLinesAreNamed) {
  struct Case {
    const char *text, *err;
  } cases[] = {
      {"user MARIA\n", "line 1: expected name = value"},
      {"\ncolour = 3\n", "line 2: unknown setting colour"},
      {"foreground = 16\n", "line 1: foreground needs a number from 0 to 15"},
      {"user_class = 12x\n", "line 1: user_class needs a number from -32768 to 32767"},
      {"user = ABCDEFGHIJKLMNOPQ\n", "line 1: user is longer than 16 characters"},
      {"sysdir = /a/very/long/system/directory/name/for/the/suite\n", "line 1: sysdir is longer than 39 characters"},
      {"printer1 = 8 0 0\n", "line 1: printer1: four numbers: type port baud-index landscape"},
  };
  for (const Case &c : cases) {
    // A fresh block for each case, since a failed parse can leave earlier settings behind.
    SHAREDBLK b;
    lc_defaults(b, "x");
    std::string err;
    EXPECT_EQ(lc_parse(c.text, std::strlen(c.text), b, err), -2) << c.text;
    EXPECT_EQ(err, c.err);
  }
}

}  // namespace

namespace {

TEST(LauncherConfig, TheSampleFileGivesTheDefaults) {
  std::string path = std::string(std::getenv("SUITE_SOURCE_DIR")) + "/tools/launcher/sample.cfg";
  SHAREDBLK with_file, defaults;
  lc_defaults(with_file, "/s");
  lc_defaults(defaults, "/s");
  std::string err;
  LCENV env;
  // env has to be passed: the sample also names settings for the environment, which are refused
  // without it. Its sysdir then goes to env too, so both blocks keep "/s\" from the defaults.
  ASSERT_EQ(lc_load(path.c_str(), with_file, err, &env), 1) << err;
  uint8_t a[SHAREDBLK_SIZE], b[SHAREDBLK_SIZE];
  sb_encode(with_file, a);
  sb_encode(defaults, b);
  // Comparing the encoded bytes reports a difference by its offset in the block.
  for (int i = 0; i < SHAREDBLK_SIZE; ++i) EXPECT_EQ(a[i], b[i]) << "offset " << i;
  EXPECT_EQ(lc_load("no-such.cfg", with_file, err), -2);
  EXPECT_EQ(err, "cannot open no-such.cfg");
}

}  // namespace

namespace {

TEST(LauncherConfig, PortsAndTheSpoolerGoToTheEnvironment) {
  const char text[] =
      "lpt1 = /dev/usb/lp0\n"
      "com1 = /dev/ttyS0\n"
      "lpt2 =\n"
      "spooler_program = ../bin/qprint\n"
      "spool_folder = out spool\n"
      "host_print = lpr\n";
  SHAREDBLK b;
  lc_defaults(b, "x");
  LCENV env;
  lc_env_defaults(env, "/opt/q/qprint");
  std::string err;
  ASSERT_EQ(lc_parse(text, sizeof text - 1, b, err, &env), 1) << err;
  // In the order of the LC_ enum. PRINT keeps its ".." because resolving only joins the strings,
  // and the blank in "out spool" survives.
  const char *want[LC_ENV_COUNT] = {"/dev/usb/lp0", "", "/dev/ttyS0", "", "/run/s/../bin/qprint", "/run/s/out spool", "lpr", ""};
  for (int i = 0; i < LC_ENV_COUNT; ++i) EXPECT_EQ(lc_env_resolved(env, i, "/run/s"), want[i]) << lc_env_setting[i];
  EXPECT_FALSE(env.given[LC_COM2]);
  // "lpt2 =" is empty but named, unlike com2, which the text does not mention. The export below
  // depends on this difference.
  EXPECT_TRUE(env.given[LC_LPT2]);
  // Without somewhere to put them the settings are unknown.
  EXPECT_EQ(lc_parse(text, sizeof text - 1, b, err), -2);
  EXPECT_EQ(err, "line 1: unknown setting lpt1");

  // A setting of the file replaces the environment's value; a default only
  // fills an unset variable.
  setenv("LPT1", "/keep/me", 1);
  // Set beforehand to values the file must replace, LPT2 even by an empty text.
  setenv("COM1", "/replace/me", 1);
  setenv("LPT2", "/emptied", 1);
  // Left unset so that the default for the spool folder has something to fill.
  unsetenv("SPOOL");
  LCENV defaults;
  lc_env_defaults(defaults, "/opt/q/qprint");
  // Exporting the defaults first shows that they leave LPT1 alone; the second export, with the
  // file's values, then overwrites it.
  ASSERT_EQ(lc_env_export(defaults, "/run/s", err), 1);
  EXPECT_STREQ(std::getenv("LPT1"), "/keep/me");
  EXPECT_STREQ(std::getenv("SPOOL"), "/run/s/spool");
  ASSERT_EQ(lc_env_export(env, "/run/s", err), 1);
  EXPECT_STREQ(std::getenv("LPT1"), "/dev/usb/lp0");
  EXPECT_STREQ(std::getenv("COM1"), "/dev/ttyS0");
  // Set to an empty text, not removed: getenv would return null for a removed variable.
  EXPECT_STREQ(std::getenv("LPT2"), "");
  EXPECT_STREQ(std::getenv("LP"), "lpr") << "a bare program name stays for the PATH search";
  // The environment belongs to the whole test process, so leftovers would reach later tests.
  for (const char *v : {"LPT1", "LPT2", "COM1", "SPOOL", "PRINT", "LP"}) unsetenv(v);
}

// The fixed clock of a whole run goes to the programs as it is written, and
// only when the file names it.
TEST(LauncherConfig, AFixedClockGoesToTheEnvironment) {
  SHAREDBLK b;
  lc_defaults(b, "x");
  LCENV env;
  lc_env_defaults(env, "/opt/q/qprint");
  std::string err;
  unsetenv(PT_CLOCK_VARIABLE);
  // The clock is empty and not given at this point, so the export skips it.
  ASSERT_EQ(lc_env_export(env, "/run/s", err), 1);
  EXPECT_EQ(std::getenv(PT_CLOCK_VARIABLE), nullptr) << "off unless set";
  const char text[] = "clock = 1987-03-05 10:00:00\n";
  ASSERT_EQ(lc_parse(text, sizeof text - 1, b, err, &env), 1) << err;
  EXPECT_EQ(lc_env_resolved(env, LC_CLOCK, "/run/s"), "1987-03-05 10:00:00");
  ASSERT_EQ(lc_env_export(env, "/run/s", err), 1);
  EXPECT_STREQ(std::getenv(PT_CLOCK_VARIABLE), "1987-03-05 10:00:00");
  unsetenv(PT_CLOCK_VARIABLE);
  // A day that does not exist, free text, hour 24, and a valid time with something after it.
  for (const char *bad : {"clock = 1987-02-30 10:00:00\n", "clock = 5 March 1987\n", "clock = 1987-03-05 24:00:00\n",
                          "clock = 1987-03-05 10:00:00 x\n"}) {
    EXPECT_EQ(lc_parse(bad, std::strlen(bad), b, err, &env), -2) << bad;
    EXPECT_EQ(err, "line 1: clock needs a date and time YYYY-MM-DD hh:mm:ss") << bad;
  }
}

TEST(LauncherConfig, TheSampleNamesItsPrinterFileSpoolerAndFolder) {
  std::string path = std::string(std::getenv("SUITE_SOURCE_DIR")) + "/tools/launcher/sample.cfg";
  std::string sample = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sample";
  std::string spooler = std::string(std::getenv("SUITE_BINARY_DIR")) + "/tools/qprint/qprint";
  SHAREDBLK b;
  lc_defaults(b, "/s");
  LCENV env, defaults;
  // "unused" would show up in the comparison if the sample file did not name the spooler itself.
  lc_env_defaults(env, "unused");
  lc_env_defaults(defaults, spooler.c_str());
  std::string err;
  ASSERT_EQ(lc_load(path.c_str(), b, err, &env), 1) << err;
  for (int i = 0; i < LC_ENV_COUNT; ++i) {
    std::string got = lc_env_resolved(env, i, sample), want = lc_env_resolved(defaults, i, sample);
    std::error_code ec;
    // Folds the ".." in the spooler path so that it equals the build's own path, and accepts files
    // that do not exist yet, such as lpt1.out. For an empty value the result is empty and the raw
    // text is compared.
    fs::path canon = fs::weakly_canonical(got, ec);
    EXPECT_EQ(canon.empty() ? got : canon.string(), want) << lc_env_setting[i];
  }
  // Checked again without folding: the plain name is joined directly to the run directory.
  EXPECT_EQ(lc_env_resolved(env, LC_LPT1, sample), sample + "/lpt1.out");
}

}  // namespace

namespace {

// The launcher with the sample configuration hands the programs their
// printer port and spooler in the environment, from the sample directory.
TEST(LauncherConfig, TheProgramsGetThePortsAndTheSpooler) {
  std::string bin = std::getenv("SUITE_BINARY_DIR"), src = std::getenv("SUITE_SOURCE_DIR");
  // The process id keeps runs at the same time from sharing a record file.
  fs::path rec = fs::temp_directory_path() / ("launchenv-" + std::to_string(psys_pid()));
  setenv("ARGREC_FILE", rec.c_str(), 1);
  setenv("ARGREC_VARS", "LPT1 LPT2 COM1 PRINT SPOOL LP", 1);
  // An inherited value would win over a default and change the record.
  for (const char *v : {"LPT1", "LPT2", "COM1", "PRINT", "SPOOL", "LP"}) unsetenv(v);
  std::string qlaunch = bin + "/tools/launcher/qlaunch", cfg = src + "/tools/launcher/sample.cfg",
              sample = bin + "/sample", argrec = bin + "/platform/argrec";
  const char *argv[] = {qlaunch.c_str(), "-c", cfg.c_str(), "-d", sample.c_str(), argrec.c_str(), nullptr};
  std::string out;
  // The launcher must end with 0; its captured output is shown when it does not.
  ASSERT_EQ(pp_run_capture(qlaunch.c_str(), argv, out), 0) << out;
  std::ifstream f(rec.string() + ".env");
  std::stringstream got;
  got << f.rdbuf();
  // "LPT2=" is a variable exported empty, "LP=(unset)" one that was not exported. PRINT arrives
  // with its ".." still in place.
  EXPECT_EQ(got.str(), "LPT1=" + sample + "/lpt1.out\nLPT2=\nCOM1=\nPRINT=" + sample + "/../tools/qprint/qprint\nSPOOL=" +
                           sample + "/spool\nLP=(unset)\n");
  EXPECT_TRUE(fs::exists(sample + "/../tools/qprint/qprint")) << "the sample's spooler is the build's";
  unsetenv("ARGREC_FILE");
  unsetenv("ARGREC_VARS");
  fs::remove(rec);
  fs::remove(rec.string() + ".env");
}

}  // namespace
