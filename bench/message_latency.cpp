// How long a message sent to a window of another program waits until that program's message
// loop takes it: the time SendMessageTimeout takes for WM_NULL, which the loop answers the next
// time it looks at its queue.
// Usage: message_latency TITLE COUNT   (waits up to 30 s for the window; prints one line)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int wmain(int argc, wchar_t **argv) {
  if (argc != 3 || _wtoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: message_latency TITLE COUNT\n");
    return 2;
  }
  const int count = _wtoi(argv[2]);
  HWND window = nullptr;
  for (int tries = 0; tries < 300 && !window; ++tries) {
    window = FindWindowW(nullptr, argv[1]);
    if (!window) Sleep(100);
  }
  if (!window) {
    std::fprintf(stderr, "message_latency: no window of that title\n");
    return 1;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> waits;
  srand(GetTickCount());
  for (int i = 0; i < count; ++i) {
    // At a random moment of the program's own rhythm.
    Sleep(5 + rand() % 20);
    LARGE_INTEGER start, end;
    DWORD_PTR result = 0;
    QueryPerformanceCounter(&start);
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result)) break;
    QueryPerformanceCounter(&end);
    waits.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
  }
  if (waits.empty()) {
    std::fprintf(stderr, "message_latency: the window did not answer\n");
    return 1;
  }
  std::sort(waits.begin(), waits.end());
  const size_t n = waits.size();
  std::printf("%zu messages: median %.1f ms, 90%% within %.1f ms, longest %.1f ms\n", n,
              waits[n / 2], waits[std::min(n - 1, n * 9 / 10)], waits[n - 1]);
  return 0;
}
