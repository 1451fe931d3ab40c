#pragma once
// Process-wide objects of the in-house units are made here, in one fixed
// order, and freed in the reverse order; nothing relies on the order of
// static constructors across files.
void InitializeUnits();
void FinalizeUnits();
