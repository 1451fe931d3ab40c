#pragma once
// A window's end, as only the system brings it. Any process on the desktop
// can send or post WM_DESTROY and WM_NCDESTROY to our windows; they are the
// end of a window's life only while DestroyWindow runs for it on its own
// thread, which no other process can bring about without destroying it.
#include <windows.h>

// Watches which of the calling thread's windows are being destroyed, from now
// until the thread ends. Once per thread, before its first window; raises
// EOSError when the system refuses.
void WatchThreadWindows();
// True while DestroyWindow runs on this thread for aWnd, or for a window that
// takes it along (its parent, its owner, and theirs in turn).
bool WindowBeingDestroyed(HWND aWnd);
