// The program's entry: the application object's start-up, then its message loop.
#include "ui/win_app.h"
#include "ui/window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CWinApp *app = AfxGetApp();
  if (!app) return 0;
  if (!app->InitInstance()) return app->ExitInstance();
  // Without a main window nothing could ever end the loop.
  if (!app->m_pMainWnd || !app->m_pMainWnd->m_hWnd) return 1;
  return app->Run();
}
