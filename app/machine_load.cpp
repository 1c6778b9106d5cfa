// The machine's load during a run, from two readings of the processor times.
#include "app/machine_load.h"

#include <cstdio>

MachineLoad LoadBetween(const ProcessorTimes &start, const ProcessorTimes &end) {
  MachineLoad load;
  if (!start.known || !end.known || end.wall <= start.wall) return load;
  load.known = true;
  load.seconds = double(end.wall - start.wall) * 1e-7;
  // The counters only grow; a reading that went back counts as nothing.
  const auto grown = [](uint64_t a, uint64_t b) { return b > a ? double(b - a) * 1e-7 : 0.0; };
  const double idle = grown(start.systemIdle, end.systemIdle);
  const double busy = grown(start.systemBusy, end.systemBusy);
  const double own = grown(start.processBusy, end.processBusy);
  const double all = idle + busy;
  load.processors = all / load.seconds;
  load.ownProcessors = own / load.seconds;
  // The system counts in ticks of its own; this process's share of them cannot be more than all.
  const double others = busy > own ? busy - own : 0.0;
  load.otherProcessors = others / load.seconds;
  load.otherShare = all > 0 ? others / all : 0.0;
  if (start.hostKnown && end.hostKnown && end.hostTotal > start.hostTotal) {
    load.stealKnown = true;
    const uint64_t steal = end.hostSteal > start.hostSteal ? end.hostSteal - start.hostSteal : 0;
    load.stealShare = double(steal) / double(end.hostTotal - start.hostTotal);
  }
  load.busy = load.otherShare > BusyOtherShare || (load.stealKnown && load.stealShare > BusyStealShare);
  return load;
}

bool ParseProcStat(const std::string &text, uint64_t &steal, uint64_t &total) {
  unsigned long long field[8];
  int used = 0;
  if (std::sscanf(text.c_str(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu%n", &field[0],
                  &field[1], &field[2], &field[3], &field[4], &field[5], &field[6], &field[7],
                  &used) != 8 ||
      used == 0)
    return false;
  total = 0;
  for (unsigned long long f : field) total += f;
  steal = field[7];
  return true;
}
