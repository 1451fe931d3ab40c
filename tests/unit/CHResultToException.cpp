// The HRESULT caption table.
#include "InHouse/Classes/CHResultToException.h"

#include <gtest/gtest.h>

#include <map>

#include "InHouse/Routines/WinPas.h"

namespace {
// The literal is above INT32_MAX, so it is written unsigned and cast. The key is the negative
// number with the same bits, -2147467259 here.
constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057u);

// The array is built anew at each call, so a test may change its table without touching another's.
// The two codes differ, which the counts of 2 below rely on.
TArray<THResultToExectpionMessageRecord> TwoEntries() {
  return {{kEFail, u"E_FAIL", u"Failed."}, {kEInvalidArg, u"E_INVALIDARG", u"Invalid argument."}};
}
}  // namespace

TEST(HResultTable, CaptionsOfKnownAndUnknownCodes) {
  THResultToExecptionMessage t(TwoEntries());
  struct Case {
    int32_t code;
    String want;
  };
  // A known code gives its caption and then the constant's name in brackets. An unknown one gives
  // its 32 bits as unsigned upper-case hex without leading zeros: -1 becomes FFFFFFFF, and 0x2A
  // becomes 2A.
  const Case cases[] = {
      {kEFail, u"Failed. (E_FAIL)"},
      {kEInvalidArg, u"Invalid argument. (E_INVALIDARG)"},
      {static_cast<int32_t>(0x8000FFFFu), u"Unknown error (8000FFFF)"},
      {0, u"Unknown error (0)"},
      {-1, u"Unknown error (FFFFFFFF)"},
      {0x2A, u"Unknown error (2A)"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.GetCaption(c.code), c.want) << c.code;
  // Still two after the lookups: asking for an unknown code must not insert an entry for it.
  EXPECT_EQ(t.Count(), 2);
}

TEST(HResultTable, EveryAddFormReplacesARepeatedCode) {
  using AddForm = std::function<void(THResultToExecptionMessage&)>;
  const std::map<std::string, AddForm> forms = {
      {"three values",
       [](THResultToExecptionMessage& t) { t.Add(kEFail, u"E_FAIL", u"Unspecified failure."); }},
      {"record",
       [](THResultToExecptionMessage& t) {
         t.Add(THResultToExectpionMessageRecord{kEFail, u"E_FAIL", u"Unspecified failure."});
       }},
      {"list",
       [](THResultToExecptionMessage& t) {
         t.Add(TArray<THResultToExectpionMessageRecord>{{kEFail, u"E_FAIL", u"Unspecified failure."}});
       }},
  };
  for (const auto& [name, add] : forms) {
    // A fresh table for each form, so that one form's replacement cannot pass for the next one's.
    THResultToExecptionMessage t(TwoEntries());
    add(t);
    EXPECT_EQ(t.Count(), 2) << name;
    EXPECT_EQ(t.GetCaption(kEFail), u"Unspecified failure. (E_FAIL)") << name;
    EXPECT_EQ(t.GetCaption(kEInvalidArg), u"Invalid argument. (E_INVALIDARG)") << name;
  }
}

TEST(HResultTable, AddingAnEntryToItselfKeepsIt) {
  THResultToExecptionMessage t(TwoEntries());
  // If Add dropped the old entry before it had copied the new one, it would go on to read a
  // destroyed record.
  t.Add(t.Items(kEFail));  // a reference into the table, to the entry it replaces
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.GetCaption(kEFail), u"Failed. (E_FAIL)");
  EXPECT_EQ(t.Items(kEFail).HResultValue, kEFail);
}

TEST(HResultTable, LastRecordOfAListWins) {
  // Both records have the same code, so the second replaces the first while the table is being
  // built, and one entry remains.
  THResultToExecptionMessage t({{kEFail, u"E_FAIL", u"First."}, {kEFail, u"E_FAIL2", u"Second."}});
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.GetCaption(kEFail), u"Second. (E_FAIL2)");
  EXPECT_EQ(t.Items(kEFail).ErrorConst, u"E_FAIL2");
}

TEST(HResultTable, EmptyListGivesAnEmptyTable) {
  THResultToExecptionMessage t(TArray<THResultToExectpionMessageRecord>{});
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.ContainsKey(kEFail));
  EXPECT_EQ(t.GetCaption(kEFail), u"Unknown error (80004005)");
  // Zero has no caption of its own as a success code; it goes the way of any unlisted code.
  EXPECT_EQ(t.GetCaption(0), u"Unknown error (0)");
}

TEST(HResultTable, KeepsTheMapOperations) {
  THResultToExecptionMessage t(TwoEntries());

  // The key is the record's code.
  std::map<int32_t, String> seen;
  // Collected in a std::map, which sorts by key, so the comparison does not depend on the order in
  // which the table is walked.
  for (const auto& entry : t) {
    EXPECT_EQ(entry.first, entry.second.HResultValue);
    seen[entry.first] = entry.second.Caption;
  }
  EXPECT_EQ(seen, (std::map<int32_t, String>{{kEFail, u"Failed."}, {kEInvalidArg, u"Invalid argument."}}));

  THResultToExectpionMessageRecord r;
  ASSERT_TRUE(t.TryGetValue(kEInvalidArg, r));
  EXPECT_EQ(r.ErrorConst, u"E_INVALIDARG");
  // Unlike GetCaption, which makes up a text for a missing code, Items throws.
  EXPECT_THROW(t.Items(1), EListError);

  // The map's own Add, with key and record, still refuses a present key.
  try {
    // Key and record as two arguments choose a different Add from the three forms above, which
    // replace. The refusal must also leave the old entry as it was, which the caption after it
    // shows.
    t.Add(kEFail, THResultToExectpionMessageRecord{kEFail, u"E_FAIL", u"Other."});
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicates not allowed");
  }
  EXPECT_EQ(t.GetCaption(kEFail), u"Failed. (E_FAIL)");

  t.Remove(kEFail);
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.GetCaption(kEFail), u"Unknown error (80004005)");
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
}

TEST(HResultMessages, HoldsTheTwoBuiltInCodes) {
  ASSERT_NE(HResultMessages, nullptr);
  EXPECT_EQ(HResultMessages->Count(), 2);
  EXPECT_EQ(HResultMessages->GetCaption(kEFail), u"Failed. (E_FAIL)");
  EXPECT_EQ(HResultMessages->GetCaption(kEInvalidArg), u"Invalid argument. (E_INVALIDARG)");
  EXPECT_EQ(HResultMessages->GetCaption(static_cast<int32_t>(0x8000FFFFu)), u"Unknown error (8000FFFF)");
  EXPECT_EQ(HResultMessages->GetCaption(0), u"Unknown error (0)");
}

TEST(HResultMessages, RebuiltByEachUnitInitialisation) {
  // The unit's own cycle, as at program start and end: a change made in
  // between does not survive it.
  HResultMessages->Add(kEFail, u"E_FAIL", u"Changed.");
  // Finalising leaves the global null, so the initialisation has to follow within the test: other
  // tests in the same process read HResultMessages.
  FinalizeWinPas();
  EXPECT_EQ(HResultMessages, nullptr);
  InitializeWinPas();
  ASSERT_NE(HResultMessages, nullptr);
  EXPECT_EQ(HResultMessages->GetCaption(kEFail), u"Failed. (E_FAIL)");
  EXPECT_EQ(HResultMessages->Count(), 2);
}
