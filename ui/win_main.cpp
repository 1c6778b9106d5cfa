// The program's entry: the application object's start-up, then its message loop.
#include "ui/win_app.h"
#include "ui/window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CWinApp *app = AfxGetApp();
  if (!app || !app->InitInstance()) return 0;
  // Without a main window nothing could ever end the loop.
  if (!app->m_pMainWnd || !app->m_pMainWnd->m_hWnd) return 1;
  return app->Run();
}
