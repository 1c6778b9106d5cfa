// The result file's text against the agreed keys, and its writing: whole or not at all, also when
// the writer is killed in the middle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "run/atomic_file.h"
#include "run/command_line.h"
#include "run/result_file.h"
#include "run/run_record.h"
#include "kelvane_version.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The clock the records read, moved by hand. The tests share it and most do not reset it, because
// a record works with differences between readings.
int64_t fakeNow = 0;
int64_t FakeCounter() { return fakeNow; }

// Comparing whole sets makes a missing key and an extra one both fail, without regard to their
// order in the file.
std::set<std::string> Keys(const json &object) {
  std::set<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
  return keys;
}

// A filled-in result that the tests then alter one aspect at a time. It keeps the pointer to the
// record, so the record must outlive the call to ResultJson; nullptr stands for a run that never
// started.
RunResult SomeRun(const RunRecord *record) {
  // Value-initialised, so what is not set below, such as the validation, the load and the OpenGL
  // strings, starts out empty.
  RunResult r{};
  r.build = "win64";
  r.date = 1797621005;  // 2026-12-18T19:10:05Z
  // A null error is what makes the status "ok"; any message turns the file into that of a failed
  // set-up.
  r.error = nullptr;
  r.choices = {1, 1, 2, 1};
  r.seconds = 3;
  r.threads = 4;
  r.score = 2469.8;
  r.scoreText = "2469.8K lines/sec";
  r.steps = 7;
  r.elapsedSeconds = 3.004;
  r.record = record;
  r.machine.cpuVendor = "GenuineIntel";
  r.machine.cpuBrand = "Some Processor @ 3.0GHz";
  // 0x0DF has bits 0 to 4, 6 and 7 set. Bit 5, 3DNow!, is clear, so seven names are expected and
  // "3dnow" is not among them.
  r.machine.cpuFeatureBits = 0x0DF;
  r.machine.logicalProcessors = 15;
  r.machine.windows = "6.1.7601";
  r.machine.underWine = true;
  r.machine.wine = "8.0";
  r.machine.hasDirect3D = true;
  r.machine.d3dName = "Wine D3D7 T&L HAL";
  r.machine.d3dDescription = "Wine D3D7 T&L HAL\xff";  // a byte that is not UTF-8
  r.machine.clientWidth = 350;
  r.machine.clientHeight = 327;
  // The flag says whether the variable is set. A set one is written with its text and an unset one
  // as null, so that unset and empty stay apart.
  r.environment[0] = {"MALLOC_TRIM_THRESHOLD_", true, "268435456"};
  r.environment[1] = {"MALLOC_MMAP_THRESHOLD_", false, ""};
  return r;
}

// Plays seven steps on the fake clock with figures chosen so that each statistic can be worked out
// by hand, then checks the text as parsed JSON.
TEST(ResultFileTest, ADoneRunHoldsTheAgreedKeysAndValues) {
  RunRecord record(3, FakeCounter, 1000);  // a counter in milliseconds
  record.Start();
  // The sum is 28 ms over 7 steps, a mean of 4. The fourth of the sorted values is 4, the median,
  // and the 99th percentile falls on the longest, 10.
  const int stepMs[] = {2, 2, 2, 4, 4, 4, 10};
  // Two steps end in the first second, two in the second and two in the third. The last ends at
  // 3.004, past the run's 3 seconds, and is counted in the third, giving {2, 2, 3}.
  const double ends[] = {0.2, 0.5, 1.1, 1.5, 2.2, 2.9, 3.004};
  for (int i = 0; i < 7; ++i) {
    record.StepBegins();
    // All but the last millisecond of a step goes to the simulation and that one to presenting:
    // (28 - 7) / 7 = 3 ms and 7 / 7 = 1 ms on average.
    fakeNow += stepMs[i] - 1;
    LapPhase(record.Phases(), PhaseSimulation);
    fakeNow += 1;
    LapPhase(record.Phases(), PhasePresent);
    record.StepEnds(ends[i]);
  }
  const json file = json::parse(ResultJson(SomeRun(&record)));

  // A run that succeeded has no "error" key at all, rather than an empty or null one.
  EXPECT_EQ((std::set<std::string>{"program", "date", "status", "choices", "score", "scoreText",
                                   "steps", "elapsedSeconds", "stepsPerSecond", "stepTimeMs",
                                   "phasesMs", "validation", "machineLoad", "machine",
                                   "environment"}),
            Keys(file));
  const json &program = file["program"];
  EXPECT_EQ((std::set<std::string>{"name", "version", "build", "commit", "dirty"}), Keys(program));
  EXPECT_EQ("GLKelvane", program["name"]);
  EXPECT_EQ(KELVANE_VERSION, program["version"]);
  EXPECT_EQ("win64", program["build"]);
  // The commit is the checkout's (the release test compares it with git's); outside one, none.
  if (program["commit"].is_null()) {
    EXPECT_TRUE(program["dirty"].is_null());
  } else {
    const std::string commit = program["commit"].get<std::string>();
    // A full commit id: 40 hexadecimal digits in lower case, neither shortened nor with a mark
    // appended for local changes, which "dirty" reports on its own.
    EXPECT_TRUE(commit.size() == 40 && commit.find_first_not_of("0123456789abcdef") == commit.npos)
        << program["commit"];
    EXPECT_TRUE(program["dirty"].is_boolean()) << program["dirty"];
  }
  EXPECT_EQ("2026-12-18T19:10:05Z", file["date"]);
  EXPECT_EQ("ok", file["status"]);
  // The kinds 2 and 1 from SomeRun appear as the names the switches use, so a reader needs no
  // table of numbers.
  EXPECT_EQ(json({{"physics", "sse"}, {"graphics", "direct3d"}, {"seconds", 3}, {"threads", 4}}),
            file["choices"]);
  EXPECT_EQ(2469.8, file["score"].get<double>());
  EXPECT_EQ("2469.8K lines/sec", file["scoreText"]);
  EXPECT_EQ(7, file["steps"]);
  EXPECT_EQ(3.004, file["elapsedSeconds"].get<double>());
  EXPECT_EQ(json({2, 2, 3}), file["stepsPerSecond"]);
  EXPECT_DOUBLE_EQ(4.0, file["stepTimeMs"]["mean"].get<double>());
  EXPECT_DOUBLE_EQ(4.0, file["stepTimeMs"]["median"].get<double>());
  EXPECT_DOUBLE_EQ(10.0, file["stepTimeMs"]["p99"].get<double>());
  EXPECT_EQ((std::set<std::string>{"simulation", "shading", "drawing", "present", "status"}),
            Keys(file["phasesMs"]));
  EXPECT_DOUBLE_EQ(3.0, file["phasesMs"]["simulation"].get<double>());
  EXPECT_DOUBLE_EQ(1.0, file["phasesMs"]["present"].get<double>());
  // A phase that was never lapped is still listed, with zero time, so the set of phases does not
  // vary from run to run.
  EXPECT_EQ(0.0, file["phasesMs"]["shading"].get<double>());

  const json &machine = file["machine"];
  EXPECT_EQ((std::set<std::string>{"cpuVendor", "cpuBrand", "cpuFeatures", "cpuFeatureBits",
                                   "logicalProcessors", "windows", "wine", "opengl", "direct3d",
                                   "clientSize"}),
            Keys(machine));
  EXPECT_EQ(json({"cpuid", "tsc", "fpu", "cmov", "mmx", "sse", "mmxext"}), machine["cpuFeatures"]);
  EXPECT_EQ(0x0DF, machine["cpuFeatureBits"]);
  EXPECT_EQ("8.0", machine["wine"]);
  // SomeRun leaves hasOpenGl false. The key stays, with null in place of the object.
  EXPECT_TRUE(machine["opengl"].is_null());
  EXPECT_EQ("Wine D3D7 T&L HAL", machine["direct3d"]["name"]);
  // The stray byte 0xFF has become U+FFFD, whose UTF-8 form is EF BF BD. JSON text has to be valid
  // UTF-8, and a driver's description need not be.
  EXPECT_EQ("Wine D3D7 T&L HAL\xEF\xBF\xBD", machine["direct3d"]["description"]);
  EXPECT_EQ(json({350, 327}), machine["clientSize"]);
  EXPECT_EQ(json({{"MALLOC_TRIM_THRESHOLD_", "268435456"}, {"MALLOC_MMAP_THRESHOLD_", nullptr}}),
            file["environment"]);
}

// Each feature bit of the probe under its one name, and nothing for a bit the probe never sets.
TEST(ResultFileTest, EachFeatureBitHasItsOneName) {
  // Listed from the lowest bit to the highest. The comparison with all the names below relies on
  // that order, so a new bit goes in its place by value.
  const std::pair<uint32_t, const char *> names[] = {
      {0x001, "cpuid"}, {0x002, "tsc"},      {0x004, "fpu"},      {0x008, "cmov"},
      {0x010, "mmx"},   {0x020, "3dnow"},    {0x040, "sse"},      {0x080, "mmxext"},
      {0x100, "3dnowext"}, {0x200, "avx2"},  {0x400, "fma"},      {0x800, "osymmstate"},
  };
  std::vector<std::string> all;
  uint32_t allBits = 0;
  for (const auto &[bit, name] : names) {
    // One bit alone must give exactly one name, which also catches a name tied to two bits.
    EXPECT_EQ(std::vector<std::string>{name}, CpuFeatureNames(bit)) << "bit 0x" << std::hex << bit;
    all.push_back(name);
    allBits |= bit;
  }
  // 0xFFFFF000 covers the 20 bits above 0x800. Adding them must change nothing.
  EXPECT_EQ(all, CpuFeatureNames(allBits | 0xFFFFF000u));
  EXPECT_TRUE(CpuFeatureNames(0xFFFFF000u).empty());
}

TEST(ResultFileTest, TheRunsLengthIsWrittenInWholeMilliseconds) {
  RunRecord record(3, FakeCounter, 1000);
  record.Start();
  record.StepBegins();
  record.StepEnds(1.0);
  // The run driver's length: the clock's milliseconds × 0.001, which for most counts is a
  // double a little off the decimal.
  const struct {
    int32_t ticks;
    // The exact text expected. A whole number of seconds keeps its decimal point, as in "3600.0".
    const char *written;
  } cases[] = {{30022, "30.022"}, {5004, "5.004"}, {100001, "100.001"}, {12345, "12.345"},
               {3600000, "3600.0"}, {1, "0.001"}};
  for (const auto &c : cases) {
    RunResult r = SomeRun(&record);
    r.elapsedSeconds = double(c.ticks) * 0.001;
    const std::string text = ResultJson(r);
    // Looks at the raw text, because parsing would hide surplus digits. The comma and line break
    // belong to the search: without them "5.004" would also be found at the start of a longer
    // number.
    EXPECT_NE(std::string::npos,
              text.find("\"elapsedSeconds\": " + std::string(c.written) + ",\n"))
        << c.ticks << " ms:\n" << text;
    // Dividing by 1000.0 gives the double nearest to the decimal, which is also what parsing the
    // decimal gives, so exact equality is right here.
    EXPECT_EQ(double(c.ticks) / 1000.0, json::parse(text)["elapsedSeconds"].get<double>());
  }
}

// SomeRun still fills in a score, steps and an elapsed time. Once there is an error they must not
// reach the file, where they could pass for a measurement.
TEST(ResultFileTest, AFailedSetUpHoldsItsMessageAndNoScore) {
  RunResult r = SomeRun(nullptr);
  r.error = "OpenGLの初期化に失敗しました";
  r.choices = {1, 1, 0, 0};
  // The version text "8.0" stays in the structure. The flag decides whether it is written, as
  // hasDirect3D does for the names of the Direct3D device.
  r.machine.underWine = false;
  r.machine.hasDirect3D = false;
  const json file = json::parse(ResultJson(r));
  EXPECT_EQ((std::set<std::string>{"program", "date", "status", "error", "choices", "machine",
                                   "environment"}),
            Keys(file));
  EXPECT_EQ("error", file["status"]);
  EXPECT_EQ("OpenGLの初期化に失敗しました", file["error"]);
  EXPECT_EQ("opengl", file["choices"]["graphics"]);
  EXPECT_TRUE(file["machine"]["wine"].is_null());
  EXPECT_TRUE(file["machine"]["direct3d"].is_null());
}

// The check of the computation as it came out, and the machine's load, or null where unread.
TEST(ResultFileTest, ADoneRunSaysWhetherItsComputationWasRightAndHowBusyTheMachineWas) {
  RunRecord record(3, FakeCounter, 1000);
  record.Start();
  RunValidation v;
  v.verdict = Verdict::Invalid;
  v.seconds = 1.5;
  // The strings after the verdict are what was compared, the detail, the expected value and the
  // one got. An empty one is left out of the file, so this check has no "detail" there.
  ValidationCheck known{"knownAnswer", Verdict::Valid, "the state after step 16", "", "00ab", "00ab"};
  known.steps = 16;
  ValidationCheck replay{"replay", Verdict::Invalid, "the state after all 7 steps", "1 differs",
                         "", ""};
  replay.steps = 7;
  replay.differing = 1;
  replay.largestDifference = 0.25;
  ValidationCheck none{"portableStep", Verdict::NotChecked, "the positions", "why not", "", ""};
  v.checks = {known, replay, none};
  RunResult r = SomeRun(&record);
  // The result holds a pointer, so v has to live until the text has been made.
  r.validation = &v;
  r.load.known = true;
  r.load.seconds = 3.0;
  r.load.processors = 15;
  r.load.ownProcessors = 1.0;
  r.load.otherProcessors = 3.0;
  r.load.otherShare = 0.2;
  r.load.busy = true;
  json file = json::parse(ResultJson(r));
  EXPECT_EQ("invalid", file["validation"]["result"]);
  EXPECT_EQ(1.5, file["validation"]["seconds"].get<double>());
  // The entries keep the order of v.checks and carry just what applies: the replay has the figures
  // of the difference but no expected or got, and the check that was not made has no step count,
  // only the reason in its detail.
  EXPECT_EQ(json::parse(R"([
    {"check": "knownAnswer", "result": "valid", "compared": "the state after step 16",
     "steps": 16, "expected": "00ab", "got": "00ab"},
    {"check": "replay", "result": "invalid", "compared": "the state after all 7 steps",
     "detail": "1 differs", "steps": 7, "differing": 1, "largestDifference": 0.25},
    {"check": "portableStep", "result": "not checked", "compared": "the positions",
     "detail": "why not"}])"),
            file["validation"]["checks"]);
  const json &load = file["machineLoad"];
  EXPECT_EQ((std::set<std::string>{"seconds", "processors", "ownProcessors", "otherProcessors",
                                   "otherShare", "hostStealShare", "busy", "busyWhen"}),
            Keys(load));
  EXPECT_EQ(0.2, load["otherShare"].get<double>());
  // The host's steal was not read. The key is present with null, so that unread cannot be taken
  // for a share of zero.
  EXPECT_TRUE(load["hostStealShare"].is_null());
  EXPECT_EQ(true, load["busy"]);
  // The file states its own rule for a busy machine, so a reader can judge the flag without the
  // program at hand.
  EXPECT_NE(std::string::npos, load["busyWhen"].get<std::string>().find("10%"));

  // Physics off: nothing checked, and why; the load unread.
  RunValidation off;
  // The reason stands in for the checks, and the verdict and the seconds keep their defaults: "not
  // checked" and 0.
  off.reason = "physics off: no simulation ran";
  r.validation = &off;
  // A default load is not known, and the whole "machineLoad" becomes null instead of an object
  // full of zeros.
  r.load = MachineLoad{};
  file = json::parse(ResultJson(r));
  EXPECT_EQ(json({{"result", "not checked"},
                  {"reason", "physics off: no simulation ran"},
                  {"seconds", 0.0},
                  {"checks", json::array()}}),
            file["validation"]);
  EXPECT_TRUE(file["machineLoad"].is_null());
}

// The native program's record: the same keys, Linux in place of Windows, the offscreen choice.
TEST(ResultFileTest, TheNativeProgramsMachineIsLinux) {
  RunRecord record(1, FakeCounter, 1000);
  record.Start();
  record.StepBegins();
  record.StepEnds(1.0);
  RunResult r = SomeRun(&record);
  r.build = "linux64";
  r.choices = {1, 1, 0, OffscreenOpenGl};
  // An empty Windows version is written as null; the key stays so that files of both programs can
  // be read alike.
  r.machine.windows.clear();
  r.machine.underWine = false;
  r.machine.hasDirect3D = false;
  r.machine.onLinux = true;
  r.machine.linuxKernel = "6.1.0-18-amd64";
  r.machine.linuxSystem = "Debian GNU/Linux 12 (bookworm)";
  r.machine.openGlBinding = "EGL 1.5 (surfaceless)";
  r.machine.hasOpenGl = true;
  r.machine.glVendor = "Mesa";
  r.machine.glRenderer = "llvmpipe";
  r.machine.glVersion = "4.5";
  const json file = json::parse(ResultJson(r));
  EXPECT_EQ("linux64", file["program"]["build"]);
  EXPECT_EQ("offscreen", file["choices"]["graphics"]);
  const json &machine = file["machine"];
  // Compared with the Windows record, "linux" is the one key added, and it appears because onLinux
  // is set.
  EXPECT_EQ((std::set<std::string>{"cpuVendor", "cpuBrand", "cpuFeatures", "cpuFeatureBits",
                                   "logicalProcessors", "windows", "wine", "linux", "opengl",
                                   "direct3d", "clientSize"}),
            Keys(machine));
  EXPECT_TRUE(machine["windows"].is_null());
  EXPECT_TRUE(machine["wine"].is_null());
  // No X server was given to this run, which draws offscreen, so that entry is null while its key
  // remains.
  EXPECT_EQ(json({{"kernel", "6.1.0-18-amd64"},
                  {"system", "Debian GNU/Linux 12 (bookworm)"},
                  {"xServer", nullptr},
                  {"openglBinding", "EGL 1.5 (surfaceless)"}}),
            machine["linux"]);
  EXPECT_EQ("llvmpipe", machine["opengl"]["renderer"]);
}

// A fresh folder for each test, so whatever Others finds in it was left by the code under test or
// by the test itself.
class ResultWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane-result-XXXXXX";
    // mkdtemp replaces the six X in place, which is why the pattern is a writable array and is
    // read again afterwards for the folder's name.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    path = (dir / "result.json").string();
  }
  // Runs after a failed test too, so leftovers do not pile up in /tmp.
  void TearDown() override { fs::remove_all(dir); }
  // Binary, so the bytes are compared as they were written. A file that cannot be opened reads as
  // empty text, which differs from the texts the tests write.
  std::string Read(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Everything in the folder besides FILE.
  std::vector<std::string> Others() {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().filename() != "result.json") names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir;
  std::string path;
};

// The second write goes over an existing FILE, which must be replaced whole, and no temporary file
// may remain after either.
TEST_F(ResultWriteTest, WritesReplacesAndLeavesNothingElse) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "first\n", error)) << error;
  EXPECT_EQ("first\n", Read(path));
  ASSERT_TRUE(WriteFileAtomically(path, "second, longer\n", error)) << error;
  EXPECT_EQ("second, longer\n", Read(path));
  EXPECT_TRUE(Others().empty());
}

TEST_F(ResultWriteTest, WhatCannotBeCreatedIsFoundAndSaid) {
  std::string error;
  EXPECT_TRUE(CanCreateResultFile(path, MostResultBytes(3600), error)) << error;
  EXPECT_FALSE(fs::exists(path)) << "the check creates nothing that stays";
  EXPECT_TRUE(Others().empty());

  // Neither the check nor the write may take a folder, a device or a pipe for a file; a rename
  // over a device or a pipe would replace it. (/dev/null is only checked, never written.)
  const std::string missingFolder = (dir / "no-such-folder" / "result.json").string();
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // One target that must be refused, with the reason expected in the message. Message and path are
  // checked together, as the user knows FILE but not the temporary file beside it.
  struct Case {
    std::string path;
    const char *says;
    bool write;  // WriteFileAtomically is tried too
  };
  const Case cases[] = {{missingFolder, "cannot create", true},
                        {dir.string(), "is a folder", true},
                        {"/dev/null", "is not a regular file", false},
                        {fifo, "is not a regular file", true}};
  for (const Case &c : cases) {
    error.clear();
    EXPECT_FALSE(CanCreateResultFile(c.path, MostResultBytes(10), error)) << c.path;
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
    EXPECT_NE(std::string::npos, error.find(c.path)) << error;
    EXPECT_EQ(std::string::npos, error.find(".tmp-")) << "names the temporary file: " << error;
    if (!c.write) continue;
    // Cleared so that the message checked next comes from the write and not from the check before
    // it.
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(c.path, "x", error)) << c.path;
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
    EXPECT_EQ(std::string::npos, error.find(".tmp-")) << "names the temporary file: " << error;
  }
  struct stat pipe;
  // Looks at the pipe after all attempts: a rename over it would have succeeded and left a regular
  // file in its place.
  ASSERT_EQ(0, stat(fifo.c_str(), &pipe));
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode)) << "the pipe was replaced";
  // The test made the pipe itself, so it goes before the folder is checked for leftovers.
  fs::remove(fifo);
  EXPECT_TRUE(Others().empty());
}

// No room for the result, as on a full disk (here: a file size limit below the result's size):
// the check says so before the run, naming FILE.
TEST_F(ResultWriteTest, NoRoomForTheResultIsFoundBeforeTheRun) {
  // The limit and the ignored signal apply to a whole process, so they are set in a child and the
  // test program keeps its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writing past the size limit raises SIGXFSZ, which ends a process by default. Ignored, it
    // lets the write fail with an error that the check can report.
    signal(SIGXFSZ, SIG_IGN);
    // Half of what the check asks for: creating an empty file or writing a little would still
    // work, so a check that does not try the full size is caught.
    const rlimit small = {MostResultBytes(3600) / 2, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool roomy = CanCreateResultFile(path, MostResultBytes(3600), error);
    const bool named = error.find("cannot write " + path + ": ") == 0 &&
                       error.find(".tmp-") == std::string::npos;
    std::fprintf(stderr, "%s\n", error.c_str());
    // _exit skips the exit handlers and the buffered output that the child copied from the test
    // program. The exit status is the child's only answer: 1 goes before 2, as the message means
    // nothing if room was found.
    _exit(roomy ? 1 : named ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the check found room; 2: its message is not as agreed";
  EXPECT_TRUE(Others().empty());
}

// File names up to the file system's limit of 255 bytes, ASCII or not: the temporary file's
// name stays within the limit too, and nothing but FILE is left.
TEST_F(ResultWriteTest, NamesUpToTheLimitAreWrittenToo) {
  std::string kana;
  for (int i = 0; i < 85; ++i) kana += "\xE3\x81\x82";  // 85 x U+3042: 255 bytes
  // With 250 bytes FILE itself fits, but ".tmp-" and even a one-digit process number after it
  // would make 256. Such a name has to be shortened, and for the kana name the characters take
  // three bytes each.
  for (const std::string &name : {std::string(250, 'r'), std::string(255, 'r'), kana}) {
    const std::string longPath = (dir / name).string();
    std::string error;
    EXPECT_TRUE(CanCreateResultFile(longPath, MostResultBytes(100), error)) << error;
    EXPECT_TRUE(WriteFileAtomically(longPath, "whole\n", error)) << error;
    EXPECT_EQ("whole\n", Read(longPath)) << name.size() << " bytes";
    size_t entries = 0;
    // FILE counts 1 and anything else 100, so a sum of 1 means FILE and nothing more: one leftover
    // beside it gives 101, and FILE missing gives 0 or at least 100.
    for (const auto &e : fs::directory_iterator(dir)) entries += e.path() == longPath ? 1 : 100;
    EXPECT_EQ(1u, entries) << "something beside FILE was left";
    fs::remove(longPath);
  }
}

// The room the check asks for holds the longest run's result with long names and large figures.
TEST(ResultFileTest, TheCheckedSizeHoldsTheLongestRunsResult) {
  constexpr int32_t Seconds = 3600;
  RunRecord record(Seconds, FakeCounter, 1000);
  // Starts the clock at zero before the record does, so its readings agree with the step ends
  // given below.
  fakeNow = 0;
  record.Start();
  // 3600 seconds of 50 steps make 180000 steps of 20 ms. One more entry per second in
  // "stepsPerSecond" is what makes the file grow with the run's length.
  for (int i = 0; i < Seconds * 50; ++i) {
    record.StepBegins();
    fakeNow += 20;
    LapPhase(record.Phases(), PhaseSimulation);
    record.StepEnds(double(i + 1) / 50);
  }
  RunResult r = SomeRun(&record);
  r.seconds = Seconds;
  r.steps = Seconds * 50;
  r.machine.cpuBrand = std::string(48, 'b');
  r.machine.hasOpenGl = true;
  // Strings far longer than those in SomeRun, as the bound must leave room for what drivers report
  // about themselves.
  r.machine.glVendor = r.machine.glRenderer = r.machine.glVersion = std::string(512, 'g');
  r.machine.d3dName = r.machine.d3dDescription = std::string(512, 'd');
  const size_t size = ResultJson(r).size();
  // If this fails after a key is added to the file, MostResultBytes has to grow with it; otherwise
  // the check before a run would promise too little room.
  EXPECT_LE(size, MostResultBytes(Seconds));
  std::printf("a %d-second result: %zu bytes of the %zu checked\n", Seconds, size,
              MostResultBytes(Seconds));
}

// A writer killed at a random moment, again and again: FILE is always absent or one whole text.
TEST_F(ResultWriteTest, AWriterKilledAtRandomLeavesNoPartialFile) {
  // Large enough that a kill often lands inside the write.
  const std::string texts[2] = {std::string(4 << 20, 'a') + "end a\n",
                                std::string(6 << 20, 'b') + "end b\n"};
  // A fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // the machine's speed.
  std::mt19937 random(11);
  int killedMidWrite = 0, found = 0;
  constexpr int Rounds = 40;
  for (int round = 0; round < Rounds; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      // Writes the two texts in turn without end, so the child leaves this loop by the kill or,
      // with status 1, because a write failed.
      for (int i = 0;; ++i)
        if (!WriteFileAtomically(path, texts[i % 2], error)) _exit(1);
    }
    // Up to 30 ms, so that kills fall at different points: before the first write, inside one, or
    // between two.
    usleep(useconds_t(std::uniform_int_distribution<int>(0, 30000)(random)));
    // SIGKILL cannot be caught, so the writer has no chance to tidy up, much as in a crash.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;
    // FILE may be missing while no write has yet finished. It is not removed between rounds, so
    // once it has appeared it must be whole in all later ones.
    if (fs::exists(path)) {
      ++found;
      const std::string text = Read(path);
      // Compared inside ASSERT_TRUE so that a failure prints the size and not megabytes of text.
      // The different lengths and last lines also expose a text cut short or mixed with the other.
      ASSERT_TRUE(text == texts[0] || text == texts[1])
          << "round " << round << ": a partial file of " << text.size() << " bytes";
    }
    // A temporary file left behind is a write the kill interrupted; it is never FILE.
    for (const std::string &other : Others()) {
      ++killedMidWrite;
      // Removed so that the next round does not count it again. Others returned a finished list,
      // so deleting does not disturb a walk through the folder.
      fs::remove(dir / other);
    }
  }
  std::printf("%d of %d kills interrupted a write; FILE was whole %d times\n", killedMidWrite,
              Rounds, found);
  // Both counts guard against an empty success: without an interrupted write, or without FILE ever
  // being read, the loop would pass having checked nothing.
  EXPECT_GT(killedMidWrite, 0) << "no kill landed inside a write: the test proved nothing";
  EXPECT_GT(found, 0);
}

}  // namespace
