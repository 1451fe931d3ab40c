#pragma once
// A table from COM result codes to readable captions.
#include <cstdint>

#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/TArray.h"

// One entry; HResultValue is also its key in the table.
struct THResultToExectpionMessageRecord {
  int32_t HResultValue = 0;
  String ErrorConst;
  String Caption;
};

class THResultToExecptionMessage : public TDictionary<int32_t, THResultToExectpionMessageRecord> {
  using Base = TDictionary<int32_t, THResultToExectpionMessageRecord>;

 public:
  explicit THResultToExecptionMessage(const TArray<THResultToExectpionMessageRecord>& aList = {});

  // The map's own Add (key and record, refusing a present key) stays available.
  using Base::Add;
  // These replace an entry that has the same code.
  void Add(int32_t aHResult, const String& aErrorConst, const String& aCaption);
  void Add(const THResultToExectpionMessageRecord& aRecord);
  void Add(const TArray<THResultToExectpionMessageRecord>& aList);

  // "<caption> (<symbolic name>)", or "Unknown error (<hex code>)".
  String GetCaption(int32_t aHResult) const;
};
