// CString: a wide-character text string, with loading from the string table.
#pragma once

#include <windows.h>

#include <string>

class CString {
 public:
  CString() = default;
  CString(const wchar_t *text) : text_(text ? text : L"") {}
  // Our sources and the run driver speak UTF-8.
  explicit CString(const char *utf8);

  CString &operator=(const wchar_t *text);
  CString &operator=(const char *utf8);
  bool operator==(const wchar_t *other) const { return text_ == (other ? other : L""); }

  operator const wchar_t *() const { return text_.c_str(); }
  int GetLength() const { return int(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }

  // The string resource id of the program's module; FALSE, and empty, when there is none.
  BOOL LoadString(UINT id);

  // Writable room for length characters and a terminator; ReleaseBuffer trims at the terminator.
  wchar_t *GetBuffer(int length);
  void ReleaseBuffer();

 private:
  std::wstring text_;
};
