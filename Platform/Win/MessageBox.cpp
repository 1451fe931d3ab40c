#include "Platform/Win/MessageBox.h"

#include "Platform/Win/UniqueHandle.h"
#include "Platform/Win/VisualStyles.rh"

namespace {

struct TActCtxTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ReleaseActCtx(h); }
};
using TActCtx = TUniqueHandle<TActCtxTraits>;

// Made when a box is shown, not at start: most runs show none.
TActCtx VisualStylesContext(HMODULE aModule) {
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.hModule = aModule;
  ctx.lpResourceName = MAKEINTRESOURCEW(VISUAL_STYLES_MANIFEST);
  // The handle and the module's file both, as the system's documentation
  // describes a manifest inside a PE image.
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(aModule, path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) ctx.lpSource = path;
  return TActCtx(CreateActCtxW(&ctx));
}

}  // namespace

int StyledMessageBox(HMODULE aModule, HWND aOwner, const wchar_t* aText, const wchar_t* aCaption,
                     UINT aType) {
  TActCtx context = VisualStylesContext(aModule);
  ULONG_PTR cookie = 0;
  bool active = context && ActivateActCtx(context.Get(), &cookie);
  int result = MessageBoxW(aOwner, aText, aCaption, aType);
  if (active) DeactivateActCtx(0, cookie);
  return result;
}

int StyledMessageBox(HWND aOwner, const wchar_t* aText, const wchar_t* aCaption, UINT aType) {
  return StyledMessageBox(GetModuleHandleW(nullptr), aOwner, aText, aCaption, aType);
}
