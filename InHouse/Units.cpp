#include "Units.h"

#include "MClock.h"
#include "MCoInitialize.h"
#include "MGenericTrace.h"
#include "MMainThread.h"
#include "MSingleInstance.h"
#include "QuorUtil.Classes.h"
#include "QuorUtil.ComplexTypes.h"
#include "WinPas.h"

void InitializeUnits() {
  InitializeMGenericTrace();
  InitializeMCoInitialize();
  InitializeWinPas();
  InitializeMMainThread();
  InitializeMClock();
  InitializeQuorUtilComplexTypes();
  InitializeQuorUtilClasses();
  // MSingleInstance has nothing to do at start.
}

void FinalizeUnits() {
#ifdef _WIN32
  FinalizeMSingleInstance();
#endif
  FinalizeQuorUtilClasses();
  FinalizeQuorUtilComplexTypes();
  FinalizeWinPas();
}
