// The order of the system calls that write a result file whole or not at all: the text into the
// temporary file, flushed to the disk, the file closed, and only then renamed over FILE. A rename
// before the flush could leave an empty or partial FILE after a power cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/atomic_file.h"
#include "run/result_file.h"

#ifdef _WIN32
#include <windows.h>

#include "tests/app/import_slot.h"

extern "C" {
KELVANE_IMPORT_SLOT(CreateFileW, 28);
KELVANE_IMPORT_SLOT(WriteFile, 20);
KELVANE_IMPORT_SLOT(FlushFileBuffers, 4);
KELVANE_IMPORT_SLOT(CloseHandle, 4);
KELVANE_IMPORT_SLOT(MoveFileExW, 12);
}
#else
#include <unistd.h>
#endif

namespace {

// The calls on the temporary file, in order, a run of writes as one; and the rename's names.
std::vector<std::string> calls;
std::string renamedFrom, renamedTo;
bool recording = false;

void Record(const char *call) {
  if (!calls.empty() && calls.back() == call && calls.back() == "write") return;
  calls.push_back(call);
}

#ifdef _WIN32
HANDLE temporary = INVALID_HANDLE_VALUE;
decltype(&::CreateFileW) realCreateFile;
decltype(&::WriteFile) realWriteFile;
decltype(&::FlushFileBuffers) realFlush;
decltype(&::CloseHandle) realClose;
decltype(&::MoveFileExW) realMove;

std::string Narrow(const wchar_t *wide) {
  std::string text;
  for (; *wide; ++wide) text += char(*wide);  // the test's names are ASCII
  return text;
}

HANDLE WINAPI CreateSeen(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile) {
  HANDLE h = realCreateFile(name, access, share, security, disposition, flags, templateFile);
  if (recording && (access & GENERIC_WRITE) && Narrow(name).find(".tmp-") != std::string::npos) {
    temporary = h;
    Record("create");
  }
  return h;
}
BOOL WINAPI WriteSeen(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED o) {
  if (recording && h == temporary) Record("write");
  return realWriteFile(h, data, size, written, o);
}
BOOL WINAPI FlushSeen(HANDLE h) {
  if (recording && h == temporary) Record("flush");
  return realFlush(h);
}
BOOL WINAPI CloseSeen(HANDLE h) {
  if (recording && h == temporary) {
    Record("close");
    temporary = INVALID_HANDLE_VALUE;
  }
  return realClose(h);
}
BOOL WINAPI MoveSeen(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (recording) {
    Record((flags & MOVEFILE_WRITE_THROUGH) && (flags & MOVEFILE_REPLACE_EXISTING)
               ? "rename"
               : "rename without write-through");
    renamedFrom = Narrow(from);
    renamedTo = Narrow(to);
  }
  return realMove(from, to, flags);
}

struct Watch {
  Watch() {
    realCreateFile = __imp_CreateFileW;
    realWriteFile = __imp_WriteFile;
    realFlush = __imp_FlushFileBuffers;
    realClose = __imp_CloseHandle;
    realMove = __imp_MoveFileExW;
    SetImport(&__imp_CreateFileW, &CreateSeen);
    SetImport(&__imp_WriteFile, &WriteSeen);
    SetImport(&__imp_FlushFileBuffers, &FlushSeen);
    SetImport(&__imp_CloseHandle, &CloseSeen);
    SetImport(&__imp_MoveFileExW, &MoveSeen);
  }
  ~Watch() {
    SetImport(&__imp_CreateFileW, realCreateFile);
    SetImport(&__imp_WriteFile, realWriteFile);
    SetImport(&__imp_FlushFileBuffers, realFlush);
    SetImport(&__imp_CloseHandle, realClose);
    SetImport(&__imp_MoveFileExW, realMove);
  }
};

std::string Folder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return Narrow(folder);
}
void RemoveFile(const std::string &path) { DeleteFileA(path.c_str()); }
unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
// The linker sends the writer's calls here (--wrap); each goes on to the C library's own. While
// recording, only the writer makes such calls, on its temporary file alone (it only looks at
// FILE through stat).
}  // namespace
extern "C" {
ssize_t __real_write(int fd, const void *data, size_t size);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char *from, const char *to);

ssize_t __wrap_write(int fd, const void *data, size_t size) {
  if (recording) Record("write");
  return __real_write(fd, data, size);
}
int __wrap_fsync(int fd) {
  if (recording) Record("flush");
  return __real_fsync(fd);
}
int __wrap_close(int fd) {
  if (recording) Record("close");
  return __real_close(fd);
}
int __wrap_rename(const char *from, const char *to) {
  if (recording) {
    Record("rename");
    renamedFrom = from;
    renamedTo = to;
  }
  return __real_rename(from, to);
}
}
namespace {
struct Watch {};
std::string Folder() { return "/tmp/"; }
void RemoveFile(const std::string &path) { unlink(path.c_str()); }
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

TEST(AtomicWriteOrderTest, WritesFlushesClosesThenRenames) {
  const std::string path = Folder() + "kelvane-order-" + std::to_string(ProcessId()) + ".json";
  RemoveFile(path);
  calls.clear();
  std::string error;
  bool written;
  {
    const Watch watch;
    (void)watch;
    recording = true;
    written = WriteFileAtomically(path, std::string(100000, 'x') + "\n", error);
    recording = false;
  }
  RemoveFile(path);
  ASSERT_TRUE(written) << error;
#ifdef _WIN32
  const std::vector<std::string> order = {"create", "write", "flush", "close", "rename"};
#else
  const std::vector<std::string> order = {"write", "flush", "close", "rename"};
#endif
  EXPECT_EQ(order, calls);
  EXPECT_EQ(path, renamedTo);
  EXPECT_EQ(path + ".tmp-" + std::to_string(ProcessId()), renamedFrom);
}

}  // namespace
