// The Direct3D 7 back-end of the main window (Windows only).
#pragma once

#include <windows.h>

class DisplayFramework;
struct IDirect3DDevice7;
struct PhaseClock;

// Makes the display framework on window (stored in *d3dFramework even when opening fails, for
// its owner to delete), borrows its device into *d3dDevice and sets the fixed state. 1 or 0.
int InitDirect3D(HWND window, DisplayFramework **d3dFramework, IDirect3DDevice7 **d3dDevice);
// Clear, world, view, material, BeginScene and the head strip; true when the scene began.
bool BeginDirect3DFrame(IDirect3DDevice7 *device, double spinAngle);
// The 5,000 strands as line strips from the strand store.
void DrawStrandsDirect3D(IDirect3DDevice7 *device);
// EndScene when the scene began, then present, and recover the surfaces when they were lost;
// the drawing and the present are lapped on phases, the measured run's clock (or nullptr).
void EndDirect3DFrame(DisplayFramework *framework, IDirect3DDevice7 *device, bool sceneBegan,
                      PhaseClock *phases);
