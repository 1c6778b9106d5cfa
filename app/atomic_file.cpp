// Writing a file whole or not at all: a temporary file beside it, renamed over it at the end.
#include <string>

#include "app/result_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

#ifdef _WIN32

// Writes a file by way of a temporary one in the same folder, so that the target never holds
// half-written text. WriteFileAtomically has WriteNew write and flush the temporary file, then
// Rename puts it over the target; if either fails, the temporary file is removed and the target is
// left as it was. CanCreateResultFile tries the same creation without opening the target. The
// Windows and POSIX halves define the same set of helpers, and the two public functions are
// written once on top of them.
std::wstring Wide(const std::string &utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

std::string LastError() {
  const DWORD code = GetLastError();
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                 text, sizeof text, nullptr);
  std::string message = text;
  // System messages end in a full stop and a line break, so "Access is denied.\r\n" becomes
  // "Access is denied" and the error stays on one line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

// The process id keeps two processes writing the same path apart; the same folder keeps the rename
// on one volume.
std::string TemporaryPath(const std::string &path) {
  return path + ".tmp-" + std::to_string(GetCurrentProcessId());
}

bool IsFolder(const std::string &path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so a missing path must be
  // ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates (or empties) the file and writes text into it; false with the reason.
bool WriteNew(const std::string &path, const std::string &text, std::string &error) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create " + path + ": " + LastError();
    return false;
  }
  DWORD written = 0;
  bool ok = text.empty() || (WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
                             written == text.size());
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  ok = ok && FlushFileBuffers(file);
  if (!ok) error = "cannot write " + path + ": " + LastError();
  // The handle is closed after a failure too, but a failing close then keeps the earlier message.
  if (!CloseHandle(file) && ok) {
    error = "cannot write " + path + ": " + LastError();
    ok = false;
  }
  return ok;
}

bool Rename(const std::string &from, const std::string &to, std::string &error) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = "cannot rename " + from + " to " + to + ": " + LastError();
  return false;
}

void Remove(const std::string &path) { DeleteFileW(Wide(path).c_str()); }

#else

std::string TemporaryPath(const std::string &path) {
  return path + ".tmp-" + std::to_string(getpid());
}

bool IsFolder(const std::string &path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool WriteNew(const std::string &path, const std::string &text, std::string &error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  // write may take only part of the text: if 4096 of 10000 bytes go, the next turn offers the
  // remaining 5904.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A signal arrived before anything was written, so the same piece is offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  if (close(fd) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool Rename(const std::string &from, const std::string &to, std::string &error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  error = "cannot rename " + from + " to " + to + ": " + std::strerror(errno);
  return false;
}

void Remove(const std::string &path) { unlink(path.c_str()); }

#endif

}  // namespace

bool WriteFileAtomically(const std::string &path, const std::string &text, std::string &error) {
  const std::string temporary = TemporaryPath(path);
  // The rename is reached only after a complete write; whichever step fails has set error.
  if (WriteNew(temporary, text, error) && Rename(temporary, path, error)) return true;
  Remove(temporary);
  return false;
}

bool CanCreateResultFile(const std::string &path, std::string &error) {
  // A temporary file could be created beside a folder, but never renamed over it, so this is asked
  // first.
  if (IsFolder(path)) {
    error = path + " is a folder";
    return false;
  }
  const std::string temporary = TemporaryPath(path);
  const bool ok = WriteNew(temporary, std::string(), error);
  Remove(temporary);
  return ok;
}
