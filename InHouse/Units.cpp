/*
 * Runs the start and finish routines of the portable units in sequence; three of the seven units
 * started here also have a finish call.
 */
#include "InHouse/Units.h"

#include "InHouse/Classes/QuorUtil.Classes.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "InHouse/Routines/MClock.h"
#include "InHouse/Routines/MCoInitialize.h"
#include "InHouse/Routines/MGenericTrace.h"
#include "InHouse/Routines/MMainThread.h"
#include "InHouse/Routines/WinPas.h"

void InitializeUnits() {
  InitializeMGenericTrace();
  InitializeMCoInitialize();
  InitializeWinPas();
  InitializeMMainThread();
  InitializeMClock();
  InitializeQuorUtilComplexTypes();
  InitializeQuorUtilClasses();
}

void FinalizeUnits() {
  // Last started, first finished.
  FinalizeQuorUtilClasses();
  FinalizeQuorUtilComplexTypes();
  FinalizeWinPas();
}
