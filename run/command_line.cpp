// Parsing the program's switches into the choices the options dialog would have returned.
#include "run/command_line.h"

#include <algorithm>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include "sim/cpu_probe.h"
#include "sim/step.h"
#include "sim/step_workers.h"

// Turns the argument list into a CommandLine plus an outcome of run, help or error with a message.
// Tables of choices tie each word to an on flag, a kind and the processor features it needs;
// parsing looks words up in them, error messages list them, and PhysicsName and GraphicsName read
// them backwards from a RunConfig. ParseCommandLine resets its output, looks for --help, then
// takes the switches one by one and stops at the first error. The thread limit comes from
// UsableProcessors unless the caller passes a processor count.
const char UsageText[] =
    "Usage: GLKelvane.exe [--physics c|3dnow|sse|avx2|off]\n"
    "                     [--graphics opengl|direct3d|off]\n"
    "                     [--seconds S] [--threads N] [--result FILE] [--help]\n"
    "  --physics   the simulation step: c, 3dnow, sse, avx2 or off (default c)\n"
    "  --graphics  what draws the scene: opengl, direct3d or off (default opengl)\n"
    "  --seconds   the run's length, a whole number from 1 to 3600 (default 100)\n"
    "  --threads   the threads that share each step, 1 to the logical processors (default 1)\n"
    "  --result    write the run's result to FILE (JSON) instead of showing it\n"
    "  --help      show this text\n"
    "With --physics or --graphics the run starts without the options dialog.\n"
    "Exit codes: 0 done, 1 no result written, 2 bad command line, 3 set-up failed,\n"
    "4 done but the simulation's result was wrong (invalid).\n";

namespace {

// The usage text and the out-of-range message spell out 1 and 3600, so they must change along with
// these two.
constexpr int32_t MinSeconds = 1;
constexpr int32_t MaxSeconds = 3600;

struct Choice {
  const char *name;
  int32_t on;
  int32_t kind;
  uint32_t needs;  // processor features the implementation needs (all of them), or 0
  // Read when a needed feature is missing, so a row whose needs is 0 can leave it null.
  const char *lacking;
};

// Each step of the table of steps by its word, then none.
const std::vector<Choice> physicsChoices = [] {
  std::vector<Choice> choices;
  for (const StepKind &k : StepTable) choices.push_back({k.word, 1, k.kind, k.needs, k.lacking});
  // Off still carries a kind, which ends up in physicsKind; physicsOn is what tells that no step
  // runs.
  choices.push_back({"off", 0, Reference, 0, nullptr});
  return choices;
}();
const Choice graphicsChoices[] = {
    {"opengl", 1, OpenGl, 0, nullptr},
    {"direct3d", 1, Direct3D, 0, nullptr},
    {"off", 0, OpenGl, 0, nullptr},
};
const Choice linuxGraphicsChoices[] = {
    {"opengl", 1, OpenGl, 0, nullptr},
    {"offscreen", 1, OffscreenOpenGl, 0, nullptr},
    {"off", 0, OpenGl, 0, nullptr},
};

// A view of a table, end being one past the last row. It owns nothing, so the table must outlive
// it and must not be resized.
struct ChoiceTable {
  const Choice *begin, *end;
};
template <size_t N>
constexpr ChoiceTable TableOf(const Choice (&choices)[N]) {
  return {choices, choices + N};
}
ChoiceTable TableOf(const std::vector<Choice> &choices) {
  return {choices.data(), choices.data() + choices.size()};
}

const Choice *FindChoice(ChoiceTable choices, const std::string &value) {
  for (const Choice *c = choices.begin; c != choices.end; ++c)
    if (value == c->name) return c;
  return nullptr;
}

// The words as a phrase for messages: three rows give "opengl, direct3d or off".
std::string ChoiceList(ChoiceTable choices) {
  std::string list;
  for (const Choice *c = choices.begin; c != choices.end; ++c) {
    if (c != choices.begin) list += c + 1 == choices.end ? " or " : ", ";
    list += c->name;
  }
  return list;
}

// A whole number in [MinSeconds, MaxSeconds]; a message otherwise.
bool ParseSeconds(const std::string &value, int32_t &seconds, std::string &error) {
  // A leading minus is let through so that -5 is reported as out of range rather than as not a
  // number; a lone "-" has no digits and is refused next.
  size_t i = value[0] == '-' ? 1 : 0;
  if (i == value.size()) {
    error = "--seconds needs a whole number, not '" + value + "'";
    return false;
  }
  int64_t n = 0;
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') {
      error = "--seconds needs a whole number, not '" + value + "'";
      return false;
    }
    // Once n has passed the limit it stops growing, so a long row of digits cannot overflow: 99999
    // stays at 9999, still out of range. The later characters are still checked for being digits.
    if (n <= MaxSeconds) n = n * 10 + (value[i] - '0');
  }
  if (value[0] == '-') n = -n;
  if (n < MinSeconds || n > MaxSeconds) {
    error = "--seconds " + value + " is out of range: a run lasts 1 to 3600 seconds";
    return false;
  }
  seconds = int32_t(n);
  return true;
}

// A whole number in [1, most]; a message otherwise.
bool ParseThreads(const std::string &value, int most, int32_t &threads, std::string &error) {
  int64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      error = "--threads needs a whole number, not '" + value + "'";
      return false;
    }
    // Stops growing past most, as in ParseSeconds. A minus sign is no digit here, so -2 is
    // reported as not a whole number.
    if (n <= most) n = n * 10 + (c - '0');
  }
  if (n < 1 || n > most) {
    error = "--threads " + value + " is out of range: 1 to " + std::to_string(most) +
            " on this machine";
    return false;
  }
  threads = int32_t(n);
  return true;
}

CommandLineResult Fail(std::string error) { return {CommandLineOutcome::Error, std::move(error)}; }

}  // namespace

const char *PhysicsName(const RunConfig &config) {
  if (!config.physicsOn) return "off";
  for (const Choice &c : physicsChoices)
    if (c.on && c.kind == config.physicsKind) return c.name;
  return "unknown";
}

const char *GraphicsName(const RunConfig &config) {
  if (!config.graphicsOn) return "off";
  // A RunConfig does not say which program it belongs to, so both tables are searched. The off
  // rows share OpenGl's kind, hence the test of on.
  for (const ChoiceTable table : {TableOf(graphicsChoices), TableOf(linuxGraphicsChoices)})
    for (const Choice *c = table.begin; c != table.end; ++c)
      if (c->on && c->kind == config.graphicsApi) return c->name;
  return "unknown";
}

int UsableProcessors() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    // Each turn clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
    for (; process; process &= process - 1) ++count;
    return count;
  }
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  // Reached when the affinity cannot be read; hardware_concurrency may return 0 for unknown, hence
  // at least 1.
  return std::max(1, int(std::thread::hardware_concurrency()));
}

CommandLineResult ParseCommandLine(const std::vector<std::string> &args, CommandLine &out) {
  return ParseCommandLine(args, out, UsableProcessors());
}

CommandLineResult ParseCommandLine(const std::vector<std::string> &args, CommandLine &out,
                                   int logicalProcessors, ProgramKind program) {
  const ChoiceTable physicsTable = TableOf(physicsChoices);
  const ChoiceTable graphicsTable =
      program == ProgramKind::Linux ? TableOf(linuxGraphicsChoices) : TableOf(graphicsChoices);
  // A ring is the least a thread can take of a step.
  const int mostThreads = std::clamp(logicalProcessors, 1, MaxStepThreads);
  out = CommandLine{};
  // Looked for ahead of everything else, so --help wins over errors elsewhere on the line, and
  // even where it stands as another switch's value.
  for (const std::string &arg : args)
    if (arg == "--help") {
      out.help = true;
      return {CommandLineOutcome::Help, {}};
    }

  bool physicsGiven = false, graphicsGiven = false, secondsGiven = false, resultGiven = false,
       threadsGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool hasValue = false;
    const size_t equals = name.find('=');
    // Split at the first equals sign, so --result=a=b gives the value a=b. This form also allows a
    // value that begins with two dashes, which the spaced form refuses.
    if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      hasValue = true;
    }
    // Points at the flag of the switch recognised; still null after the comparisons means the name
    // is unknown.
    bool *given = nullptr;
    if (name == "--physics") given = &physicsGiven;
    if (name == "--graphics") given = &graphicsGiven;
    if (name == "--seconds") given = &secondsGiven;
    if (name == "--result") given = &resultGiven;
    if (name == "--threads") given = &threadsGiven;
    if (!given) {
      if (name.compare(0, 1, "-") == 0) return Fail("unknown switch '" + name + "'");
      return Fail("unexpected argument '" + name + "'");
    }
    if (*given) return Fail(name + " is given twice");
    *given = true;
    if (!hasValue) {
      if (i + 1 == args.size() || args[i + 1].compare(0, 2, "--") == 0)
        return Fail(name + " needs a value");
      // Moves i on to the value, so the loop does not read it as a switch.
      value = args[++i];
    }
    if (value.empty()) return Fail(name + " needs a value");

    if (name == "--physics" || name == "--graphics") {
      const bool physics = name == "--physics";
      const ChoiceTable table = physics ? physicsTable : graphicsTable;
      const Choice *c = FindChoice(table, value);
      if (!c && !physics && program == ProgramKind::Linux && value == "direct3d")
        return Fail(name + " direct3d: Direct3D is Windows only; choose " + ChoiceList(table));
      if (!c) return Fail(name + " " + value + ": choose " + ChoiceList(table));
      // All the needed bits must be present: needs 11 against a processor with 01 leaves 01 and
      // fails. A needs of 0 passes on any processor.
      if ((ProbeCpuFeatures() & c->needs) != c->needs)
        return Fail(name + " " + value + ": this processor has no " + c->lacking);
      if (physics) {
        out.choices.physicsOn = c->on;
        out.choices.physicsKind = c->kind;
      } else {
        out.choices.graphicsOn = c->on;
        out.choices.graphicsApi = c->kind;
      }
      out.choicesGiven = true;
    } else if (name == "--seconds") {
      std::string error;
      if (!ParseSeconds(value, out.seconds, error)) return Fail(error);
    } else if (name == "--threads") {
      std::string error;
      if (!ParseThreads(value, mostThreads, out.threads, error)) return Fail(error);
    } else {
      out.resultPath = value;
    }
  }
  // Tested after the loop because the two switches may come in either order, and one left out
  // keeps its default from CommandLine.
  if (out.choicesGiven && !out.choices.physicsOn && !out.choices.graphicsOn)
    return Fail("--physics off and --graphics off leave nothing to run");
  return {CommandLineOutcome::Run, {}};
}
