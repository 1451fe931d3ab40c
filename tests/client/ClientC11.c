/* The header as a C program includes it: C11, without UNICODE or
 * WIN32_LEAN_AND_MEAN, and for Windows Vista, so that nothing in it leans on
 * the narrow or wide names, on the lean headers or on Windows 7's. */
#undef UNICODE
#undef _UNICODE
#undef WIN32_LEAN_AND_MEAN
#undef NOMINMAX
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600

#include "tests/client/ClientC.h"

TarvekResult ClientC11Hold(const wchar_t* mutexName, DWORD waitMs, HANDLE* mutex) {
  return TarvekHoldSingleInstance(mutexName, waitMs, mutex);
}

void ClientC11Release(HANDLE mutex) { TarvekReleaseSingleInstance(mutex); }

UINT ClientC11RegisterCloseMessage(const wchar_t* name) { return TarvekRegisterCloseMessage(name); }

BOOL ClientC11IsCloseMessage(UINT closeMessage, UINT message) {
  return TarvekIsCloseMessage(closeMessage, message);
}

TarvekResult ClientC11AllowCloseMessage(HWND window, UINT closeMessage) {
  return TarvekAllowCloseMessage(window, closeMessage);
}

TarvekResult ClientC11Start(const TarvekLaunch* launch, HANDLE* process, TarvekFault* fault) {
  return TarvekStart(launch, process, fault);
}

const wchar_t* ClientC11ResultText(TarvekResult result) { return TarvekResultText(result); }
