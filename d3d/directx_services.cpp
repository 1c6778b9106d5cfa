// The default DirectDraw entry points: the platform's own.
#include "d3d/directx_services.h"

DirectXEntryPoints directXEntryPoints = {DirectDrawEnumerateExA, DirectDrawCreateEx};
