#include "InHouse/Units.Windows.h"

#include "InHouse/Routines/MSingleInstance.h"
#include "InHouse/Units.h"

// MSingleInstance has nothing to do at start; it is the last unit, so it is
// finalised first.
void InitializeWindowsUnits() { InitializeUnits(); }

void FinalizeWindowsUnits() {
  FinalizeMSingleInstance();
  FinalizeUnits();
}
