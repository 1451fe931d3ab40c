// Lets a shell script start Windows programs and watch Tarvek's window the way
// the end-to-end tests do (by process id, WM_GETTEXT on the status label).
//
//   TarvekWatch.exe start <exe> "<raw command-line tail>"   prints "pid <n>"
//   TarvekWatch.exe wait <pid> "<text>" <timeout ms>        prints each status text seen
//                                                           until it is <text>; exit 1 on timeout
//   TarvekWatch.exe rect <pid>                              prints "rect <x> <y> <width> <height>"
//   TarvekWatch.exe close <pid>                             WM_CLOSE to its window, then ends
//                                                           it if it is still there after 5 s
// Output is UTF-8 on stdout, one line per item.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Find {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindWindowOfPid(HWND aWnd, LPARAM aData) {
  auto* f = reinterpret_cast<Find*>(aData);
  DWORD pid = 0;
  GetWindowThreadProcessId(aWnd, &pid);
  if (pid == f->pid && IsWindowVisible(aWnd) && !GetWindow(aWnd, GW_OWNER)) {
    f->found = aWnd;
    return FALSE;
  }
  return TRUE;
}

HWND WindowOf(DWORD aPid, DWORD aTimeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    Find f{aPid, nullptr};
    EnumWindows(FindWindowOfPid, reinterpret_cast<LPARAM>(&f));
    if (f.found || GetTickCount() - start >= aTimeoutMs) return f.found;
    Sleep(20);
  }
}

std::wstring StatusText(HWND aTop) {
  HWND label = FindWindowExW(aTop, nullptr, L"STATIC", nullptr);
  wchar_t buffer[4096];
  DWORD_PTR n = 0;
  if (!label || !SendMessageTimeoutW(label, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                                     SMTO_ABORTIFHUNG, 2000, &n))
    return std::wstring();
  return std::wstring(buffer, n);
}

void PrintLine(const std::wstring& aText) {
  int n = WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), s.data(), n, nullptr,
                      nullptr);
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

int Start(const wchar_t* aExe, const wchar_t* aTail) {
  std::wstring line = L"\"" + std::wstring(aExe) + L"\" " + aTail;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(aExe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::printf("pid %lu\n", pi.dwProcessId);
  return 0;
}

int Wait(DWORD aPid, const std::wstring& aWant, DWORD aTimeoutMs) {
  DWORD start = GetTickCount();
  HWND w = WindowOf(aPid, aTimeoutMs);
  if (!w) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  std::wstring last;
  bool first = true;
  for (;;) {
    std::wstring text = StatusText(w);
    if (first || text != last) PrintLine(L"status: \"" + text + L"\"");
    first = false;
    last = text;
    if (text == aWant) return 0;
    if (GetTickCount() - start >= aTimeoutMs) return 1;
    Sleep(20);
  }
}

int Rect(DWORD aPid) {
  HWND w = WindowOf(aPid, 5000);
  RECT r{};
  if (!w || !GetWindowRect(w, &r)) return 1;
  std::printf("rect %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

int Close(DWORD aPid) {
  HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, aPid);
  if (!p) return 0;  // already gone
  if (HWND w = WindowOf(aPid, 1000)) PostMessageW(w, WM_CLOSE, 0, 0);
  int rc = 0;
  if (WaitForSingleObject(p, 5000) != WAIT_OBJECT_0) {
    TerminateProcess(p, 1);
    rc = 1;
  }
  CloseHandle(p);
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring cmd = argv[1];
  if (cmd == L"start" && argc == 4) return Start(argv[2], argv[3]);
  DWORD pid = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  if (cmd == L"wait" && argc == 5)
    return Wait(pid, argv[3], static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
  if (cmd == L"rect") return Rect(pid);
  if (cmd == L"close") return Close(pid);
  return 2;
}
