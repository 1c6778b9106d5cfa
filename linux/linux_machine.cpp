// Reading the machine's description for the result file of the native program; once, after the run.
#include "linux/linux_machine.h"

#include <GL/gl.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "run/command_line.h"
#include "sim/cpu_probe.h"

namespace {

// Gathers the processor, kernel, distribution, surface and OpenGL facts of a run into one
// MachineInfo, and reads the recorded environment variables through a getenv callback. The OpenGL
// strings need a current context, so they are asked for only when the caller says there is one. A
// null string from glGetString becomes an empty one, as a std::string can't be built from a null
// pointer.
std::string GlString(GLenum name) {
  const GLubyte *text = glGetString(name);
  return text ? reinterpret_cast<const char *>(text) : "";
}

// PRETTY_NAME of os-release, without its quotes; empty where there is none.
std::string DistributionName() {
  for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    std::string line;
    // A file that can't be opened yields no lines, so the search falls through to the next path.
    while (std::getline(file, line)) {
      if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
      std::string value = line.substr(12);
      // The size test keeps a lone quote from counting as both ends; a quoted value of 8
      // characters becomes substr(1, 6).
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return "";
}

}  // namespace

MachineInfo ReadLinuxMachineInfo(const SurfaceFacts &surface, bool openGl) {
  MachineInfo m;
  const CpuIdentity identity = ReadCpuIdentity();
  m.cpuVendor = identity.vendor;
  m.cpuBrand = identity.brand;
  m.cpuFeatureBits = ProbeCpuFeatures();
  // As the command line counts them for --threads.
  m.logicalProcessors = UsableProcessors();
  m.onLinux = true;
  utsname system;
  if (uname(&system) == 0) m.linuxKernel = system.release;
  m.linuxSystem = DistributionName();
  m.xServer = surface.xServer;
  m.openGlBinding = surface.openGlBinding;
  if (openGl) {
    m.hasOpenGl = true;
    m.glVendor = GlString(GL_VENDOR);
    m.glRenderer = GlString(GL_RENDERER);
    m.glVersion = GlString(GL_VERSION);
  }
  m.clientWidth = surface.width;
  m.clientHeight = surface.height;
  return m;
}

void ReadLinuxEnvironment(EnvironmentValue (&values)[2]) {
  ReadRecordedEnvironment(values, [](const char *name, std::string &value) {
    // An unset variable leaves value alone and returns false, which tells it from one set to
    // nothing.
    const char *found = std::getenv(name);
    if (found) value = found;
    return found != nullptr;
  });
}
