// The processor times Linux counts: the machine's from /proc/stat (with the hypervisor's steal),
// this process's from its own clock.
#include "run/processor_times.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

uint64_t HundredNanoseconds(const timespec &t) {
  return uint64_t(t.tv_sec) * 10000000u + uint64_t(t.tv_nsec) / 100u;
}

}  // namespace

ProcessorTimes ReadProcessorTimes() {
  ProcessorTimes t;
  timespec now, own;
  clock_gettime(CLOCK_MONOTONIC, &now);
  t.wall = HundredNanoseconds(now);
  std::ifstream file("/proc/stat");
  std::string line;
  unsigned long long f[8];
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (!std::getline(file, line) || ticksPerSecond <= 0 ||
      std::sscanf(line.c_str(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                  &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]) != 8 ||
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0)
    return t;
  const double unit = 1e7 / double(ticksPerSecond);
  t.known = true;
  // user, nice, system, idle, iowait, irq, softirq, steal: waiting for the disk is idle time;
  // steal is the hypervisor's, counted apart as Windows under Wine counts it.
  t.systemIdle = uint64_t(double(f[3] + f[4]) * unit);
  t.systemBusy = uint64_t(double(f[0] + f[1] + f[2] + f[5] + f[6]) * unit);
  t.processBusy = HundredNanoseconds(own);
  t.hostKnown = ParseProcStat(line, t.hostSteal, t.hostTotal);
  return t;
}
