// What the native program's result file says about the machine: processor, Linux, the surface
// and OpenGL.
#pragma once

#include "run/result_file.h"
#include "linux/run_surface.h"

// openGl: the run's context is current.
MachineInfo ReadLinuxMachineInfo(const SurfaceFacts &surface, bool openGl);

// The environment variables the record keeps, as this process sees them.
void ReadLinuxEnvironment(EnvironmentValue (&values)[2]);
