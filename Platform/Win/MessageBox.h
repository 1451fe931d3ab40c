#pragma once
// Message boxes in the look of common controls 6 (themed buttons), which the
// process itself goes without: the status window draws nothing of them, and
// loading them at start costs time and memory.
#include <windows.h>

// MessageBoxW with the styles of the manifest resource VISUAL_STYLES_MANIFEST
// of the exe. Without that resource, or where the system cannot apply it, the
// box is shown in the classic look.
int StyledMessageBox(HWND aOwner, const wchar_t* aText, const wchar_t* aCaption, UINT aType);
// The same, with the manifest resource taken from aModule.
int StyledMessageBox(HMODULE aModule, HWND aOwner, const wchar_t* aText, const wchar_t* aCaption, UINT aType);
