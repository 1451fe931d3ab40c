#include "Units.h"

#include "MClock.h"
#include "MCoInitialize.h"
#include "MGenericTrace.h"
#include "MMainThread.h"
#include "QuorUtil.Classes.h"
#include "QuorUtil.ComplexTypes.h"

void InitializeUnits() {
  InitializeMGenericTrace();
  InitializeMCoInitialize();
  // [WinPas]
  InitializeMMainThread();
  InitializeMClock();
  InitializeQuorUtilComplexTypes();
  InitializeQuorUtilClasses();
  // MSingleInstance has nothing to do at start.
}

void FinalizeUnits() {
  // [MSingleInstance]
  FinalizeQuorUtilClasses();
  FinalizeQuorUtilComplexTypes();
  // [WinPas]
}
