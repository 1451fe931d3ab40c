#include "Units.h"

#include "MClock.h"
#include "MCoInitialize.h"
#include "MGenericTrace.h"
#include "MMainThread.h"
#include "QuorUtil.Classes.h"

void InitializeUnits() {
  InitializeMGenericTrace();
  InitializeMCoInitialize();
  // [WinPas]
  InitializeMMainThread();
  InitializeMClock();
  // [QuorUtil.ComplexTypes]
  InitializeQuorUtilClasses();
  // MSingleInstance has nothing to do at start.
}

void FinalizeUnits() {
  // [MSingleInstance]
  FinalizeQuorUtilClasses();
  // [QuorUtil.ComplexTypes]
  // [WinPas]
}
