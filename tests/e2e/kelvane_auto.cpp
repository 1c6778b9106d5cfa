// Drives another program's windows from outside, for the run command and the end-to-end tests:
// waits for windows by their exact title, clicks buttons, reads edit boxes, types keys.
//
// Usage: kelvane_auto COMMAND TITLE [ARGS...]; exit code 0 on success, 1 on failure or timeout,
// 2 on a usage error. Titles are matched exactly against visible top-level windows.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// Runs one command per process against a window found by its title, and reports through the exit
// code, with results on stdout and messages on stderr. main turns the wide command line into
// arguments and passes them to Run. Run first handles the commands that work without a window or
// expect it to be absent, then looks the window up, then the control for those commands that need
// one. Messages whose effect a test checks next are sent with a timeout, while close and system
// commands are posted and return at once.
const int kPollMs = 50;
const double kDefaultWaitSeconds = 30.0;

void Print(const std::wstring& text) {
  // The size counts the terminating zero because the length is given as -1. The string is
  // therefore made one shorter, and empty text, with a size of 1, skips the second call.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size - 1 : 0, '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
  bytes += '\n';
  fwrite(bytes.data(), 1, bytes.size(), stdout);
  fflush(stdout);
}

// The format must hold exactly one %ls, which takes the text of what.
void Fail(const wchar_t* format, const std::wstring& what) {
  wchar_t text[512];
  swprintf(text, 512, format, what.c_str());
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
  fprintf(stderr, "kelvane_auto: %s\n", bytes.c_str());
}

// Carries the wanted title into the enumeration and the match back out. The title is borrowed,
// which is enough because EnumWindows returns after its last callback.
struct Search {
  const std::wstring* title;
  HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t text[256];
  int length = GetWindowTextW(window, text, 256);
  // The whole title has to match, including case. Returning TRUE moves on to the next window, and
  // FALSE below ends the enumeration at the first match.
  if (search->title->compare(0, std::wstring::npos, text, length) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindByTitle(const std::wstring& title) {
  Search search = {&title, nullptr};
  // The return value is no guide here: EnumWindows also returns FALSE when the callback stops it
  // on a match.
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls for the window until it shows up or the time runs out.
HWND WaitFor(const std::wstring& title, double seconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindByTitle(title)) return window;
    // The unsigned subtraction stays right when the tick count wraps round to zero. The window is
    // looked for before the clock is read, so a limit of 0 seconds still makes one attempt.
    if (GetTickCount() - start >= seconds * 1000.0) return nullptr;
    Sleep(kPollMs);
  }
}

// The window named by the title, waiting a short while for it: a test's previous action may
// only just have opened it.
HWND Require(const std::wstring& title) {
  HWND window = WaitFor(title, 5.0);
  if (!window) Fail(L"no window \"%ls\"", title);
  return window;
}

HWND RequireControl(HWND window, const std::wstring& id) {
  HWND control = GetDlgItem(window, _wtoi(id.c_str()));
  if (!control) Fail(L"no control %ls", id);
  return control;
}

double Seconds(const std::vector<std::wstring>& args, size_t index) {
  // Text that is not a number reads as 0, which means a single look without waiting.
  return args.size() > index ? _wtof(args[index].c_str()) : kDefaultWaitSeconds;
}

// Types a key, holding the modifiers of a name such as Alt+Space down around it.
bool SendKey(std::wstring name) {
  std::vector<WORD> keys;
  for (;;) {
    // Prefixes are stripped in a loop, so they can be combined in whatever order: Ctrl+Shift+A
    // leaves Control and Shift in keys and A in name.
    if (name.compare(0, 4, L"Alt+") == 0) {
      keys.push_back(VK_MENU);
      name.erase(0, 4);
    } else if (name.compare(0, 5, L"Ctrl+") == 0) {
      keys.push_back(VK_CONTROL);
      name.erase(0, 5);
    } else if (name.compare(0, 6, L"Shift+") == 0) {
      keys.push_back(VK_SHIFT);
      name.erase(0, 6);
    } else {
      break;
    }
  }
  WORD key = 0;
  if (name == L"Return") key = VK_RETURN;
  else if (name == L"Escape") key = VK_ESCAPE;
  else if (name == L"Space") key = VK_SPACE;
  else if (name == L"Tab") key = VK_TAB;
  else if (name == L"Up") key = VK_UP;
  else if (name == L"Down") key = VK_DOWN;
  else if (name.size() == 1 && iswalnum(name[0])) key = towupper(name[0]);
  else key = static_cast<WORD>(wcstoul(name.c_str(), nullptr, 0));
  if (!key) return false;
  keys.push_back(key);

  // The first half presses the keys in order and the second half releases them in reverse.
  // Alt+Space becomes Alt down, Space down, Space up, Alt up, with the release of key i at index 3
  // - i.
  std::vector<INPUT> input(keys.size() * 2);
  for (size_t i = 0; i < keys.size(); ++i) {
    input[i].type = INPUT_KEYBOARD;
    input[i].ki.wVk = keys[i];
    INPUT& up = input[input.size() - 1 - i];
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = keys[i];
    up.ki.dwFlags = KEYEVENTF_KEYUP;
  }
  // One call for the whole sequence keeps other input from slipping in between the modifier and
  // its key.
  return SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)) == input.size();
}

// Brings the window to the front and waits until it is, so that typed keys reach it.
bool Activate(HWND window) {
  // Windows may refuse the request or carry it out late, so the foreground window itself is
  // checked: 40 tries of 50 ms, about two seconds, and once more after the last wait.
  for (int tries = 0; tries < 40; ++tries) {
    if (GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    Sleep(kPollMs);
  }
  return GetForegroundWindow() == window;
}

// A real click of the close box: its place is found by asking the window what lies where.
bool ClickCloseBox(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  // Screen coordinates, as WM_NCHITTEST expects: below the top frame, halfway down the caption.
  const int captionY = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  // Walks leftwards from the right edge, so the first hit is the right-hand side of the close
  // button. Changing x inside the loop is harmless, since both paths after a hit return.
  for (int x = frame.right - 1; x > frame.left; --x) {
    LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, captionY));
    if (hit != HTCLOSE) continue;
    x -= GetSystemMetrics(SM_CXSIZE) / 3;  // off the button's edge
    if (!Activate(window)) return false;
    SetCursorPos(x, captionY);
    Sleep(kPollMs);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // The press and the release go out separately with a pause between them, so the window can
    // react to the press first. True means that the click was sent, not that the window has
    // closed.
    SendInput(1, &input[0], sizeof(INPUT));
    Sleep(kPollMs);
    SendInput(1, &input[1], sizeof(INPUT));
    return true;
  }
  return false;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  wchar_t name[64] = {}, text[512] = {};
  GetClassNameW(child, name, 64);
  DWORD_PTR length = 0;
  // GetWindowText cannot read a control's text in another process, so the control is asked by
  // message. If it does not answer, length stays 0 and the line is printed with an empty text.
  SendMessageTimeoutW(child, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, &length);
  Print(std::to_wstring(GetDlgCtrlID(child)) + L"\t" + name + L"\t" + std::wstring(text, length));
  return TRUE;
}

int CountProcesses(const std::wstring& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // Keeps a failed snapshot apart from a count of 0, which means that no such process runs.
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is filled in beforehand.
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) ++count;
  CloseHandle(snapshot);
  return count;
}

const wchar_t kUsage[] =
    L"usage: kelvane_auto COMMAND ARGS...\n"
    L"  wait TITLE [SECONDS]       until the window shows up\n"
    L"  gone TITLE [SECONDS]       until no such window is left\n"
    L"  exists TITLE               succeeds if the window is there now\n"
    L"  enabled TITLE [ID]         succeeds if the window (or its control ID) is enabled\n"
    L"  disabled TITLE [ID]        succeeds if the window (or its control ID) is disabled\n"
    L"  iconic TITLE               succeeds if the window is minimised\n"
    L"  redraw TITLE               invalidates the whole window, so that it paints itself again\n"
    L"  click TITLE ID             BM_CLICK on the button, waiting for its handler\n"
    L"  checked TITLE ID           prints 1 if the box or radio button is ticked, else 0\n"
    L"  text TITLE ID              prints the control's text\n"
    L"  close TITLE                posts WM_CLOSE\n"
    L"  syscommand TITLE CMD       posts WM_SYSCOMMAND (16 About, 0xF020 minimise, 0xF060 close,"
    L" 0xF120 restore)\n"
    L"  cancelmode TITLE           sends WM_CANCELMODE (leaves a menu loop)\n"
    L"  key TITLE KEY              activates the window and types KEY: Return, Escape, Space, Tab,"
    L" Up, Down, a letter or a virtual-key code, after Alt+, Ctrl+ or Shift+ if held with them\n"
    L"  closebox TITLE             clicks the window's close box with the mouse\n"
    L"  controls TITLE             prints each control as: id, class, text (tab-separated)\n"
    L"  rect TITLE                 prints the window's and its client area's screen rectangles\n"
    L"  processes NAME             prints how many processes run NAME (e.g. GLKelvane.exe)\n";

int Run(const std::vector<std::wstring>& args) {
  if (args.size() < 2) return 2;
  const std::wstring& command = args[0];
  const std::wstring& title = args[1];

  // Here the second argument is a program's file name, not a window title, so this comes before
  // the window lookups.
  if (command == L"processes") {
    int count = CountProcesses(title);
    Print(std::to_wstring(count));
    return count >= 0 ? 0 : 1;
  }
  if (command == L"wait") {
    HWND window = WaitFor(title, Seconds(args, 2));
    if (!window) Fail(L"timed out waiting for \"%ls\"", title);
    return window ? 0 : 1;
  }
  if (command == L"gone") {
    const DWORD start = GetTickCount();
    while (FindByTitle(title)) {
      // The clock is read after a look that still found the window, so a window already gone
      // succeeds even with a limit of 0.
      if (GetTickCount() - start >= Seconds(args, 2) * 1000.0) {
        Fail(L"\"%ls\" is still there", title);
        return 1;
      }
      Sleep(kPollMs);
    }
    return 0;
  }
  // Looks once without waiting, unlike the commands below, which give the window up to five
  // seconds to appear.
  if (command == L"exists") return FindByTitle(title) ? 0 : 1;

  HWND window = Require(title);
  if (!window) return 1;
  // Either check fails when there is no window or control to look at.
  if (command == L"enabled" || command == L"disabled") {
    HWND target = args.size() > 2 ? RequireControl(window, args[2]) : window;
    if (!target) return 1;
    // Succeeds when the state agrees with the command: a disabled target gives false == false for
    // "disabled", and so exit code 0.
    return (IsWindowEnabled(target) != FALSE) == (command == L"enabled") ? 0 : 1;
  }
  if (command == L"iconic") return IsIconic(window) ? 0 : 1;
  if (command == L"redraw")
    return RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME) ? 0 : 1;
  // Posted, so this returns before the window has dealt with it; the gone command can wait for the
  // result.
  if (command == L"close") return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == L"cancelmode") {
    DWORD_PTR result;
    return SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0
                                                                                            : 1;
  }
  if (command == L"syscommand" && args.size() > 2) {
    WPARAM id = wcstoul(args[2].c_str(), nullptr, 0);
    return PostMessageW(window, WM_SYSCOMMAND, id, 0) ? 0 : 1;
  }
  if (command == L"key" && args.size() > 2) {
    // No key is sent unless the window came to the front, as it would otherwise go to whichever
    // window has the focus.
    if (!Activate(window) || !SendKey(args[2])) {
      Fail(L"cannot type into \"%ls\"", title);
      return 1;
    }
    return 0;
  }
  if (command == L"closebox") {
    if (ClickCloseBox(window)) return 0;
    Fail(L"no close box on \"%ls\"", title);
    return 1;
  }
  if (command == L"controls") {
    // Also visits children of children, whereas GetDlgItem in RequireControl finds direct
    // children.
    EnumChildWindows(window, PrintChild, 0);
    return 0;
  }
  if (command == L"rect") {
    RECT frame, client;
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    // A null target means the screen, and the two points are the rectangle's corners. The client
    // rectangle starts out at 0, 0, so its first corner becomes the client area's place on the
    // screen.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    wchar_t text[128];
    swprintf(text, 128, L"%ld %ld %ld %ld %ld %ld %ld %ld", frame.left, frame.top, frame.right,
             frame.bottom, client.left, client.top, client.right, client.bottom);
    Print(text);
    return 0;
  }
  // syscommand and key also arrive here when their last argument is missing, and end as usage
  // errors.
  if (args.size() < 3) return 2;
  HWND control = RequireControl(window, args[2]);
  if (!control) return 1;
  if (command == L"click") {
    // Sent, not posted: when it returns, the handler has run and its effects can be checked.
    DWORD_PTR result;
    // A handler that has not returned within five seconds, for instance because it shows a modal
    // dialog, counts as a failure.
    return SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
  }
  if (command == L"checked") {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    // A box in the third, indeterminate state prints 0 as well.
    Print(state == BST_CHECKED ? L"1" : L"0");
    return 0;
  }
  if (command == L"text") {
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    // Unlike controls, which prints an empty text for a silent control, this fails if no answer
    // comes.
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 5000, &length))
      return 1;
    Print(std::wstring(text, length));
    return 0;
  }
  return 2;
}

// A crash says where, so that a test that depended on this helper tells it from the program's
// own failure.
LONG WINAPI SayCrash(EXCEPTION_POINTERS* info) {
  fprintf(stderr, "kelvane_auto: crashed: exception 0x%08lX at %p\n",
          static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
          info->ExceptionRecord->ExceptionAddress);
  fflush(stderr);
  // Ends the process without the system's own error dialog, which could leave an unattended test
  // waiting.
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main() {
  SetUnhandledExceptionFilter(SayCrash);
  int count = 0;
  // Parses the wide command line, because main's own arguments would arrive in the ANSI code page
  // and could lose characters of a title.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // Skips the program's name and copies the strings, so the block that holds them can be freed on
  // the next line.
  std::vector<std::wstring> args(argv + 1, argv + count);
  LocalFree(argv);
  int status = Run(args);
  if (status == 2) fputws(kUsage, stderr);
  return status;
}
