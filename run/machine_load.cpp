// The machine's load during a run, from two readings of the processor times.
#include "run/machine_load.h"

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
  // By hand: the 32-bit program's C library has no scanf of 64-bit numbers on Windows XP.
  if (text.compare(0, 4, "cpu ") != 0) return false;
  size_t at = 4;
  uint64_t field[8];
  for (uint64_t &f : field) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    f = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      f = f * 10 + uint64_t(text[at] - '0');
  }
  total = 0;
  for (const uint64_t f : field) total += f;
  steal = field[7];
  return true;
}
