#pragma once
// The unit QuorUtil.ComplexTypes: string converters per type, the ready-made
// comparison functions, record comparers and the array utilities.
#include "QuorUtil.ComplexTypes.Comparers.h"
#include "QuorUtil.ComplexTypes.Converters.h"
#include "QuorUtil.ComplexTypes.DynamicArray.h"
#include "QuorUtil.ComplexTypes.Enumerables.h"
#include "QuorUtil.ComplexTypes.TypeUtils.h"
