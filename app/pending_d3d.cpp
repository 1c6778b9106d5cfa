// Stand-ins while the Direct3D renderer is not built: Direct3D cannot start.
#include "d3d/direct3d_renderer.h"

int InitDirect3D(HWND, DisplayFramework **, IDirect3DDevice7 **) { return 0; }
bool BeginDirect3DFrame(IDirect3DDevice7 *, double) { return false; }
void DrawStrandsDirect3D(IDirect3DDevice7 *) {}
void EndDirect3DFrame(DisplayFramework *, IDirect3DDevice7 *, bool) {}
