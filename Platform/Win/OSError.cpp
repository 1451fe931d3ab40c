#include "Platform/Win/OSError.h"

#include <windows.h>

#include <string_view>

std::optional<String> SystemErrorText(uint32_t aErrorCode, std::span<wchar_t> aBuffer) {
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, aErrorCode, 0,
                           aBuffer.data(), static_cast<DWORD>(aBuffer.size()), nullptr);
  if (n == 0) return std::nullopt;
  std::wstring_view text(aBuffer.data(), n);
  text = text.substr(0, text.find(L'\0'));
  return String(reinterpret_cast<const Char*>(text.data()), text.size());
}

String OSErrorMessage(uint32_t aErrorCode) {
  String message = u"OS error " + Format(u"%u", {aErrorCode});
  // A failure that left no code: the system's text for 0 would call it a success.
  if (aErrorCode == ERROR_SUCCESS) return message;
  wchar_t buffer[1024];  // room for the system's longest texts
  String text = SystemErrorText(aErrorCode, buffer).value_or(String());
  // The system ends most texts with a line break; inside one line it only gets in the way.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
    text.pop_back();
  if (!text.empty()) message += u": " + text;
  return message;
}

void RaiseOSError(uint32_t aErrorCode) { throw EOSError(OSErrorMessage(aErrorCode), aErrorCode); }

void RaiseLastOSError() { RaiseOSError(GetLastError()); }
