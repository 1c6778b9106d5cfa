// Reading the processor times of the machine, of this process and, under Wine, of the host.
#pragma once

#include "run/machine_load.h"

ProcessorTimes ReadProcessorTimes();
