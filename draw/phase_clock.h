// Where the time of a run step goes: laps of a high-resolution counter, taken only in a run
// that is being measured. The clock is handed to each lap point; without one (nullptr), a lap
// point is a single pointer test.
#pragma once

#include <cstdint>

enum Phase : int {
  PhaseSimulation,  // the simulation step and the wind
  PhaseShading,     // the shading vectors
  PhaseDrawing,     // everything else of a frame before it is presented
  PhasePresent,     // SwapBuffers, or the Direct3D present with its recovery
  PhaseStatus,      // reading the run clock and writing the status line
  PhaseCount
};

struct PhaseClock {
  int64_t (*now)();  // counter ticks
  int64_t lapStart;
  int64_t total[PhaseCount];

  void Restart() { lapStart = now(); }
  // The time since the last lap point belongs to phase.
  void Lap(Phase phase) {
    const int64_t t = now();
    total[phase] += t - lapStart;
    lapStart = t;
  }
};

// A lap of the measured run's clock; nothing where no run is measured (clock is nullptr).
inline void LapPhase(PhaseClock *clock, Phase phase) {
  if (clock) clock->Lap(phase);
}
