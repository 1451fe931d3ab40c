#pragma once
// The unit QuorUtil.Classes: small classes of the in-house library. TMutexEx,
// the Windows-only one, has a header of its own: QuorUtil.Classes.Mutex.h.
#include "InHouse/Classes/QuorUtil.Classes.HashSet.h"

// Builds RightToLeftChars; finalisation frees it.
void InitializeQuorUtilClasses();
void FinalizeQuorUtilClasses();
