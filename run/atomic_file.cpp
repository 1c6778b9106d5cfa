// Writing a file whole or not at all: a temporary file beside it, renamed over it at the end.
#include "run/atomic_file.h"

#include <string>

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

// What a path names: nothing yet, a file, a folder, or something else (a device, a pipe, a
// socket), which a result must not replace nor be written into.
enum class Kind { Missing, File, Folder, Other };

// The longest file name most file systems take, in bytes of its UTF-8 spelling.
constexpr size_t NameLimit = 255;

// The temporary file beside path: its name with ".tmp-<pid>", the name cut (at a character's
// start) where both would pass the file system's limit.
std::string TemporaryPath(const std::string &path, unsigned long pid) {
  const std::string suffix = ".tmp-" + std::to_string(pid);
  const size_t slash = path.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t nameEnd = path.size();
  if (nameEnd - nameStart + suffix.size() > NameLimit) {
    nameEnd = nameStart + (NameLimit - suffix.size());
    while (nameEnd > nameStart && (static_cast<unsigned char>(path[nameEnd]) & 0xC0) == 0x80)
      --nameEnd;
  }
  return path.substr(0, nameEnd) + suffix;
}

#ifdef _WIN32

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
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

std::string TemporaryPath(const std::string &path) {
  return TemporaryPath(path, GetCurrentProcessId());
}

Kind KindOf(const std::string &path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device name such as NUL has no attributes to read: its handle tells.
    HANDLE device = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return Kind::Missing;
    CloseHandle(device);
    return Kind::Other;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
  // Opened for no access at all, which neither blocks on a pipe nor changes anything.
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Kind::File;  // let the write say what is wrong
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_DISK ? Kind::File : Kind::Other;
}

// Creates (or empties) the file and writes text into it, flushed to the disk; false with the
// reason, which names `shown`, the file the user asked for.
bool WriteNew(const std::string &path, const std::string &text, const std::string &shown,
              std::string &error) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create " + shown + ": " + LastError();
    return false;
  }
  DWORD written = 0;
  std::string reason;
  if (!text.empty() && !WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr))
    reason = LastError();
  else if (written != text.size())
    reason = "only " + std::to_string(written) + " of " + std::to_string(text.size()) +
             " bytes could be written (the disk is full?)";
  else if (!FlushFileBuffers(file))
    reason = LastError();
  bool ok = reason.empty();
  if (!ok) error = "cannot write " + shown + ": " + reason;
  if (!CloseHandle(file) && ok) {
    error = "cannot write " + shown + ": " + LastError();
    ok = false;
  }
  return ok;
}

bool Rename(const std::string &from, const std::string &to, std::string &error) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = "cannot write " + to + ": " + LastError();
  return false;
}

void Remove(const std::string &path) { DeleteFileW(Wide(path).c_str()); }

#else

std::string TemporaryPath(const std::string &path) {
  return TemporaryPath(path, static_cast<unsigned long>(getpid()));
}

Kind KindOf(const std::string &path) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) return Kind::Missing;
  if (S_ISDIR(s.st_mode)) return Kind::Folder;
  return S_ISREG(s.st_mode) ? Kind::File : Kind::Other;
}

bool WriteNew(const std::string &path, const std::string &text, const std::string &shown,
              std::string &error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + shown + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
    } else {
      done += size_t(n);
    }
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) error = "cannot write " + shown + ": " + std::strerror(errno);
  if (close(fd) != 0 && ok) {
    error = "cannot write " + shown + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool Rename(const std::string &from, const std::string &to, std::string &error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  error = "cannot write " + to + ": " + std::strerror(errno);
  return false;
}

void Remove(const std::string &path) { unlink(path.c_str()); }

#endif

// Only a file or nothing may be replaced: a rename over a device or a pipe would replace the
// device or the pipe itself.
bool CanReplace(const std::string &path, std::string &error) {
  switch (KindOf(path)) {
    case Kind::Folder:
      error = path + " is a folder";
      return false;
    case Kind::Other:
      error = path + " is not a regular file (a device or a pipe?)";
      return false;
    default:
      return true;
  }
}

}  // namespace

bool WriteFileAtomically(const std::string &path, const std::string &text, std::string &error) {
  if (!CanReplace(path, error)) return false;
  const std::string temporary = TemporaryPath(path);
  if (WriteNew(temporary, text, path, error) && Rename(temporary, path, error)) return true;
  Remove(temporary);
  return false;
}

bool CanCreateResultFile(const std::string &path, size_t bytes, std::string &error) {
  if (!CanReplace(path, error)) return false;
  // A file of the result's size, flushed: a full disk or a quota shows now, not after the run.
  const std::string temporary = TemporaryPath(path);
  const bool ok = WriteNew(temporary, std::string(bytes, ' '), path, error);
  Remove(temporary);
  return ok;
}
