#pragma once
// Each call of client/TarvekClient.h as the C build of the header makes it
// (tests/client/ClientC11.c), so that suites run the header compiled as C.
#include "client/TarvekClient.h"

#ifdef __cplusplus
extern "C" {
#endif

TarvekResult ClientC11Hold(const wchar_t* mutexName, DWORD waitMs, HANDLE* mutex);
void ClientC11Release(HANDLE mutex);
UINT ClientC11RegisterCloseMessage(const wchar_t* name);
BOOL ClientC11IsCloseMessage(UINT closeMessage, UINT message);
TarvekResult ClientC11AllowCloseMessage(HWND window, UINT closeMessage);
TarvekResult ClientC11Start(const TarvekLaunch* launch, HANDLE* process, TarvekFault* fault);
const wchar_t* ClientC11ResultText(TarvekResult result);

#ifdef __cplusplus
}
#endif
