// Writing to the standard streams from a program of the window subsystem.
#include "app/console_text.h"

#include <windows.h>

namespace {

// Delivers UTF-8 text to standard output or error, and turns wide and code-page text into UTF-8.
// WriteStandardStream gets its handle from StreamHandle, which falls back to the parent's console,
// and silently drops the text when no usable handle results. Utf8FromSystemCodePage goes by way of
// UTF-16 and ends in Utf8.
bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A window program started from a console gets no standard handles: borrow the parent's console.
HANDLE StreamHandle(StandardStream stream) {
  const DWORD which = stream == StandardStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  HANDLE handle = GetStdHandle(which);
  if (Usable(handle)) return handle;
  // Kept for the life of the process and shared by both streams, since a process has one console
  // at most.
  static HANDLE console = INVALID_HANDLE_VALUE;
  if (console == INVALID_HANDLE_VALUE && AttachConsole(ATTACH_PARENT_PROCESS))
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  return console;
}

}  // namespace

void WriteStandardStream(StandardStream stream, const std::string &utf8) {
  HANDLE handle = StreamHandle(stream);
  if (!Usable(handle) || utf8.empty()) return;
  DWORD mode = 0, written = 0;
  // Succeeds for console handles only, which tells a console from a pipe or a file; those get the
  // UTF-8 bytes unchanged.
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16, whatever its code page.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
    WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle, utf8.data(), DWORD(utf8.size()), &written, nullptr);
  }
}

std::string Utf8FromSystemCodePage(const char *text) {
  if (!text || !*text) return std::string();
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // 0 is a failed conversion, 1 the terminator alone.
  if (n <= 1) return std::string();
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  return Utf8(wide.c_str());
}

std::string Utf8(const wchar_t *wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  // n counts the terminator: é gives n = 3 and a string of 2 bytes, and the conversion's closing
  // zero lands on the string's own.
  std::string text(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
  return text;
}
