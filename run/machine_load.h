// How much of the machine other processes used while a run lasted, from the processor times that
// the system and the host count at the run's start and end.
#pragma once

#include <cstdint>
#include <string>

// The processor times at one moment.
struct ProcessorTimes {
  bool known = false;     // the system's and this process's times were read
  uint64_t wall = 0;      // a steady clock, in 100-ns units
  uint64_t systemIdle = 0, systemBusy = 0;  // of all processors together, in 100-ns units
  uint64_t processBusy = 0;                 // this process's kernel and user time
  // Under Wine, the host's /proc/stat where it can be read: its first line's ticks.
  bool hostKnown = false;
  uint64_t hostSteal = 0, hostTotal = 0;
};

// A run is on a busy machine when other processes used more than this share of all the
// processors' time while it lasted, or the host's hypervisor took more than this share of it.
constexpr double BusyOtherShare = 0.10;
constexpr double BusyStealShare = 0.02;

struct MachineLoad {
  bool known = false;
  double seconds = 0;
  double processors = 0;       // processor time there was per second: the processors counted
  double ownProcessors = 0;    // this process's processor time per second of the run
  double otherProcessors = 0;  // the other processes'
  double otherShare = 0;       // otherProcessors of processors
  bool stealKnown = false;
  double stealShare = 0;  // the share of the host's processor time its hypervisor took
  bool busy = false;
};

MachineLoad LoadBetween(const ProcessorTimes &start, const ProcessorTimes &end);

// The first line of /proc/stat, "cpu  user nice system idle iowait irq softirq steal ...":
// steal and the sum of those eight (guest time is counted in user already). False when the
// text has no such line.
bool ParseProcStat(const std::string &text, uint64_t &steal, uint64_t &total);
