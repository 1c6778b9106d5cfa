// The JSON text of a run's result.
#include "run/result_file.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "run/command_line.h"
#include "kelvane_build.h"
#include "kelvane_version.h"
#include "run/run_record.h"
#include "sim/cpu_probe.h"


namespace {

using json = nlohmann::ordered_json;

// Pairs one bit of the processor probe with the name the result file gives it.
struct FeatureName {
  uint32_t bit;
  const char *name;
};
// The order of the rows is the order of the names in the file. A bit without a row yields no name,
// but it still shows in cpuFeatureBits, the raw number Machine writes beside the names.
const FeatureName featureNames[] = {
    {HasCpuid, "cpuid"}, {HasTsc, "tsc"},     {HasFpu, "fpu"},
    {HasCmov, "cmov"},   {HasMmx, "mmx"},     {Has3DNow, "3dnow"},
    {HasSse, "sse"},     {HasMmxExt, "mmxext"}, {Has3DNowExt, "3dnowext"},
    {HasAvx2, "avx2"},   {HasFma, "fma"},     {HasOsYmmState, "osymmstate"},
};

// A second's steps take a line of at most 16 bytes; the rest of a file, its figures and the
// names of the machine's parts, stays well within 16 KiB.
constexpr size_t FixedResultBytes = 16 * 1024, ResultBytesPerSecond = 16;

// Empty when gmtime cannot convert t, since strftime is then skipped and text stays as it began.
// For t = 0 it gives 1970-01-01T00:00:00Z: 20 characters, well inside the 32 bytes.
std::string UtcDate(std::time_t t) {
  char text[32] = "";
  if (const std::tm *utc = std::gmtime(&t)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
  return text;
}

// The keys windows, wine, opengl and direct3d are there on either system, null where they do not
// apply, so a reader need not test for them. The linux object is the exception: it is present only
// when onLinux is set.
json Machine(const MachineInfo &m) {
  json machine = {
      {"cpuVendor", m.cpuVendor},
      {"cpuBrand", m.cpuBrand},
      {"cpuFeatures", CpuFeatureNames(m.cpuFeatureBits)},
      {"cpuFeatureBits", m.cpuFeatureBits},
      {"logicalProcessors", m.logicalProcessors},
      {"windows", m.onLinux ? json(nullptr) : json(m.windows)},
      {"wine", m.underWine ? json(m.wine) : json(nullptr)},
  };
  // A default json is null, so a run without an X server records null, not an empty text.
  const auto textOrNull = [](const std::string &text) { return text.empty() ? json() : json(text); };
  if (m.onLinux)
    machine["linux"] = {{"kernel", m.linuxKernel},
                        {"system", m.linuxSystem},
                        {"xServer", textOrNull(m.xServer)},
                        {"openglBinding", textOrNull(m.openGlBinding)}};
  // ordered_json keeps keys in the order they are first set. Setting both to null here fixes their
  // place ahead of clientSize; the assignments below only replace the values.
  machine["opengl"] = nullptr;
  machine["direct3d"] = nullptr;
  machine["clientSize"] = {m.clientWidth, m.clientHeight};
  if (m.hasOpenGl)
    machine["opengl"] = {{"vendor", m.glVendor}, {"renderer", m.glRenderer}, {"version", m.glVersion}};
  if (m.hasDirect3D) machine["direct3d"] = {{"name", m.d3dName}, {"description", m.d3dDescription}};
  return machine;
}

// Which program wrote the file: its version, and the commit it was built from (none when it was
// not built from a git checkout).
json Program(const char *build) {
  // Has to be a string, because its first character decides whether there is a commit. Without
  // one, dirty is null as well, not false.
  const char *commit = KELVANE_COMMIT;
  return {{"name", "GLKelvane"},
          {"version", KELVANE_VERSION},
          {"build", build},
          {"commit", *commit ? json(commit) : json(nullptr)},
          {"dirty", *commit ? json(KELVANE_DIRTY != 0) : json(nullptr)}};
}

// A null v gives a result and an empty checks array, so both keys can be read whether or not a
// validation took place; only seconds is then missing.
json Validation(const RunValidation *v) {
  if (!v)
    return {{"result", VerdictName(Verdict::NotChecked)},
            {"reason", "no check ran"},
            {"checks", json::array()}};
  json validation = {{"result", VerdictName(v->verdict)}};
  if (!v->reason.empty()) validation["reason"] = v->reason;
  validation["seconds"] = v->seconds;
  json checks = json::array();
  for (const ValidationCheck &c : v->checks) {
    json check = {{"check", c.name}, {"result", VerdictName(c.verdict)}, {"compared", c.compared}};
    if (!c.detail.empty()) check["detail"] = c.detail;
    // A check that was not made keeps its name, verdict, compared and perhaps a detail. Its
    // figures are left out, as zeros would read like a perfect match.
    if (c.verdict != Verdict::NotChecked) {
      check["steps"] = c.steps;
      // A check carries one of two kinds of evidence: an expected text with what was got instead,
      // or the number of differing values with the largest difference. A non-empty expected
      // selects the first.
      if (!c.expected.empty()) {
        check["expected"] = c.expected;
        check["got"] = c.got;
      } else {
        check["differing"] = c.differing;
        check["largestDifference"] = c.largestDifference;
      }
      if (c.tolerance > 0) check["tolerance"] = c.tolerance;
    }
    checks.push_back(check);
  }
  validation["checks"] = checks;
  return validation;
}

// Null when LoadBetween could not tell: a reading was missing, or the wall clock had not advanced
// between the two.
json Load(const MachineLoad &load) {
  if (!load.known) return nullptr;
  char rule[160];
  // The limits come from the constants that decide busy, so the sentence follows them when they
  // change: 0.10 and 0.02 print as 10% and 2%. A longer wording must still fit rule, or snprintf
  // cuts it off.
  std::snprintf(rule, sizeof rule,
                "other processes used more than %g%% of all the processors' time, or the host's "
                "steal more than %g%%",
                BusyOtherShare * 100, BusyStealShare * 100);
  return {{"seconds", load.seconds},
          {"processors", load.processors},
          {"ownProcessors", load.ownProcessors},
          {"otherProcessors", load.otherProcessors},
          {"otherShare", load.otherShare},
          {"hostStealShare", load.stealKnown ? json(load.stealShare) : json(nullptr)},
          {"busy", load.busy},
          {"busyWhen", rule}};
}

}  // namespace

// An entry of stepsPerSecond takes at most 4 spaces of indent, 10 digits, a comma and a newline:
// 16 bytes. 100 seconds give 16384 + 1600 = 17984. A negative length counts as 0, as its
// conversion to size_t would be huge.
size_t MostResultBytes(int32_t seconds) {
  return FixedResultBytes + ResultBytesPerSecond * size_t(seconds > 0 ? seconds : 0);
}

std::vector<std::string> CpuFeatureNames(uint32_t bits) {
  std::vector<std::string> names;
  for (const FeatureName &f : featureNames)
    if (bits & f.bit) names.push_back(f.name);
  return names;
}

// A null error marks a done run, and record must then be set, because it is read without a test.
// After a failed set-up the measured figures are absent, while the choices, machine and
// environment are still written.
std::string ResultJson(const RunResult &r) {
  json file = {
      {"program", Program(r.build)},
      {"date", UtcDate(r.date)},
      {"status", r.error ? "error" : "ok"},
  };
  if (r.error) file["error"] = r.error;
  file["choices"] = {{"physics", PhysicsName(r.choices)},
                     {"graphics", GraphicsName(r.choices)},
                     {"seconds", r.seconds},
                     {"threads", r.threads}};
  if (!r.error) {
    file["score"] = r.score;
    file["scoreText"] = r.scoreText;
    file["steps"] = r.steps;
    // The run's clock counts milliseconds: a count of them as the decimal it is, where
    // ticks × 0.001 leaves a binary remainder (30.022000000000002).
    file["elapsedSeconds"] = std::round(r.elapsedSeconds * 1000.0) / 1000.0;
    const RunRecord &record = *r.record;
    file["stepsPerSecond"] = record.StepsPerSecond();
    // The mean comes from the exact sum of ticks, the median and p99 from the middles of histogram
    // buckets, so those two carry the histogram's rounding.
    file["stepTimeMs"] = {{"mean", record.MeanStepMs()},
                          {"median", record.StepPercentileMs(0.5)},
                          {"p99", record.StepPercentileMs(0.99)}};
    // Each is the phase's total divided by all steps of the run; with physics off, simulation is
    // 0.
    file["phasesMs"] = {{"simulation", record.PhaseMeanMs(PhaseSimulation)},
                        {"shading", record.PhaseMeanMs(PhaseShading)},
                        {"drawing", record.PhaseMeanMs(PhaseDrawing)},
                        {"present", record.PhaseMeanMs(PhasePresent)},
                        {"status", record.PhaseMeanMs(PhaseStatus)}};
    file["validation"] = Validation(r.validation);
    file["machineLoad"] = Load(r.load);
  }
  file["machine"] = Machine(r.machine);
  json environment = json::object();
  // Null means not set; a variable set to nothing is recorded as an empty text.
  for (const EnvironmentValue &e : r.environment)
    environment[e.name] = e.set ? json(e.value) : json(nullptr);
  file["environment"] = environment;
  // Texts from the drivers are not ours to trust: a stray byte becomes U+FFFD, never a throw.
  return file.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
