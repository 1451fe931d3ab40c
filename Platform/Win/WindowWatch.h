#pragma once
// Messages that only the system should send. Any process on the desktop can
// send or post any message to our windows, so these are taken only as far as
// they can be checked: a window's end is DestroyWindow running for it on its
// own thread, and what the system only sends never comes from a queue.
#include <windows.h>

// Watches the calling thread's windows from now until the thread ends: which
// of them are being destroyed, and the messages taken from its queue, of
// which those the system never posts (WM_DESTROY, WM_NCDESTROY,
// WM_DPICHANGED) become WM_NULL. Once per thread, before its first window;
// raises EOSError when the system refuses.
void WatchThreadWindows();
// True while DestroyWindow runs on this thread for aWnd, or for a window that
// takes it along (its parent's, its owner's, and theirs in turn): only then
// are its WM_DESTROY and WM_NCDESTROY the end of its life.
bool WindowBeingDestroyed(HWND aWnd);
