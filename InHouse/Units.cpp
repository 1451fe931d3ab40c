#include "Units.h"

#include "MClock.h"
#include "MCoInitialize.h"
#include "MGenericTrace.h"
#include "MMainThread.h"

void InitializeUnits() {
  InitializeMGenericTrace();
  InitializeMCoInitialize();
  // [WinPas]
  InitializeMMainThread();
  InitializeMClock();
  // [QuorUtil.ComplexTypes]
  // [QuorUtil.Classes]
  // MSingleInstance has nothing to do at start.
}

void FinalizeUnits() {
  // [MSingleInstance]
  // [QuorUtil.Classes]
  // [QuorUtil.ComplexTypes]
  // [WinPas]
}
