/*
 * Looks up each user32 function on its first use and keeps the result, null included, so a system
 * without it is not asked again.
 */
#include "Platform/Win/Session.h"

#include "Platform/Win/SystemFunction.h"
#include "Platform/Win/WideText.h"

namespace {

using ShutdownBlockReasonCreateFn = BOOL(WINAPI*)(HWND, LPCWSTR);
using ShutdownBlockReasonDestroyFn = BOOL(WINAPI*)(HWND);

}  // namespace

bool SetShutdownBlockReason(HWND aWnd, const String& aReason) {
  static const auto create = User32Function<ShutdownBlockReasonCreateFn>("ShutdownBlockReasonCreate");
  // A missing function gives false here without a call.
  return create && create(aWnd, WStr(aReason));
}

void ClearShutdownBlockReason(HWND aWnd) {
  static const auto destroy = User32Function<ShutdownBlockReasonDestroyFn>("ShutdownBlockReasonDestroy");
  if (destroy) destroy(aWnd);
}
