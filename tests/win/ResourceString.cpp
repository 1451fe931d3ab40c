// Texts from string tables: the order in which languages are tried, and
// Tarvek.exe's own tables read through it, as the program reads them for a
// user of each language.
#include "Platform/Win/ResourceString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Win/WideText.h"
#include "TarvekClient.h"
#include "app/Strings.h"
#include "tests/support/Paths.h"

namespace {

// The two fallback steps at the end of the search order: 0x0000 is the LANGID of resources tagged
// with no language, and US English is the last resort after it.
constexpr LANGID kNeutral = 0x0000;
constexpr LANGID kEnglishUs = 0x0409;

// Tarvek.exe as data: its resources, none of its code.
class TarvekResources : public ::testing::Test {
 protected:
  // A fatal assertion here skips the test body, but GoogleTest still runs TearDown, which is why
  // TearDown checks fExe for null.
  void SetUp() override {
    fExe = LoadLibraryExW(WStr(BinPath(u"Tarvek.exe")), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(fExe, nullptr) << "cannot load Tarvek.exe (error " << GetLastError() << ")";
  }
  void TearDown() override {
    if (fExe) FreeLibrary(fExe);
  }
  // Goes through the whole fallback order as for a user with one preferred language, so the result
  // may come from another language's table.
  String For(LANGID aUserLanguage, UINT aId) const {
    return LoadResourceString(fExe, aId, ResourceLanguageOrder({aUserLanguage}));
  }
  HMODULE fExe = nullptr;
};

}  // namespace

// A LANGID keeps its primary language in the low ten bits, so 0x0C07 & 0x03FF gives 0x0007,
// neutral German. Chinese can't be handled by that mask alone: 0x0404 would give 0x0004, which is
// Simplified, while Taiwan and Hong Kong need 0x7C04. Each preferred language is followed by its
// own neutral form before the next one is tried.
TEST(ResourceString, LanguagesAreTriedWithTheirNeutralFormsThenNoLanguageThenEnglish) {
  struct Case {
    const char* name;
    std::vector<LANGID> preferred;
    std::vector<LANGID> order;
  };
  const Case cases[] = {
      {"German (Austria)", {0x0C07}, {0x0C07, 0x0007, kNeutral, kEnglishUs}},
      {"Portuguese (Portugal) does not reach Brazil's", {0x0816}, {0x0816, 0x0016, kNeutral, kEnglishUs}},
      {"Chinese (Singapore) reads Simplified", {0x1004}, {0x1004, 0x0004, kNeutral, kEnglishUs}},
      {"Chinese (China) reads Simplified", {0x0804}, {0x0804, 0x0004, kNeutral, kEnglishUs}},
      {"Chinese (Taiwan) reads Traditional", {0x0404}, {0x0404, 0x7C04, kNeutral, kEnglishUs}},
      {"Chinese (Hong Kong) reads Traditional", {0x0C04}, {0x0C04, 0x7C04, kNeutral, kEnglishUs}},
      {"English (United States) is not tried twice", {kEnglishUs}, {kEnglishUs, 0x0009, kNeutral}},
      {"a second language before English",
       {0x041D, 0x0411},
       {0x041D, 0x001D, 0x0411, 0x0011, kNeutral, kEnglishUs}},
      {"no language at all", {}, {kNeutral, kEnglishUs}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ResourceLanguageOrder(k.preferred), k.order);
  }
}

TEST(ResourceString, TheUsersLanguagesComeFirstAndNoneIsMissing) {
  const std::vector<LANGID> languages = PreferredUILanguages();
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages.front(), GetUserDefaultUILanguage());
}

// The languages the window speaks, each with every text, and the updating
// text and the title with one place for the product's name.
TEST_F(TarvekResources, EveryLanguageHasEveryText) {
  const std::vector<LANGID> languages = ResourceStringLanguages(fExe, IDS_WAITING);
  // Mostly neutral forms, which serve every region of a language. Portuguese is listed as Brazil's
  // 0x0416, which the order for Portugal (0x0816, 0x0016) never reaches.
  const LANGID wanted[] = {kEnglishUs, 0x0007, 0x000C, 0x000A, 0x0010, 0x0416,
                           0x0013,     0x0015, 0x0019, 0x0011, 0x0004};
  for (LANGID language : wanted)
    EXPECT_NE(std::find(languages.begin(), languages.end(), language), languages.end())
        << "no table for language " << std::hex << language;
  const UINT ids[] = {IDS_USAGE,           IDS_WAITING,      IDS_UPDATING,
                      IDS_UPDATE_COMPLETE, IDS_SETUP_FAILED, IDS_SETUP_NOT_FOLLOWED,
                      IDS_RESTART_NEEDED,  IDS_TITLE};
  for (LANGID language : languages) {
    SCOPED_TRACE(::testing::Message() << "language " << std::hex << language);
    // The language is passed alone, without ResourceLanguageOrder, so a text missing from one
    // table can't be hidden by the English one.
    for (UINT id : ids) EXPECT_FALSE(LoadResourceString(fExe, id, {language}).empty()) << "text " << id;
    for (UINT id : {IDS_UPDATING, IDS_TITLE}) {
      const String named = LoadResourceString(fExe, id, {language});
      const size_t at = named.find(u"%s");
      EXPECT_NE(at, String::npos) << "text " << id;
      // The search resumes after the two characters of "%s", so any later percent sign fails, even
      // an escaped "%%". If "%s" was not found, npos + 2 wraps round to 1, still a valid start.
      EXPECT_EQ(named.find(u'%', at + 2), String::npos) << "a second placeholder in text " << id;
    }
  }
}

// One version number, the build's: in the exe's version resource and in the
// client header that programs compile against (tools.Version: the README).
TEST(TarvekVersion, IsTheBuildsEverywhere) {
  const String exe = BinPath(u"Tarvek.exe");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(WStr(exe), &ignored);
  ASSERT_NE(size, 0u) << "no version resource (error " << GetLastError() << ")";
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(WStr(exe), 0, size, data.data()));
  // VerQueryValueW returns pointers into data, so the buffer must outlive fixed and the text
  // pointers below.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, TARVEK_VERSION);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  // The version texts are stored apart from the binary numbers, under a key of language 0409 and
  // code page 04B0 (Unicode), so they could differ and are compared separately.
  for (const wchar_t* name :
       {L"\\StringFileInfo\\040904B0\\FileVersion", L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), name, reinterpret_cast<void**>(&text), &length))
        << StringToUtf8(FromWStr(name));
    EXPECT_EQ(StringToUtf8(FromWStr(text)), TARVEK_VERSION);
  }
  EXPECT_STREQ(TARVEK_CLIENT_VERSION, TARVEK_VERSION);
}

// The order for Japanese is 0x0411, 0x0011, 0x0000, 0x0409, so the name is found at the third
// step, before English is tried.
TEST_F(TarvekResources, TheProductsNameIsOneTextOfNoLanguage) {
  EXPECT_EQ(ResourceStringLanguages(fExe, IDS_PRODUCT_NAME), std::vector<LANGID>{kNeutral});
  EXPECT_FALSE(LoadResourceString(fExe, IDS_PRODUCT_NAME, ResourceLanguageOrder({0x0411})).empty());
  EXPECT_FALSE(LoadResourceString(fExe, IDS_PRODUCT_NAME, ResourceLanguageOrder({kEnglishUs})).empty());
}

// Portugal's order is 0x0816, 0x0016, 0x0000, 0x0409; only the last has this text, hence English.
// Austria stops at its second step, 0x0007.
TEST_F(TarvekResources, AUserReadsTheTableOfTheLanguageOrEnglish) {
  struct Case {
    const char* name;
    LANGID user;
    String waiting;
  };
  const Case cases[] = {
      {"English (United States)", kEnglishUs, u"Waiting..."},
      {"English (United Kingdom)", 0x0809, u"Waiting..."},
      {"German (Germany)", 0x0407, u"Bitte warten..."},
      {"German (Austria)", 0x0C07, u"Bitte warten..."},
      {"Portuguese (Brazil)", 0x0416, u"Aguarde..."},
      {"Portuguese (Portugal)", 0x0816, u"Waiting..."},
      {"Chinese (Singapore)", 0x1004, u"请稍候..."},
      {"Chinese (Taiwan)", 0x0404, u"Waiting..."},
      {"Swedish, which has no table", 0x041D, u"Waiting..."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(For(k.user, IDS_WAITING), k.waiting);
  }
}

// String tables are stored in blocks of sixteen ids. Id 15 is the last slot of the first block, so
// the block is found but the slot is empty; id 40 falls in the block for 32 to 47, where the
// lookup finds no resource. Both must end as an empty String.
TEST_F(TarvekResources, ATextNoTableHasIsEmpty) {
  EXPECT_EQ(For(kEnglishUs, 15), String());  // in the block of the status texts
  EXPECT_EQ(For(kEnglishUs, 40), String());  // in no block at all
}
