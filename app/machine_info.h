// What the record of a run says about the machine: processor, system, drawing interface, window.
#pragma once

#include <windows.h>

#include "run/result_file.h"

class DisplayFramework;

// openGl: the run's context is current. framework: the Direct3D run's, or null.
MachineInfo ReadMachineInfo(HWND window, bool openGl, const DisplayFramework *framework);

// The environment variables the record keeps, as this process sees them.
void ReadRecordedEnvironment(EnvironmentValue (&values)[2]);
