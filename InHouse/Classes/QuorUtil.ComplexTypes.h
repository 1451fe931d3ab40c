#pragma once
// The unit QuorUtil.ComplexTypes: string converters per type, the ready-made
// comparison functions, record comparers and the array utilities.
#include "InHouse/Classes/QuorUtil.ComplexTypes.Comparers.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.Converters.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.DynamicArray.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.Enumerables.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.TypeUtils.h"
