#pragma once
// Every in-house unit of a Windows program, the Windows-only ones included,
// in the order of InitializeUnits and FinalizeUnits.
void InitializeWindowsUnits();
void FinalizeWindowsUnits();
