#pragma once
// The unit QuorUtil.Classes: small classes of the in-house library.
#include "QuorUtil.Classes.HashSet.h"

// Builds RightToLeftChars; finalisation frees it.
void InitializeQuorUtilClasses();
void FinalizeQuorUtilClasses();
