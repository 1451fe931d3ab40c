#pragma once
// Process-wide objects of the portable in-house units are made here, in one
// fixed order, and freed in the reverse order; nothing relies on the order of
// static constructors across files. A Windows program calls the forms in
// Units.Windows.h, which add the Windows-only units.
void InitializeUnits();
void FinalizeUnits();
