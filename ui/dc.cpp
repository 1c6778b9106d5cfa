// Taking and giving back the device contexts of a window.
#include "ui/dc.h"

#include "ui/window.h"

CClientDC::CClientDC(CWnd *window) : window_(window->m_hWnd) { m_hDC = ::GetDC(window_); }

CClientDC::~CClientDC() {
  if (m_hDC) ::ReleaseDC(window_, m_hDC);
}

CPaintDC::CPaintDC(CWnd *window) : m_ps{}, window_(window->m_hWnd) {
  m_hDC = ::BeginPaint(window_, &m_ps);
}

CPaintDC::~CPaintDC() { ::EndPaint(window_, &m_ps); }
