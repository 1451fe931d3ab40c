#pragma once
// The unit QuorUtil.Classes: small classes of the in-house library.
#include "QuorUtil.Classes.HashSet.h"
#include "QuorUtil.Classes.Mutex.h"

// Builds RightToLeftChars; finalisation frees it.
void InitializeQuorUtilClasses();
void FinalizeQuorUtilClasses();
