// The main window's destruction with each back-end: the OpenGL context, then the display framework,
// then the client device context, then the head mesh, with nothing of them left behind.
#include <windows.h>

#include <ddraw.h>
#include <d3d.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/strand_app.h"
#include "app/strand_dlg.h"
#include "d3d/display_framework.h"
#include "res/resource.h"
#include "sim/strand_store.h"
#include "tests/app/import_slot.h"
#include "tests/under_wine.h"

// The import slots the window's code calls through; the test takes them over for the destruction.
extern "C" {
KELVANE_IMPORT_SLOT(wglDeleteContext, 4);
KELVANE_IMPORT_SLOT(ReleaseDC, 8);
}

namespace {

enum class Released { GlContext, ClientDc };

// What was still alive when one release call was made.
struct Release {
  Released what;
  HANDLE handle;
  BOOL result;
  HGLRC current;  // the thread's OpenGL context; Wine's Direct3D may leave its own current
  ULONG directDrawReferences;  // with the test's own one; 0 when there is no framework
  bool headMeshAlive;
};

Release releases[8];
int releaseCount = 0;
IDirectDraw7 *heldDirectDraw = nullptr;
decltype(&::wglDeleteContext) realDeleteContext = nullptr;
decltype(&::ReleaseDC) realReleaseDc = nullptr;

ULONG References(IUnknown *object) {
  if (object == nullptr) return 0;
  object->AddRef();
  return object->Release();
}

void Record(Released what, HANDLE handle, BOOL result) {
  if (releaseCount == int(sizeof releases / sizeof releases[0])) return;
  releases[releaseCount++] = {what,
                              handle,
                              result,
                              wglGetCurrentContext(),
                              References(heldDirectDraw),
                              headMeshVertices != nullptr};
}

BOOL WINAPI DeleteContextSeen(HGLRC context) {
  const HGLRC current = wglGetCurrentContext();
  const BOOL result = realDeleteContext(context);
  Record(Released::GlContext, context, result);
  releases[releaseCount - 1].current = current;
  return result;
}

int WINAPI ReleaseDcSeen(HWND window, HDC dc) {
  const int result = realReleaseDc(window, dc);
  Record(Released::ClientDc, dc, result);
  return result;
}

struct BackEnds {
  const char *name;
  bool openGl;
  bool direct3D;
};

void PrintTo(const BackEnds &backEnds, std::ostream *out) { *out << backEnds.name; }

class ReleaseOrderTest : public testing::TestWithParam<BackEnds> {
 protected:
  // Builds the window as the first DriveStep does after the options, draws a frame, destroys it.
  void RunAndDestroy() {
    releaseCount = 0;
    CStrandDlg *dialog = new CStrandDlg(theApp.session);
    ASSERT_TRUE(dialog->Create(IDD_MAIN));
    theApp.m_pMainWnd = dialog;
    const HWND window = dialog->m_hWnd;
    dialog->ShowWindow(SW_SHOW);
    dialog->graphicsOn = 1;
    RunShell &shell = *dialog;
    shell.CreateClientDc();
    clientDc = dialog->clientDc->GetSafeHdc();
    if (GetParam().openGl) {
      ASSERT_EQ(1, dialog->InitOpenGl());
    }
    if (GetParam().direct3D) {
      ASSERT_EQ(1, dialog->InitDirect3D());
    }
    // With both, Wine's Direct3D present on a window that has an OpenGL pixel format takes seconds.
    dialog->graphicsApi = GetParam().openGl ? OpenGl : Direct3D;
    dialog->RenderFrame(nullptr);
    glContext = dialog->glContext;
    if (DisplayFramework *framework = dialog->d3dFramework) {
      heldDirectDraw = framework->directDraw;
      heldDirectDraw->AddRef();
    }

    realDeleteContext = __imp_wglDeleteContext;
    realReleaseDc = __imp_ReleaseDC;
    SetImport(&__imp_wglDeleteContext, &DeleteContextSeen);
    SetImport(&__imp_ReleaseDC, &ReleaseDcSeen);
    DestroyWindow(window);
    SetImport(&__imp_wglDeleteContext, realDeleteContext);
    SetImport(&__imp_ReleaseDC, realReleaseDc);

    EXPECT_FALSE(IsWindow(window));
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }

  // The test's reference must be the last one: the device and every surface hold DirectDraw, so
  // its count reaching zero shows the framework let go of them all.
  void DropDirectDraw() {
    if (heldDirectDraw) {
      EXPECT_EQ(0u, heldDirectDraw->Release());
    }
    heldDirectDraw = nullptr;
  }

  HDC clientDc = nullptr;
  HGLRC glContext = nullptr;
};

TEST_P(ReleaseOrderTest, ReleasesContextFrameworkDcAndMeshInOrder) {
  // A first window loads what the drivers keep for the process; the second one is counted.
  RunAndDestroy();
  DropDirectDraw();
  DWORD gdiBefore = 0;
  const bool countsGdi = CountGdiObjects(&gdiBefore, "the window's GDI object balance");
  RunAndDestroy();
  if (HasFatalFailure()) return;

  int next = 0;
  if (GetParam().openGl) {
    ASSERT_LT(next, releaseCount);
    const Release &context = releases[next++];
    EXPECT_EQ(Released::GlContext, context.what);
    EXPECT_EQ(glContext, context.handle);
    EXPECT_TRUE(context.result);
    EXPECT_EQ(nullptr, context.current);  // made not current before it goes
    if (GetParam().direct3D) {
      EXPECT_GT(context.directDrawReferences, 1u);  // the framework still holds its objects
    }
    EXPECT_TRUE(context.headMeshAlive);
  }
  ASSERT_LT(next, releaseCount);
  const Release &dc = releases[next++];
  EXPECT_EQ(Released::ClientDc, dc.what);
  EXPECT_EQ(clientDc, dc.handle);
  EXPECT_EQ(1, dc.result);
  if (GetParam().openGl) {
    EXPECT_NE(glContext, dc.current);
  }
  if (GetParam().direct3D) {
    EXPECT_EQ(1u, dc.directDrawReferences);  // only the test's own: the framework is gone
  }
  EXPECT_TRUE(dc.headMeshAlive);
  EXPECT_EQ(next, releaseCount);  // nothing released twice

  EXPECT_EQ(nullptr, headMeshVertices);
  if (GetParam().openGl) {
    EXPECT_NE(glContext, wglGetCurrentContext());
  }
  DropDirectDraw();
  if (countsGdi) {
    EXPECT_EQ(gdiBefore, GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReleaseOrderTest,
                         testing::Values(BackEnds{"OpenGl", true, false},
                                         BackEnds{"Direct3D", false, true},
                                         BackEnds{"Both", true, true}),
                         [](const testing::TestParamInfo<BackEnds> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
