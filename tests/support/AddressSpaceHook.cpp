// Loaded into a program by an in-context WinEvent hook (see AddressSpaceHook.h):
// the system calls it on the thread that raises the event, inside the event.
// At the program's first live-region event it takes every free stretch of its
// address space that a thread's stack would need, so that the next thread it
// creates finds no room, as in a 32-bit process whose address space is used
// up. It gives the room back once a dialog box of that thread appears, so the
// box that reports the failure shows as it would.
#include "tests/support/AddressSpaceHook.h"

namespace {
// Stretches smaller than this stay free, for the heap and the window system;
// a thread's stack is reserved in one piece of 1 MB or more.
constexpr SIZE_T kLeast = SIZE_T{1} << 20;
constexpr SIZE_T kMost = sizeof(void*) == 8 ? SIZE_T{1} << 46 : SIZE_T{1} << 30;

// No allocation while the room is taken: a fixed table, filled once.
void* gTaken[16384];
size_t gCount = 0;
enum class State { Idle, Taken, GivenBack } gState = State::Idle;

void TakeRoom() {
  for (SIZE_T size = kMost; size >= kLeast; size /= 2)
    while (gCount < sizeof gTaken / sizeof gTaken[0])
      if (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
        gTaken[gCount++] = p;
      else
        break;
}

void GiveRoomBack() {
  while (gCount) VirtualFree(gTaken[--gCount], 0, MEM_RELEASE);
}

bool IsDialogBox(HWND aWnd) {
  wchar_t name[8];
  HWND root = aWnd ? GetAncestor(aWnd, GA_ROOT) : nullptr;
  return root && GetClassNameW(root, name, 8) && lstrcmpW(name, L"#32770") == 0;
}
}  // namespace

extern "C" __declspec(dllexport) void CALLBACK
    AddressSpaceEventInContext(HWINEVENTHOOK, DWORD aEvent, HWND aWnd, LONG, LONG, DWORD, DWORD) {
  if (gState == State::Idle && aEvent == kAddressSpaceHookLastEvent) {
    TakeRoom();
    gState = State::Taken;
  } else if (gState == State::Taken && IsDialogBox(aWnd)) {
    GiveRoomBack();
    gState = State::GivenBack;
  }
}
