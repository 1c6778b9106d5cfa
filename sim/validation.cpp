// The checks of a run's computation: known answers, the replay and the portable step's agreement.
#include "sim/validation.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "sim/float_control.h"
#include "sim/initial_state.h"

// The hashes come from the tests' renditions of the formulas (tests/sim/validation_test.cpp),
// which check every entry that their build can reach. Double intermediates give the same state
// whether SSE2 or the x87 unit computes them; Direct3D's single precision another.
const KnownAnswer KnownAnswers[] = {
    {Reference, "msvcrt", "sse2 x87-53 x87-64", 0x307776f729c6d1bbu},
    {Sse, "msvcrt", "sse2 x87-53 x87-64", 0x2b2bfc96448e61dbu},
    {Reference, "msvcrt", "x87-24", 0xe678abf3ffa1973fu},
    {Sse, "msvcrt", "x87-24", 0xe1d39c44156f7e84u},
    {Reference, "glibc", "sse2 x87-53 x87-64", 0x1f6fa596e2cf7411u},
    {Sse, "glibc", "sse2 x87-53 x87-64", 0xae36f89eae393751u},
    {Reference, "glibc", "x87-24", 0xa73dfc7cbb99a77du},
    {Sse, "glibc", "x87-24", 0xdcac733ff3d035cfu},
};
// Counted here because the header declares the array without its length, so code that includes it
// cannot take its sizeof.
const int KnownAnswerCount = int(sizeof KnownAnswers / sizeof KnownAnswers[0]);

namespace {

// The 64-bit FNV offset basis and prime. Every hash in KnownAnswers rests on them, so a change to
// either makes all the entries useless.
constexpr uint64_t FnvOffset = 0xcbf29ce484222325u;
constexpr uint64_t FnvPrime = 0x100000001b3u;

// Steps replayed between two looks at the wind's walk: the replay keeps their wind steps.
constexpr int ReplayBlockSteps = 16384;

// Comparing and hashing bits, not values, tells -0 from +0 and lets a NaN equal itself. memcpy
// reads them without breaking the aliasing rules.
uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A checked array as its name for the texts and a function that finds it in a given store, so one
// table serves the run's store and the replay's heap copies alike. `count` also tells Where which
// index layout applies.
struct NamedArray {
  const char *name;
  const float *(*of)(const StrandStore &);
  int count;
};
#define KELVANE_ARRAY(field, n) \
  {#field, [](const StrandStore &s) -> const float * { return s.field; }, n}
// The order is part of the hash: moving, adding or dropping an entry changes StateHash and so
// every known answer. It also decides which difference is reported as the first. The shade arrays
// are left out, so a difference there goes unnoticed.
const NamedArray CheckedArrays[] = {
    KELVANE_ARRAY(rootX, StrandCount), KELVANE_ARRAY(rootY, StrandCount),
    KELVANE_ARRAY(rootZ, StrandCount), KELVANE_ARRAY(posX, PointCount),
    KELVANE_ARRAY(posY, PointCount),   KELVANE_ARRAY(posZ, PointCount),
    KELVANE_ARRAY(prevX, PointCount),  KELVANE_ARRAY(prevY, PointCount),
    KELVANE_ARRAY(prevZ, PointCount),  KELVANE_ARRAY(velX, PointCount),
    KELVANE_ARRAY(velY, PointCount),   KELVANE_ARRAY(velZ, PointCount),
};
#undef KELVANE_ARRAY

// The wind's walk of a run from its start: the generator as the initial state left it.
class WindWalk {
 public:
  // The walk lives in the C library's one generator, not in this object. Each new walk reseeds it,
  // so a second walk must not begin before the first has taken its last step.
  WindWalk() {
    std::srand(1);  // the state of a generator that was never seeded
    for (int i = 0; i < InitialStateDraws; ++i) std::rand();
  }
  // The wind step of the next step, and the update that follows it.
  float Next() {
    // Read before the update: the first step gets the step of wind 0, and after n calls `wind` is
    // the value that follows step n, which is what a run's final wind is compared with.
    const float windStep = WindStepOf(wind);
    UpdateWind(wind);
    return windStep;
  }
  float wind = 0.0f;
};

void Step(StepFunction step, StrandStore &s, float windStep, float radius) {
  step(s.rootX, s.rootY, s.rootZ, s.posX, s.posY, s.posZ, s.prevX, s.prevY, s.prevZ, s.velX,
       s.velY, s.velZ, s.shadeX, s.shadeY, s.shadeZ, windStep, radius);
}

// Steps on one thread from the initial state; the wind after them in `wind`.
std::unique_ptr<StrandStore> EarlySteps(const StrandStore &initial, StepFunction step, int steps,
                                        float radius, float &wind) {
  // A copy, so that `initial` stays as it was for the next check; on the heap, as a store takes
  // 4,860,000 bytes.
  auto s = std::make_unique<StrandStore>(initial);
  WindWalk walk;
  for (int n = 0; n < steps; ++n) Step(step, *s, walk.Next(), radius);
  wind = walk.wind;
  return s;
}

// Every ring's steps one after another on one thread, the rings spread over `threads`.
std::unique_ptr<StrandStore> Replay(const StrandStore &initial, RingStepFunction rings,
                                    int64_t steps, float radius, int threads, float &wind) {
  auto s = std::make_unique<StrandStore>(initial);
  WindWalk walk;
  std::vector<float> windSteps;
  windSteps.reserve(size_t(std::min<int64_t>(steps, ReplayBlockSteps)));
  // The control word belongs to a thread, so the caller's is read here and set again in every
  // helper.
  const uint64_t controlWord = ReadControlWord();
  // A thread beyond RingCount would find no ring to take; zero or less still replays on the
  // calling thread.
  threads = std::clamp(threads, 1, RingCount);
  // The increment reads the block's length after the body, so windSteps must stay untouched until
  // then. 40,000 steps go in blocks of 16,384, 16,384 and 7,232; with 0 steps the result is the
  // initial state and wind 0.
  for (int64_t done = 0; done < steps; done += int64_t(windSteps.size())) {
    windSteps.clear();
    // The whole block is drawn here, before any helper starts: the draws form one sequence, and
    // rings on several threads could not share it in order.
    while (int64_t(windSteps.size()) < std::min<int64_t>(steps - done, ReplayBlockSteps))
      windSteps.push_back(walk.Next());
    std::atomic<int> nextRing{0};
    StrandStore &r = *s;
    const auto work = [&] {
      WriteControlWord(controlWord);  // as the run's thread rounds
      // One set of arguments for each thread, since windStep is rewritten before every step.
      StepArguments a = {r.rootX, r.rootY, r.rootZ, r.posX,   r.posY,   r.posZ, r.prevX, r.prevY,
                         r.prevZ, r.velX,  r.velY,  r.velZ,   r.shadeX, r.shadeY, r.shadeZ,
                         0.0f,    radius};
      // fetch_add hands each ring to one thread alone, which takes it through the whole block.
      // This relies on a ring's step needing nothing from the other rings.
      for (int ring; (ring = nextRing.fetch_add(1)) < RingCount;)
        for (const float windStep : windSteps) {
          a.windStep = windStep;
          rings(a, ring, ring + 1);
        }
    };
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread does a share itself; with one thread no helper
    // starts.
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // All rings must reach the end of the block before the next one begins, and the helpers use
    // nextRing and windSteps by reference, so they must end before those are reset or destroyed.
    for (std::thread &helper : helpers) helper.join();
  }
  wind = walk.wind;
  return s;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// Turns an index back into its place, the inverse of RootIndex and PointIndex. Index 2345 is ring
// 23 strand 45 in a root array, but ring 1 point 3 strand 45 in a point array (2345 = 1 × 2000 + 3
// × 100 + 45).
std::string Where(int index, int count) {
  char text[64];
  if (count == StrandCount)
    std::snprintf(text, sizeof text, "ring %d strand %d", index / StrandsPerRing,
                  index % StrandsPerRing);
  else
    std::snprintf(text, sizeof text, "ring %d point %d strand %d", index / RingSize,
                  (index % RingSize) / LayerSize, index % LayerSize);
  return text;
}

// Nine significant digits identify a float; the bits beside them also tell apart NaNs that print
// alike.
std::string Value(float f) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9g (0x%08X)", double(f), unsigned(BitsOf(f)));
  return text;
}

// Recomputes the early steps with the run's kernel and never looks at the run's final store, so it
// also serves runs shorter than KnownAnswerSteps. It stays NotChecked where the kind's bits vary
// or no entry fits.
ValidationCheck KnownAnswerCheck(const RunToCheck &run, const StepKernels &kernels) {
  ValidationCheck check{"knownAnswer", Verdict::NotChecked, {}, {}, {}, {}};
  const char *rand = RandFamily();
  const char *arithmetic = ArithmeticName();
  char compared[256];
  // Filled in before the early returns, so that an unchecked result still says what would have
  // been compared. The temporary string behind c_str() lives until snprintf returns.
  std::snprintf(compared, sizeof compared,
                "the state after step %d (its hash) with the known answer of the %s step for "
                "%s rand() and %s arithmetic",
                KnownAnswerSteps, StepKindName(run.physicsKind),
                rand ? (std::string(rand) + "'s").c_str() : "this C library's", arithmetic);
  check.compared = compared;
  if (!HasProcessorIndependentBits(run.physicsKind)) {
    check.detail = std::string("the ") + StepKindName(run.physicsKind) +
                   " step's last bits depend on the processor's own reciprocal square root "
                   "estimates, which differ between makers";
    return check;
  }
  const KnownAnswer *known = FindKnownAnswer(run.physicsKind, rand, arithmetic);
  if (!known) {
    check.detail = "there is no known answer for this C library's rand() and arithmetic";
    return check;
  }
  float wind = 0.0f;
  const auto early = EarlySteps(*run.initial, kernels.step, KnownAnswerSteps, run.headRadius, wind);
  const uint64_t hash = StateHash(*early, wind);
  check.expected = Hex(known->hash);
  check.got = Hex(hash);
  check.steps = KnownAnswerSteps;
  check.verdict = hash == known->hash ? Verdict::Valid : Verdict::Invalid;
  if (check.verdict == Verdict::Invalid)
    check.detail = "the state's hash is " + check.got + ", the known answer " + check.expected;
  return check;
}

// Uses the same kernel as the run, so it shows whether the run's division into steps and threads
// changed the result, not whether the formulas are right; the other checks cover that. Valid
// unless a single bit differs.
ValidationCheck ReplayCheck(const RunToCheck &run, const StepKernels &kernels) {
  ValidationCheck check{"replay", Verdict::Valid, {}, {}, {}, {}};
  char compared[256];
  std::snprintf(compared, sizeof compared,
                "the state after all %" PRId64
                " steps with the same steps replayed from the initial state, each ring's steps "
                "one after another on one thread",
                run.steps);
  check.compared = compared;
  float wind = 0.0f;
  const auto replay =
      Replay(*run.initial, kernels.rings, run.steps, run.headRadius, run.replayThreads, wind);
  const StateDifference d = CompareStates(*run.final, run.finalWind, *replay, wind);
  check.steps = run.steps;
  check.differing = d.differing;
  check.largestDifference = d.largest;
  if (d.differing > 0 || d.windDiffers) {
    check.verdict = Verdict::Invalid;
    char text[128];
    std::snprintf(text, sizeof text, "%" PRId64 " numbers differ from the replay's", d.differing);
    check.detail = text;
    if (d.differing > 0) check.detail += "; the first, " + d.first;
    if (d.windDiffers)
      check.detail += "; the wind is " + Value(run.finalWind) + ", the replay's " + Value(wind) +
                      " (did something else draw from rand()?)";
  }
  return check;
}

ValidationCheck PortableStepCheck(const RunToCheck &run, const StepKernels &kernels) {
  ValidationCheck check{"portableStep", Verdict::Valid, {}, {}, {}, {}};
  char compared[256];
  std::snprintf(compared, sizeof compared,
                "the positions after step %d with the portable step's from the same state and "
                "wind, to within %g x %g^p at point p of a strand",
                PortableStepSteps, PortableStepTolerance, PortableStepToleranceGrowth);
  check.compared = compared;
  float wind = 0.0f, portableWind = 0.0f;
  const auto got = EarlySteps(*run.initial, kernels.step, PortableStepSteps, run.headRadius, wind);
  // Same winds as above, because EarlySteps starts a fresh walk each time.
  const auto want =
      EarlySteps(*run.initial, StepReference, PortableStepSteps, run.headRadius, portableWind);
  check.steps = PortableStepSteps;
  // Only the tips' limit is reported; the loop below applies each point's own.
  check.tolerance = PortableStepToleranceAt(PointsPerStrand - 1);
  const float *gotArrays[] = {got->posX, got->posY, got->posZ};
  const float *wantArrays[] = {want->posX, want->posY, want->posZ};
  const char *names[] = {"posX", "posY", "posZ"};
  std::string first;
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < PointCount; ++i) {
      const double difference = std::fabs(double(gotArrays[a][i]) - double(wantArrays[a][i]));
      // A NaN on either side fails the test as well.
      if (!(difference <= PortableStepToleranceAt((i % RingSize) / LayerSize))) {
        if (check.differing++ == 0)
          first = std::string(names[a]) + " " + Where(i, PointCount) + " is " +
                  Value(gotArrays[a][i]) + ", the portable step's " + Value(wantArrays[a][i]);
      }
      // Taken over all coordinates, those within tolerance too. Once infinite it stays so, since
      // max keeps the infinity.
      check.largestDifference = std::isnan(difference)
                                    ? INFINITY
                                    : std::max(check.largestDifference, difference);
    }
  if (check.differing > 0) {
    check.verdict = Verdict::Invalid;
    char text[128];
    std::snprintf(text, sizeof text,
                  "%" PRId64 " coordinates lie further from the portable step's; the first, ",
                  check.differing);
    check.detail = text + first;
  }
  return check;
}

}  // namespace

// Point 0 gets 1e-5, point 1 1.5e-5 and point 19, the tip, 1e-5 × 1.5^19, about 0.022.
double PortableStepToleranceAt(int point) {
  return PortableStepTolerance * std::pow(PortableStepToleranceGrowth, point);
}

uint64_t StateHash(const StrandStore &store, float wind) {
  uint64_t hash = FnvOffset;
  const auto add = [&hash](uint32_t word) {
    // XOR before the multiplication is what makes it FNV-1a; the product wraps modulo 2^64.
    hash ^= word;
    hash *= FnvPrime;
  };
  for (const NamedArray &a : CheckedArrays) {
    const float *values = a.of(store);
    for (int i = 0; i < a.count; ++i) add(BitsOf(values[i]));
  }
  add(BitsOf(wind));
  return hash;
}

// Recognises the library by what it returns at run time, so a library that yields the same three
// values counts as that family.
const char *RandFamily() {
  struct Family {
    const char *name;
    int first[3];
  };
  static const Family families[] = {
      {"msvcrt", {41, 18467, 6334}},
      {"glibc", {1804289383, 846930886, 1681692777}},
  };
  std::srand(1);
  int first[3];
  for (int &value : first) value = std::rand();
  for (const Family &f : families)
    if (std::equal(first, first + 3, f.first)) return f.name;
  return nullptr;
}

// An unknown family or arithmetic finds nothing, which KnownAnswerCheck reports as not checked.
const KnownAnswer *FindKnownAnswer(int32_t physicsKind, const char *rand,
                                   const char *arithmetic) {
  if (!rand || !arithmetic) return nullptr;
  const size_t length = std::strlen(arithmetic);
  for (const KnownAnswer &k : KnownAnswers) {
    if (k.physicsKind != physicsKind || std::strcmp(k.rand, rand) != 0) continue;
    // One of the entry's words.
    for (const char *word = k.arithmetic; *word;) {
      const size_t wordLength = std::strcspn(word, " ");
      // The length must match too, or a name that is only the beginning of a word would pass.
      // "x87-64" against "sse2 x87-53 x87-64" fails on length, then on its digits, then matches.
      if (wordLength == length && std::strncmp(word, arithmetic, length) == 0) return &k;
      word += wordLength;
      while (*word == ' ') ++word;
    }
  }
  return nullptr;
}

// Decides which way a kind is checked: the others get no known answer and are held against the
// portable step instead.
bool HasProcessorIndependentBits(int32_t physicsKind) {
  return physicsKind == Reference || physicsKind == Sse;
}

const char *VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Valid: return "valid";
    case Verdict::Invalid: return "invalid";
    default: return "not checked";
  }
}

const char *StepKindName(int32_t physicsKind) {
  const StepKind *k = FindStepKind(physicsKind);
  return k ? k->title : "unknown";
}

StateDifference CompareStates(const StrandStore &got, float gotWind, const StrandStore &want,
                              float wantWind) {
  StateDifference d;
  for (const NamedArray &a : CheckedArrays) {
    const float *g = a.of(got), *w = a.of(want);
    for (int i = 0; i < a.count; ++i) {
      // By bits, so +0 against -0 counts as differing although it adds 0 to `largest`: `differing`
      // can be above 0 while `largest` is 0.
      if (BitsOf(g[i]) == BitsOf(w[i])) continue;
      if (d.differing++ == 0)
        d.first = std::string(a.name) + " " + Where(i, a.count) + " is " + Value(g[i]) +
                  ", the replay's " + Value(w[i]);
      const double difference = std::fabs(double(g[i]) - double(w[i]));
      // A NaN difference becomes infinity, as max would otherwise lose it.
      d.largest = std::isnan(difference) ? INFINITY : std::max(d.largest, difference);
    }
  }
  d.windDiffers = BitsOf(gotWind) != BitsOf(wantWind);
  return d;
}

RunValidation ValidateRun(const RunToCheck &run) {
  return ValidateRun(run, StepKernelsOf(run.physicsKind));
}

RunValidation ValidateRun(const RunToCheck &run, const StepKernels &kernels) {
  RunValidation v;
  // Without both kernels there is nothing to replay; the verdict stays NotChecked and the reason
  // says why.
  if (!kernels.step || !kernels.rings) {
    v.reason = "no simulation step ran";
    return v;
  }
  // Must come first: the condition below reads its verdict as the last one in the list.
  v.checks.push_back(KnownAnswerCheck(run, kernels));
  // Without an exact known answer, the portable step tells a wrong step from a right one.
  if (run.physicsKind != Reference && v.checks.back().verdict == Verdict::NotChecked)
    v.checks.push_back(PortableStepCheck(run, kernels));
  v.checks.push_back(ReplayCheck(run, kernels));
  // One Invalid settles the verdict whatever the order, because Valid replaces only NotChecked. A
  // known answer that was not checked therefore does not stop a good replay from making the run
  // valid.
  for (const ValidationCheck &c : v.checks) {
    if (c.verdict == Verdict::Invalid) v.verdict = Verdict::Invalid;
    if (c.verdict == Verdict::Valid && v.verdict == Verdict::NotChecked) v.verdict = Verdict::Valid;
  }
  return v;
}
