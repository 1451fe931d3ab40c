#include "Platform/Win/OSError.h"

#include <windows.h>

String OSErrorMessage(uint32_t aErrorCode) {
  String message = u"OS error " + Format(u"%u", {aErrorCode});
  // A failure that left no code: the system's text for 0 would call it a success.
  if (aErrorCode == ERROR_SUCCESS) return message;
  wchar_t buffer[1024];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, aErrorCode, 0,
                           buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  String text(reinterpret_cast<const Char*>(buffer), n);
  // The system ends most texts with a line break; inside one line it only gets in the way.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
    text.pop_back();
  if (!text.empty()) message += u": " + text;
  return message;
}

void RaiseOSError(uint32_t aErrorCode) { throw EOSError(OSErrorMessage(aErrorCode), aErrorCode); }

void RaiseLastOSError() { RaiseOSError(GetLastError()); }
