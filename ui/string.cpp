// CString's conversions and the string table.
#include "ui/string.h"

#include <cwchar>

namespace {

// Fills a CString from UTF-8, wide text or the string table, with null or failed input giving an
// empty string, and lends its storage to Win32 calls between GetBuffer and ReleaseBuffer.
std::wstring FromUtf8(const char *utf8) {
  if (!utf8 || !*utf8) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  // The length includes the terminator: "ab" gives 3, so the text holds 2.
  std::wstring text(size_t(length - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
  return text;
}

}  // namespace

CString::CString(const char *utf8) : text_(FromUtf8(utf8)) {}

CString &CString::operator=(const wchar_t *text) {
  text_ = text ? text : L"";
  return *this;
}

CString &CString::operator=(const char *utf8) {
  text_ = FromUtf8(utf8);
  return *this;
}

BOOL CString::LoadString(UINT id) {
  // With a zero length LoadStringW hands back a pointer into the resource itself.
  const wchar_t *resource = nullptr;
  const int length =
      ::LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t *>(&resource), 0);
  if (length <= 0 || !resource) {
    text_.clear();
    return FALSE;
  }
  // String resources are not null-terminated, so the length has to bound the copy.
  text_.assign(resource, size_t(length));
  return TRUE;
}

wchar_t *CString::GetBuffer(int length) {
  if (length < 0) length = 0;
  text_.resize(size_t(length));
  return text_.data();
}

// Cuts at the first null, dropping whatever room the writer left unused.
void CString::ReleaseBuffer() { text_.resize(std::wcslen(text_.c_str())); }
