#pragma once
// Where the DLLs that the process loads by name come from: the system folder,
// never the program's own folder (a download folder, %TEMP%) or the current one.
#include <windows.h>

// Limits every later load by name to the system folder, for the system's own
// loads in this process too. First thing at start-up: the loads before it
// search the program's folder first.
void RestrictDllSearch();

// A DLL of the system folder; null (with the system's error) when it cannot
// be loaded. Kept loaded for the process.
HMODULE LoadSystemLibrary(const wchar_t* aName);
