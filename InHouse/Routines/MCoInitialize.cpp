/*
 * Until a program assigns its own hook, callers get an empty guard.
 */
#include "InHouse/Routines/MCoInitialize.h"

namespace {
IInterfaceRef NoApartment(int32_t) { return nullptr; }
}  // namespace

TCoInitializeProc CoInitializeHook = NoApartment;

void InitializeMCoInitialize() { CoInitializeHook = NoApartment; }
