#include "InHouse/Routines/MSingleInstance.h"

#include "InHouse/Classes/QuorUtil.Classes.Mutex.h"
#include "InHouse/Routines/WinPas.Windows.h"
#include "Platform/Win/ExePath.h"

namespace {
const String kUnit = u"InHouse\\Routines\\MSingleInstance";
}  // namespace

TMutexEx* SingleInstanceMutex = nullptr;
uint32_t SingleInstanceMessage = 0;

void InitSingleInstance(const String& aName) {
  Assert(SingleInstanceMutex == nullptr, kUnit, 39);  // 39: part of the message, not a line here
  String messageName = aName.empty() ? ExeFileName() : aName;
  SingleInstanceMessage = RegisterWindowMessageChecked(messageName);
  SingleInstanceMutex = new TMutexEx(nullptr, false, aName, false);
}

void AcquireSingleInstance() {
  Assert(SingleInstanceMutex != nullptr, kUnit, 89);  // 89: part of the message, not a line here
  SingleInstanceMutex->Acquire();
}

void FinalizeMSingleInstance() {
  delete SingleInstanceMutex;
  SingleInstanceMutex = nullptr;
}
