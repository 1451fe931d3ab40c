#include "InHouse/Classes/CHResultToException.h"

#include "Platform/Rtl/SysUtils.h"

THResultToExecptionMessage::THResultToExecptionMessage(
    const TArray<THResultToExectpionMessageRecord>& aList) {
  Add(aList);
}

void THResultToExecptionMessage::Add(int32_t aHResult, const String& aErrorConst, const String& aCaption) {
  Add(THResultToExectpionMessageRecord{aHResult, aErrorConst, aCaption});
}

void THResultToExecptionMessage::Add(const THResultToExectpionMessageRecord& aRecord) {
  // A copy, since aRecord may be the very entry that the removal frees.
  const THResultToExectpionMessageRecord record = aRecord;
  // A later record for a code wins; adding never fails on a repeated code.
  if (ContainsKey(record.HResultValue)) Remove(record.HResultValue);
  Base::Add(record.HResultValue, record);
}

void THResultToExecptionMessage::Add(const TArray<THResultToExectpionMessageRecord>& aList) {
  for (int32_t i = 0; i < aList.Length(); ++i) Add(aList[i]);
}

String THResultToExecptionMessage::GetCaption(int32_t aHResult) const {
  THResultToExectpionMessageRecord r;
  if (TryGetValue(aHResult, r)) return Format(u"%1:s (%0:s)", {r.ErrorConst, r.Caption});
  return Format(u"Unknown error (%x)", {aHResult});
}
