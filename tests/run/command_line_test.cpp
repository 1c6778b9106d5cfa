// The program's switches, their defaults and every way they can be wrong, on played processors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include "run/command_line.h"
#include "sim/cpu_probe.h"
#include "sim/step.h"

namespace {

// Leaf 1 EDX bit 25: SSE; leaf 0x80000001 EDX bit 31: 3DNow!.
const CpuidLeaf sseOnlyLeaves[] = {{0x0, 1, 0, 0, 0},
                                   {0x1, 0, 0, 0, 1u << 25},
                                   {0x80000000, 0x80000001, 0, 0, 0}};
// Leaf 1 EDX is 0, so this processor has no SSE. Leaf 0x80000000 answers 0x80000001 as the highest
// extended leaf, which is what makes the last row, with the 3DNow! bit, one that may be asked for.
const CpuidLeaf athlonLeaves[] = {{0x0, 1, 0, 0, 0},
                                  {0x1, 0, 0, 0, 0},
                                  {0x80000000, 0x80000001, 0, 0, 0},
                                  {0x80000001, 0, 0, 0, 1u << 31}};
// SSE and 3DNow! together, but the highest basic leaf is 1: there is no leaf 7 to announce AVX2,
// so --physics avx2 must still be refused here.
const CpuidLeaf bothLeaves[] = {{0x0, 1, 0, 0, 0},
                                {0x1, 0, 0, 0, 1u << 25},
                                {0x80000000, 0x80000001, 0, 0, 0},
                                {0x80000001, 0, 0, 0, 1u << 31}};
// Today's: SSE, FMA and OSXSAVE in leaf 1, AVX2 in leaf 7, XCR0 with the SSE and AVX state.
const CpuidLeaf todayLeaves[] = {{0x0, 7, 0, 0, 0},
                                 {0x1, 0, 0, (1u << 12) | (1u << 27), 1u << 25},
                                 {0x7, 0, 1u << 5, 0, 0},
                                 {0x80000000, 0x80000001, 0, 0, 0}};
// The last number is the count of rows in the leaf array and has to change with it: three here,
// four for the processors below.
const PlayedProcessor sseOnly = {true, sseOnlyLeaves, 3};
const PlayedProcessor athlon = {true, athlonLeaves, 4};
const PlayedProcessor both = {true, bothLeaves, 4};
// 0x7 is XCR0 with bits 0, 1 and 2 set: the x87, SSE and AVX state are all saved by the system.
const PlayedProcessor today = {true, todayLeaves, 4, 0x7};
// The same leaves with XCR0 bit 2 clear. The processor offers AVX2, but the system does not save
// the AVX state, so the choice must be refused as if the processor lacked it.
const PlayedProcessor todayWithoutTheSystem = {true, todayLeaves, 4, 0x3};

// The machine the table's cases run on, for --threads.
constexpr int LogicalProcessors = 4;

// One row of the switch table: the arguments, the world they are read in, and what must come out.
// Rows are filled by position, in Runs, Fails and the two Help rows, so a new field belongs at the
// end with a default, as the last three have.
struct Case {
  const char *name;
  std::vector<std::string> args;
  const PlayedProcessor *processor;
  CommandLineOutcome outcome;
  // For a run: what it asks for.
  bool choicesGiven;
  // The order is physics on, graphics on, physics kind, graphics API. {1, 1, 2, 0} is the SSE step
  // drawn with OpenGL, and {0, 1, 0, 1} is no physics drawn with Direct3D.
  RunConfig choices;
  int32_t seconds;
  std::string result;
  // For an error: fragments the one line must hold.
  std::vector<std::string> says;
  // The count expected from the parser, not the one typed. It stays 1 for rows without --threads,
  // which pins the default.
  int32_t threads = 1;
  // Handed to the parser as the machine's size, so the upper limit of --threads does not depend on
  // the machine that runs the tests.
  int logicalProcessors = LogicalProcessors;
  ProgramKind program = ProgramKind::Windows;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure in place of the
// bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

constexpr RunConfig Defaults{1, 1, 0, 0};
constexpr auto Ran = CommandLineOutcome::Run;
constexpr auto Error = CommandLineOutcome::Error;
constexpr auto Help = CommandLineOutcome::Help;

// Builds a row that must parse. The parameter given says whether a choice of physics or graphics
// is expected to count as made: {"--seconds", "5"} gives false, {"--physics", "sse"} gives true.
// The default of 100 seconds is what the parser must supply when --seconds is absent.
Case Runs(const char *name, std::vector<std::string> args, bool given, RunConfig choices,
          int32_t seconds = 100, std::string result = "", const PlayedProcessor *p = &sseOnly) {
  return {name, std::move(args), p, Ran, given, choices, seconds, std::move(result), {}};
}
// Builds a row that must be refused. The choices, seconds and result path put in here are fillers,
// since the test returns after checking the message and does not look at them.
Case Fails(const char *name, std::vector<std::string> args, std::vector<std::string> says,
           const PlayedProcessor *p = &sseOnly) {
  return {name, std::move(args), p, Error, false, Defaults, 100, "", std::move(says)};
}

class CommandLineTest : public ::testing::TestWithParam<Case> {
 protected:
  // GoogleTest calls this also after a failed ASSERT and after the early returns in the test body,
  // so the row's processor is not left in place for the next test.
  void TearDown() override { PlayProcessor(nullptr); }
};

// The outcome is settled first, because it decides what else is meaningful: an error is judged by
// its message, help by its flag, and a run by its fields.
TEST_P(CommandLineTest, ParsesOrSaysWhatIsWrong) {
  const Case &c = GetParam();
  // Must come before the parse: whether 3dnow, sse or avx2 is accepted depends on the processor
  // being played.
  PlayProcessor(c.processor);
  CommandLine line;
  line.seconds = -1;  // the parser must set every field itself
  const CommandLineResult result = ParseCommandLine(c.args, line, c.logicalProcessors, c.program);
  // Compared as ints so that a failure prints numbers. A wrong outcome ends the test here, as the
  // checks below would judge the wrong branch.
  ASSERT_EQ(int(c.outcome), int(result.outcome)) << result.error;
  if (c.outcome == Error) {
    EXPECT_EQ(std::string::npos, result.error.find('\n')) << "one line: " << result.error;
    // Fragments leave the wording free while pinning what the user needs: the switch, the value as
    // typed and the allowed range or names.
    for (const std::string &fragment : c.says)
      EXPECT_NE(std::string::npos, result.error.find(fragment))
          << "'" << result.error << "' should mention '" << fragment << "'";
    return;
  }
  EXPECT_TRUE(result.error.empty());
  if (c.outcome == Help) {
    EXPECT_TRUE(line.help);
    return;
  }
  EXPECT_FALSE(line.help);
  // Separates a run whose choices came from the switches from one that still goes through the
  // dialog. The choices are equal to Defaults in both {} and {"--seconds", "1", "--graphics",
  // "opengl"}, so the fields below cannot tell them apart.
  EXPECT_EQ(c.choicesGiven, line.choicesGiven);
  EXPECT_EQ(c.choices.physicsOn, line.choices.physicsOn);
  EXPECT_EQ(c.choices.graphicsOn, line.choices.graphicsOn);
  EXPECT_EQ(c.choices.physicsKind, line.choices.physicsKind);
  EXPECT_EQ(c.choices.graphicsApi, line.choices.graphicsApi);
  EXPECT_EQ(c.seconds, line.seconds);
  EXPECT_EQ(c.result, line.resultPath);
  EXPECT_EQ(c.threads, line.threads);
}

// Takes the row by value and returns the changed copy, so it wraps Runs and Fails alike. With 64
// processors, 50 threads pass and 51 fail with "1 to 50"; with the usual 4 processors, 5 already
// fails with "1 to 4".
Case WithThreads(Case c, int32_t threads, int logicalProcessors = LogicalProcessors) {
  c.threads = threads;
  c.logicalProcessors = logicalProcessors;
  return c;
}

// The same case read by the native Linux program.
Case OnLinux(Case c) {
  // Changes which graphics names are accepted and which ones an error suggests: offscreen is read
  // here and direct3d is refused, the reverse of the Windows program.
  c.program = ProgramKind::Linux;
  return c;
}

// Rows come in pairs around a limit: 1 and 3600 seconds pass, 0 and 3601 fail. Twenty nines exceed
// 64 bits and must be reported as out of range, not wrapped into a valid number. A negative value
// differs by switch: --seconds -5 is out of range, while --threads -2 is not a whole number. The
// lambda at the end turns the row names into test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(
        Runs("NoArgumentsIsTheInteractiveRun", {}, false, Defaults),
        // A missing choice takes the options dialog's default: the C step, OpenGL.
        Runs("PhysicsAloneDrawsWithOpenGl", {"--physics", "sse"}, true, {1, 1, 2, 0}),
        Runs("GraphicsAloneSimulatesInC", {"--graphics", "direct3d"}, true, {1, 1, 0, 1}),
        Runs("PhysicsOff", {"--physics", "off", "--graphics", "direct3d"}, true, {0, 1, 0, 1}),
        Runs("GraphicsOffWithEquals", {"--physics=c", "--graphics=off"}, true, {1, 0, 0, 0}),
        Runs("ThreeDNowWhereThereIsSome", {"--physics", "3dnow"}, true, {1, 1, 1, 0}, 100, "",
             &athlon),
        Runs("SecondsAloneKeepsTheDialog", {"--seconds", "5"}, false, Defaults, 5),
        Runs("SecondsLowest", {"--seconds", "1", "--graphics", "opengl"}, true, Defaults, 1),
        Runs("SecondsHighest", {"--seconds=3600"}, false, Defaults, 3600),
        Runs("ResultFile", {"--result", "C:\\out\\ここ.json", "--physics", "c"}, true, Defaults,
             100, "C:\\out\\ここ.json"),
        Runs("Everything", {"--physics", "sse", "--graphics", "off", "--seconds", "30",
                            "--result", "r.json"}, true, {1, 0, 2, 0}, 30, "r.json", &both),
        Case{"Help", {"--help"}, &sseOnly, Help, false, Defaults, 100, "", {}},
        Case{"HelpWinsOverMistakes", {"--bogus", "--seconds", "0", "--help"}, &sseOnly, Help,
             false, Defaults, 100, "", {}},
        Fails("UnknownSwitch", {"--bogus"}, {"unknown switch", "--bogus"}),
        Fails("UnknownShortSwitch", {"-p", "c"}, {"unknown switch", "-p"}),
        Runs("Avx2WhereThereIsSome", {"--physics", "avx2"}, true, {1, 1, Avx2, 0}, 100, "",
             &today),
        WithThreads(Runs("ThreadsAloneKeepTheDialog", {"--threads", "2"}, false, Defaults), 2),
        WithThreads(Runs("ThreadsOne", {"--threads=1", "--physics", "sse"}, true, {1, 1, 2, 0}),
                    1),
        WithThreads(Runs("ThreadsAllLogicalProcessors", {"--threads", "4", "--physics", "avx2",
                                                          "--graphics", "off"},
                         true, {1, 0, Avx2, 0}, 100, "", &today),
                    4),
        // A ring is the least share of a step: 50 threads at most, on any machine.
        WithThreads(Runs("ThreadsOnePerRing", {"--threads", "50"}, false, Defaults), 50, 64),
        Fails("ThreadsZero", {"--threads", "0"}, {"--threads 0", "out of range", "1 to 4"}),
        Fails("ThreadsAboveTheLogicalProcessors", {"--threads", "5"},
              {"--threads 5", "out of range", "1 to 4"}),
        WithThreads(Fails("ThreadsAboveOnePerRing", {"--threads", "51"}, {"1 to 50"}), 1, 64),
        Fails("ThreadsOverflow", {"--threads", "99999999999999999999"}, {"out of range"}),
        Fails("ThreadsNegative", {"--threads", "-2"}, {"whole number", "-2"}),
        Fails("ThreadsNotANumber", {"--threads", "two"}, {"--threads", "whole number", "two"}),
        Fails("ThreadsGivenTwice", {"--threads", "2", "--threads", "2"}, {"--threads", "twice"}),
        Fails("StrayArgument", {"--physics", "c", "sse"}, {"unexpected argument", "sse"}),
        Fails("MissingValueAtTheEnd", {"--physics"}, {"--physics", "needs a value"}),
        Fails("MissingValueBeforeASwitch", {"--result", "--physics", "c"},
              {"--result", "needs a value"}),
        Fails("EmptyValue", {"--result="}, {"--result", "needs a value"}),
        Fails("UnknownPhysics", {"--physics", "avx512"}, {"avx512", "c, 3dnow, sse, avx2 or off"}),
        Fails("UnknownGraphics", {"--graphics", "vulkan"}, {"vulkan", "opengl, direct3d or off"}),
        Fails("NamesAreLowerCase", {"--graphics", "OpenGL"}, {"OpenGL"}),
        Fails("SecondsNotANumber", {"--seconds", "abc"}, {"--seconds", "whole number", "abc"}),
        Fails("SecondsWithUnit", {"--seconds", "5s"}, {"whole number", "5s"}),
        Fails("SecondsFraction", {"--seconds", "1.5"}, {"whole number", "1.5"}),
        Fails("SecondsSign", {"--seconds", "+5"}, {"whole number", "+5"}),
        Fails("SecondsMinusAlone", {"--seconds", "-"}, {"whole number"}),
        Fails("SecondsZero", {"--seconds", "0"}, {"out of range", "1 to 3600"}),
        Fails("SecondsNegative", {"--seconds", "-5"}, {"out of range", "-5"}),
        Fails("SecondsAboveAnHour", {"--seconds", "3601"}, {"out of range", "3601"}),
        Fails("SecondsOverflow", {"--seconds", "99999999999999999999"}, {"out of range"}),
        Fails("GivenTwice", {"--seconds", "5", "--seconds", "6"}, {"--seconds", "twice"}),
        Fails("BothOff", {"--physics", "off", "--graphics", "off"}, {"nothing to run"}),
        Fails("NoThreeDNowHere", {"--physics", "3dnow"}, {"3dnow", "no 3DNow!"}),
        Fails("NoSseOnAnAthlon", {"--physics", "sse"}, {"sse", "no SSE"}, &athlon),
        Fails("NoAvx2BeforeItsTime", {"--physics", "avx2"}, {"avx2", "no AVX2"}, &both),
        Fails("NoAvx2WhereTheSystemDoesNotSaveIt", {"--physics", "avx2"}, {"avx2", "no AVX2"},
              &todayWithoutTheSystem),
        Fails("NoOffscreenOnWindows", {"--graphics", "offscreen"},
              {"offscreen", "choose opengl, direct3d or off"}),
        // The native program draws with OpenGL, in its window or into a buffer.
        OnLinux(Runs("LinuxOpenGl", {"--physics", "sse", "--graphics", "opengl"}, true,
                     {1, 1, 2, OpenGl})),
        OnLinux(Runs("LinuxOffscreen", {"--graphics=offscreen"}, true,
                     {1, 1, 0, OffscreenOpenGl})),
        OnLinux(Runs("LinuxGraphicsOff", {"--physics", "avx2", "--graphics", "off"}, true,
                     {1, 0, Avx2, 0}, 100, "", &today)),
        OnLinux(Fails("LinuxHasNoDirect3D", {"--graphics", "direct3d"},
                      {"--graphics direct3d", "Windows only", "choose opengl, offscreen or off"})),
        OnLinux(Fails("LinuxUnknownGraphics", {"--graphics", "vulkan"},
                      {"vulkan", "choose opengl, offscreen or off"})),
        OnLinux(Fails("LinuxBothOff", {"--physics", "off", "--graphics", "off"},
                      {"nothing to run"})),
        OnLinux(Fails("LinuxNoThreeDNowHere", {"--physics", "3dnow"}, {"no 3DNow!"}))),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

// The result file names the choices as the switches do: a run can be repeated from its file.
TEST(CommandLineTest, ChoiceNamesParseBackToTheSameChoices) {
  // Every step there is: a played processor of today that has 3DNow! as well.
  const CpuidLeaf leaves[] = {{0x0, 7, 0, 0, 0},
                              {0x1, 0, 0, (1u << 12) | (1u << 27), 1u << 25},
                              {0x7, 0, 1u << 5, 0, 0},
                              {0x80000000, 0x80000001, 0, 0, 0},
                              {0x80000001, 0, 0, 0, 1u << 31}};
  // Five rows of leaves, and XCR0 with the AVX state, so that no step is refused for want of a
  // processor feature.
  const PlayedProcessor everything = {true, leaves, 5, 0x7};
  PlayProcessor(&everything);
  // Between them these use the names c, 3dnow, sse, avx2 and off for physics and opengl, direct3d
  // and off for graphics. Both off is left out because the parser refuses it.
  const RunConfig configs[] = {{1, 1, 0, 0}, {1, 1, 1, 1}, {1, 0, 2, 0}, {1, 1, Avx2, 0},
                               {0, 1, 0, 0}};
  for (const RunConfig &config : configs) {
    CommandLine line;
    const std::vector<std::string> args = {"--physics", PhysicsName(config), "--graphics",
                                           GraphicsName(config)};
    ASSERT_EQ(int(Ran), int(ParseCommandLine(args, line).outcome)) << args[1] << " " << args[3];
    EXPECT_EQ(config.physicsOn, line.choices.physicsOn) << args[1];
    EXPECT_EQ(config.graphicsOn, line.choices.graphicsOn) << args[3];
    // With physics off the name written is the one for off, which carries no kind, so there is
    // nothing to compare. The same holds for the graphics API below.
    if (config.physicsOn) {
      EXPECT_EQ(config.physicsKind, line.choices.physicsKind) << args[1];
    }
    if (config.graphicsOn) {
      EXPECT_EQ(config.graphicsApi, line.choices.graphicsApi) << args[3];
    }
  }
  // The native program's offscreen drawing has a name of its own, which only it reads.
  const RunConfig offscreen = {1, 1, 0, OffscreenOpenGl};
  CommandLine line;
  const std::vector<std::string> args = {"--graphics", GraphicsName(offscreen)};
  // The processor count is spelled out because the kind of program comes after it in the parameter
  // list.
  ASSERT_EQ(int(Ran), int(ParseCommandLine(args, line, 4, ProgramKind::Linux).outcome));
  EXPECT_EQ(OffscreenOpenGl, line.choices.graphicsApi);
  // The same arguments without a kind of program are refused, so the default is not the Linux one.
  EXPECT_EQ(int(Error), int(ParseCommandLine(args, line).outcome));
  // A plain TEST does not use the fixture of the same name, so its TearDown does not run here and
  // the played processor is ended by hand.
  PlayProcessor(nullptr);
}

// Without a count of its own, --threads goes up to the processors this process may run on: with
// its affinity narrowed to one processor, one thread and no more, however many the machine has.
#ifdef _WIN32
using Affinity = DWORD_PTR;
// The system mask is fetched because the call wants a place for it; the process mask is the one
// that limits where this process runs.
Affinity CurrentAffinity() {
  DWORD_PTR process = 0, system = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
  return process;
}
bool SetAffinity(Affinity mask) { return SetProcessAffinityMask(GetCurrentProcess(), mask); }
// Keeps the lowest set bit: for a mask of binary 1100, ~mask + 1 ends in 0100, and the AND leaves
// 0100. Taking a bit from the current mask matters, as processor 0 need not be allowed.
Affinity OneProcessorOf(Affinity mask) { return mask & (~mask + 1); }
#else
using Affinity = cpu_set_t;
// Process id 0 means the calling thread. The set is cleared first so that no bit in it is left
// uninitialised.
Affinity CurrentAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return set;
}
bool SetAffinity(const Affinity &set) { return sched_setaffinity(0, sizeof set, &set) == 0; }
// The lowest processor in the set: {2, 3} gives {2}. The break keeps it at one; without it the
// whole set would be copied.
Affinity OneProcessorOf(const Affinity &set) {
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  return one;
}
#endif

// Narrow, measure, restore, then judge. The results are kept in variables so that the real
// affinity is back before anything is compared.
TEST(CommandLineTest, ThreadsGoUpToTheProcessorsThisProcessMayRunOn) {
  const Affinity all = CurrentAffinity();
  ASSERT_TRUE(SetAffinity(OneProcessorOf(all)));
  // Read while the affinity is narrowed; after the restore it would count the machine's usual
  // processors.
  const int usable = UsableProcessors();
  CommandLine line;
  // No processor count is passed, unlike in the table above, so the parser has to find the limit
  // itself.
  const CommandLineResult one = ParseCommandLine({"--threads", "1"}, line);
  const CommandLineResult two = ParseCommandLine({"--threads", "2"}, line);
  // The affinity would otherwise stay narrowed for the tests that run later in this process.
  SetAffinity(all);
  EXPECT_EQ(1, usable);
  EXPECT_EQ(int(Ran), int(one.outcome)) << one.error;
  EXPECT_EQ(int(Error), int(two.outcome));
  EXPECT_NE(std::string::npos, two.error.find("1 to 1 on this machine")) << two.error;
}

}  // namespace
