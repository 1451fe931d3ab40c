// Loaded into a program by an in-context WinEvent hook (see ThreadRefusalHook.h):
// the system calls it on the thread that raises the event, inside the event.
// At the program's first live-region event it makes the system call that
// creates threads (ntdll's NtCreateThreadEx) answer STATUS_NO_MEMORY, as the
// system does when it has no room for one, so that the next thread the
// program creates is refused. The call is given back once a dialog box of
// that thread appears, so the box that reports the failure shows as it would.
// (Taking the address space instead works in a 32-bit process only: in a
// 64-bit one, Wine's own libraries share it and fail first.)
#include "tests/support/ThreadRefusalHook.h"

#include <cstring>

namespace {
// mov eax, STATUS_NO_MEMORY; ret (on i686 the call's eleven arguments go with it)
#ifdef _WIN64
constexpr unsigned char kRefusal[] = {0xB8, 0x17, 0x00, 0x00, 0xC0, 0xC3};
#else
constexpr unsigned char kRefusal[] = {0xB8, 0x17, 0x00, 0x00, 0xC0, 0xC2, 0x2C, 0x00};
#endif

unsigned char gSaved[sizeof kRefusal];
unsigned char* gCall = nullptr;
enum class State { Idle, Refusing, GivenBack } gState = State::Idle;

void Write(const unsigned char* aCode) {
  DWORD old = 0;
  if (!VirtualProtect(gCall, sizeof kRefusal, PAGE_EXECUTE_READWRITE, &old)) return;
  std::memcpy(gCall, aCode, sizeof kRefusal);
  VirtualProtect(gCall, sizeof kRefusal, old, &old);
  FlushInstructionCache(GetCurrentProcess(), gCall, sizeof kRefusal);
}

bool IsDialogBox(HWND aWnd) {
  wchar_t name[8];
  HWND root = aWnd ? GetAncestor(aWnd, GA_ROOT) : nullptr;
  return root && GetClassNameW(root, name, 8) && lstrcmpW(name, L"#32770") == 0;
}
}  // namespace

extern "C" __declspec(dllexport) void CALLBACK
    ThreadRefusalEventInContext(HWINEVENTHOOK, DWORD aEvent, HWND aWnd, LONG, LONG, DWORD, DWORD) {
  if (gState == State::Idle && aEvent == kThreadRefusalHookLastEvent) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    gCall = ntdll ? reinterpret_cast<unsigned char*>(GetProcAddress(ntdll, "NtCreateThreadEx")) : nullptr;
    if (!gCall) return;
    std::memcpy(gSaved, gCall, sizeof kRefusal);
    Write(kRefusal);
    gState = State::Refusing;
  } else if (gState == State::Refusing && IsDialogBox(aWnd)) {
    Write(gSaved);
    gState = State::GivenBack;
  }
}
