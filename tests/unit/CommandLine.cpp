// Splitting the raw command line into arguments, and handing extra arguments on.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These tables split whole command lines with TCommandLine, rebuild the tail with QuoteParams and
// compare both with expected texts. The first test also feeds the rebuilt tail to a second
// TCommandLine, so splitting and quoting are checked against each other. The later tables cover a
// batch file as receiver: its wider quoting, its extension, and the characters that BatchChange
// reports. kModule stands apart from the lines under test, because argument 0 must come from it
// and not from the program name typed there.
const String kModule = u"C:\\Program Files\\Velmora\\Tarvek.exe";

// The size of args is also the expected ParamCount, so the program name must not be listed. With
// fewer than five arguments there is nothing to hand on and params is empty.
struct SplitCase {
  const char* name;
  String line;
  std::vector<String> args;  // arguments 1 onward
  String params;             // arguments 5 onward, as handed on
};

}  // namespace

TEST(CommandLine, SplitsAndRequotes) {
  // Quotes keep the white space between them and drop out themselves. The control character row is
  // written as joined literals because \x01b would be read as one hexadecimal escape; its fifth
  // argument is handed on as "e ". The NUL row passes the length 11, since a constructor that
  // looks for the terminator would stop after the a.
  std::vector<SplitCase> cases = {
      {"empty line", u"", {}, u""},
      {"program name only", u"Tarvek.exe", {}, u""},
      {"quoted program name with spaces", u"\"C:\\My Apps\\Tarvek.exe\"", {}, u""},
      {"trailing white space adds nothing", u"Tarvek.exe   \t ", {}, u""},
      {"three arguments", u"Tarvek.exe wait Mx Close", {u"wait", u"Mx", u"Close"}, u""},
      {"four arguments",
       u"Tarvek.exe wait Mx Close C:\\s.exe",
       {u"wait", u"Mx", u"Close", u"C:\\s.exe"},
       u""},
      {"quote pair vanishes", u"Tarvek.exe wait \"\" * C:\\s.exe", {u"wait", u"*", u"C:\\s.exe"}, u""},
      {"several pairs vanish, at the end too", u"Tarvek.exe \"\"\"\" a \"\" \"\"", {u"a"}, u""},
      {"pair after white space before first argument", u"x.exe \"\"wait", {u"wait"}, u""},
      {"pair inside an argument joins its halves", u"x.exe ab\"\"cd", {u"abcd"}, u""},
      {"quoted folder ending in a backslash",
       u"x.exe \"C:\\Program Files\\\" next",
       {u"C:\\Program Files\\", u"next"},
       u""},
      {"backslash before a quote is no escape", u"x.exe a\\\"b c\" d", {u"a\\b c", u"d"}, u""},
      {"quoted stretch in the middle", u"x.exe pre\"mid dle\"post", {u"premid dlepost"}, u""},
      {"quoted white space only", u"x.exe \" \"", {u" "}, u""},
      {"unterminated quote runs to the end", u"x.exe a \"b c  ", {u"a", u"b c  "}, u""},
      {"lone quote at the end is an empty argument", u"x.exe a \"", {u"a", u""}, u""},
      {"control characters separate",
       u"x.exe a\x01"
       u"b\tc\nd\x1f"
       u"e",
       {u"a", u"b", u"c", u"d", u"e"},
       u"e "},
      {"control characters inside quotes stay", u"x.exe \"a\tb\"", {u"a\tb"}, u""},
      {"character 33 is not white space", u"x.exe !a", {u"!a"}, u""},
      {"non-ASCII text", u"x.exe \u00e9t\u00e9 \u4e2d\u6587", {u"\u00e9t\u00e9", u"\u4e2d\u6587"}, u""},
      {"a NUL ends the line", String(u"x.exe a\0b c", 11), {u"a"}, u""},
      {"extra arguments: bare, quoted where a blank is, each with a trailing space",
       u"Tarvek.exe wait Mx Close s.exe /silent \"two words\"",
       {u"wait", u"Mx", u"Close", u"s.exe", u"/silent", u"two words"},
       u"/silent \"two words\" "},
  };
  // Extra arguments after "t wait m c s": as typed, as split, as handed on.
  const SplitCase extras[] = {
      {"many extra arguments keep their order", u"1 2 3 4 5", {u"1", u"2", u"3", u"4", u"5"}, u"1 2 3 4 5 "},
      {"installer switches go bare, the folder last",
       u"/S /D=C:\\Dir",
       {u"/S", u"/D=C:\\Dir"},
       u"/S /D=C:\\Dir "},
      {"a folder ending in a backslash goes bare, so nothing escapes a quote",
       u"C:\\Folder\\ next",
       {u"C:\\Folder\\", u"next"},
       u"C:\\Folder\\ next "},
      {"a tab or a control character needs quotes",
       u"\"a\tb\" \"c\x01d\"",
       {u"a\tb", u"c\x01d"},
       u"\"a\tb\" \"c\x01d\" "},
      {"what cmd.exe acts on is quoted",
       u"a&b x|y <in >out ^z",
       {u"a&b", u"x|y", u"<in", u">out", u"^z"},
       u"\"a&b\" \"x|y\" \"<in\" \">out\" \"^z\" "},
      {"other punctuation and non-ASCII text go bare",
       u"-x=1,2;3 (a) %P% !b \u00e9t\u00e9 \\\\srv\\share",
       {u"-x=1,2;3", u"(a)", u"%P%", u"!b", u"\u00e9t\u00e9", u"\\\\srv\\share"},
       u"-x=1,2;3 (a) %P% !b \u00e9t\u00e9 \\\\srv\\share "},
      {"an unterminated extra argument", u"\" a", {u" a"}, u"\" a\" "},
      {"an empty extra argument stays", u"\"", {u""}, u"\"\" "},
  };
  // Copied by value, since the table is const and the row is rewritten. The four leading arguments
  // move the extras to position 5, where QuoteParams starts: 1 2 3 4 5 becomes a line of nine
  // arguments, of which 5 to 9 are handed on.
  for (SplitCase c : extras) {
    c.line = u"t wait m c s " + c.line;
    c.args.insert(c.args.begin(), {u"wait", u"m", u"c", u"s"});
    cases.push_back(c);
  }
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCommandLine cl(c.line, kModule);
    // The count is asserted first because ParamStr gives an empty text beyond the end, so a
    // missing argument would look like an empty one.
    ASSERT_EQ(cl.ParamCount(), static_cast<int>(c.args.size()));
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(cl.ParamStr(static_cast<int>(i) + 1), c.args[i]);
    EXPECT_EQ(cl.ParamStr(0), kModule);
    EXPECT_EQ(cl.ParamStr(cl.ParamCount() + 1), u"");
    EXPECT_EQ(cl.ParamStr(-1), u"");
    EXPECT_EQ(QuoteParams(cl, 5), c.params);
    // Handed on to a program that splits as Tarvek does, the arguments come
    // back the same, but for an empty one: its quote pair vanishes there.
    std::vector<String> handedOn;
    // Index 4 is argument 5, as args leaves out the program name. For a row with four arguments or
    // fewer the list stays empty, and the second split must then count none.
    for (size_t i = 4; i < c.args.size(); ++i)
      if (!c.args[i].empty()) handedOn.push_back(c.args[i]);
    TCommandLine received(u"setup.exe " + QuoteParams(cl, 5), kModule);
    ASSERT_EQ(received.ParamCount(), static_cast<int>(handedOn.size()));
    for (size_t i = 0; i < handedOn.size(); ++i)
      EXPECT_EQ(received.ParamStr(static_cast<int>(i) + 1), handedOn[i]);
  }
}

// cmd.exe splits a batch file's arguments at "," ";" and "=" too: there those
// go in quotes, and everywhere else bare, as installers read /D=C:\Dir.
TEST(CommandLine, QuotesForABatchFileWhatCmdSplitsAt) {
  struct Case {
    String line;
    String forProgram, forBatchFile;
  };
  // In the third row the typed quote pair vanishes on splitting, so only two arguments are left to
  // quote. The lone quote in the last row does make an empty argument, which is written as a pair
  // for either receiver.
  const Case cases[] = {
      {u"t wait m c s x=1 a,b a;b /D=C:\\Dir", u"x=1 a,b a;b /D=C:\\Dir ",
       u"\"x=1\" \"a,b\" \"a;b\" \"/D=C:\\Dir\" "},
      {u"t wait m c s /S C:\\Dir\\ %P% !b (a)", u"/S C:\\Dir\\ %P% !b (a) ", u"/S C:\\Dir\\ %P% !b (a) "},
      {u"t wait m c s a&b \"two words\" \"\"", u"\"a&b\" \"two words\" ", u"\"a&b\" \"two words\" "},
      {u"t wait m c s \"", u"\"\" ", u"\"\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.line));
    TCommandLine cl(c.line, kModule);
    EXPECT_EQ(QuoteParams(cl, 5), c.forProgram);
    EXPECT_EQ(QuoteParams(cl, 5, false), c.forProgram);
    EXPECT_EQ(QuoteParams(cl, 5, true), c.forBatchFile);
  }
}

TEST(CommandLine, TellsABatchFileByItsExtension) {
  struct Case {
    String path;
    bool batchFile;
  };
  // Only the end of the path counts, in either letter case: setup.bat.exe and a folder named x.cmd
  // do not make a batch file, and cmd needs its dot.
  const Case cases[] = {
      {u"C:\\Setup\\setup.cmd", true},
      {u"C:\\Setup\\SETUP.BAT", true},
      {u"x.Cmd", true},
      {u"\\\\server\\share\\a.bAt", true},
      {u".cmd", true},
      {u"C:\\Setup\\setup.exe", false},
      {u"setup.cmdx", false},
      {u"setup.bat.exe", false},
      {u"C:\\x.cmd\\setup.exe", false},
      {u"setupcmd", false},
      {u"x.cm", false},
      {u"cmd", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBatchFile(c.path), c.batchFile) << StringToUtf8(c.path);
}

TEST(CommandLine, FindsWhatCmdChangesOnTheWayToABatchFile) {
  struct Case {
    String text;
    TBatchChange change;
  };
  // The first character that matters decides: a line feed before a percent sign gives bcLineBreak,
  // a percent sign before a carriage return gives bcPercent. One percent sign is enough, with no
  // closing partner.
  const Case cases[] = {
      {u"/S", bcNone},        {u"a&b|c<d>e^f", bcNone}, {u"!INJ!", bcNone},
      {u"x=1,2;3", bcNone},   {u"a\tb\x01", bcNone},    {u"", bcNone},
      {u"%INJ%", bcPercent},  {u"100%", bcPercent},     {u"%", bcPercent},
      {u"a\nb", bcLineBreak}, {u"a\rb", bcLineBreak},   {u"\n%", bcLineBreak},
      {u"%\r", bcPercent},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchChange(c.text), c.change) << StringToUtf8(c.text);
}
