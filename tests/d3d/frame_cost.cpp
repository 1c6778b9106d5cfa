// Measures what one Direct3D frame costs against one OpenGL frame of the same scene, in one run.
// Not a test: run it by hand under Wine (scripts/test-env.sh PREFIX scripts/wine-run.sh
// d3d_frame_cost.exe [FRAMES [ROUNDS [both|direct3d|opengl [AFTER,...]]]]), AFTER what follows each
// Direct3D present (present_candidates.h; product by default): with several, each round times
// each of them in turn, and the means are compared with the first's. Both in one process only with
// Wine's Direct3D on its own thread (csmt on, Wine's default): with csmt off, a Direct3D frame
// beside an OpenGL context of the same process takes over a second; run each on its own then.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d/direct3d_renderer.h"
#include "d3d/display_framework.h"
#include "draw/opengl_context.h"
#include "draw/opengl_renderer.h"
#include "draw/shading.h"
#include "sim/initial_state.h"
#include "tests/d3d/present_candidates.h"

namespace {

constexpr int ClientWidth = 350;
constexpr int ClientHeight = 327;

HWND MakeWindow(int x, int y) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KelvaneFrameCost";
  windowClass.style = CS_OWNDC;
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"KelvaneFrameCost", L"frame cost", WS_POPUP | WS_VISIBLE, x, y,
                         ClientWidth, ClientHeight, nullptr, nullptr, windowClass.hInstance,
                         nullptr);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Resident memory of this process in kB.
SIZE_T ResidentKilobytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize / 1024;
}

}  // namespace

int main(int argc, char **argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 100;
  const int rounds = argc > 2 ? atoi(argv[2]) : 5;
  const char *which = argc > 3 ? argv[3] : "both";
  const bool useDirect3D = strcmp(which, "opengl") != 0;
  const bool useOpenGl = strcmp(which, "direct3d") != 0;
  constexpr int MaxCandidates = 8;
  AfterPresent candidates[MaxCandidates] = {AfterPresent::Product};
  char names[256] = "product";
  const char *candidateNames[MaxCandidates] = {names};
  int candidateCount = 1;
  if (argc > 4) {
    snprintf(names, sizeof names, "%s", argv[4]);
    candidateCount = 0;
    for (char *name = strtok(names, ","); name != nullptr && candidateCount < MaxCandidates;
         name = strtok(nullptr, ",")) {
      if (!ParseAfterPresent(name, &candidates[candidateCount])) {
        printf("unknown candidate %s\n", name);
        return 2;
      }
      candidateNames[candidateCount++] = name;
    }
  }
  BuildInitialState(InitialHeadRadius);
  ComputeShadingVectors();

  HWND direct3DWindow = MakeWindow(0, 0);
  HWND openGlWindow = MakeWindow(400, 0);
  Pump();
  DisplayFramework *framework = nullptr;
  IDirect3DDevice7 *device = nullptr;
  if (useDirect3D && !InitDirect3D(direct3DWindow, &framework, &device)) {
    printf("Direct3D set-up failed\n");
    return 1;
  }
  HDC dc = GetDC(openGlWindow);
  HGLRC context = nullptr;
  if (useOpenGl && !InitOpenGl(dc, openGlWindow, &context)) {
    printf("OpenGL set-up failed\n");
    return 1;
  }

  double spin = 0.0;
  double direct3DTotal[MaxCandidates] = {}, openGlTotal = 0.0;
  // Alternate them in rounds, so that all see the same state of the machine.
  for (int round = 0; round <= rounds; ++round) {
    double direct3D[MaxCandidates] = {};
    for (int c = 0; useDirect3D && c < candidateCount; ++c) {
      UseAfterPresent(candidates[c]);
      const double start = Seconds();
      for (int frame = 0; frame < frames; ++frame, spin += 0.01) {
        bool began = BeginDirect3DFrame(device, spin);
        if (began) DrawStrandsDirect3D(device);
        EndDirect3DFrame(framework, device, began, nullptr);
        DoAfterPresent(*framework, candidates[c]);
      }
      direct3D[c] = (Seconds() - start) / frames;
    }
    const double start = Seconds();
    for (int frame = 0; useOpenGl && frame < frames; ++frame, spin += 0.01) {
      BeginOpenGlFrame(spin, InitialHeadRadius);
      DrawStrandsOpenGl();
      FinishOpenGlFrame();
      SwapBuffers(dc);
    }
    double openGl = (Seconds() - start) / frames;
    Pump();
    if (round == 0) continue;  // warm-up
    printf("round %d:", round);
    for (int c = 0; c < candidateCount; ++c) {
      direct3DTotal[c] += direct3D[c];
      printf(" Direct3D (%s) %.3f ms,", candidateNames[c], direct3D[c] * 1e3);
    }
    openGlTotal += openGl;
    printf(" OpenGL %.3f ms per frame; resident %zu kB\n", openGl * 1e3,
           static_cast<size_t>(ResidentKilobytes()));
  }
  printf("mean:");
  for (int c = 0; c < candidateCount; ++c) {
    printf(" Direct3D (%s) %.3f ms", candidateNames[c], direct3DTotal[c] / rounds * 1e3);
    if (c > 0) printf(" = %.3f of the first's", direct3DTotal[c] / direct3DTotal[0]);
    printf(",");
  }
  printf(" OpenGL %.3f ms per frame", openGlTotal / rounds * 1e3);
  if (useDirect3D && useOpenGl) {
    printf(", Direct3D (%s) / OpenGL %.2f", candidateNames[0], direct3DTotal[0] / openGlTotal);
  }
  printf("\n");

  if (context != nullptr) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
  }
  ReleaseDC(openGlWindow, dc);
  delete framework;
  return 0;
}
