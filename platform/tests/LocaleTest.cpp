/*
 * Checks what GetLocaleInfo and GetUserDefaultLCID answer from three sources: an override set by
 * the test, the environment of the test process, and locale data compiled with localedef. The
 * fixture first removes the override and the locale variables, so a test starts from the plain C
 * locale and adds just the source it is about. Overrides and plain names are asked about in the
 * test process through Info. Compiled locales go through AnswersInChild, which forks, sets the
 * variables there and sends the answers back through a pipe as text.
 */
#include "platform/win/Locale.h"

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/System.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Info(LCTYPE item, LCID locale = LOCALE_USER_DEFAULT)
{
    char buffer[128];
    int n = GetLocaleInfo(locale, item, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string("<none>");
}

// The C library keeps a little memory for good once LOCPATH is used, so the
// locales compiled for a test are read in a child process: it sets the
// variables, asks for the items and writes "item<TAB>text" lines back. Item 0
// carries the user's locale id.
std::map<LCTYPE, std::string> AnswersInChild(const std::vector<std::pair<std::string, std::string>>& variables,
                                             const std::vector<LCTYPE>& items)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    // The variables are set after the fork, so they change the child's environment and leave the
    // test process as it was. The child leaves through _exit, which skips the exit handlers and
    // stdio buffers it inherited from the test runner.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        for (const auto& [name, value] : variables)
            ::setenv(name.c_str(), value.c_str(), 1);
        // The id is written in decimal, so 0x0407 travels as "0<TAB>1031".
        std::string out = "0\t" + std::to_string(GetUserDefaultLCID()) + "\n";
        for (LCTYPE item : items)
            out += std::to_string(item) + "\t" + Info(item) + "\n";
        ssize_t written = ::write(pipeFds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // read returns 0 once no write end is open any more, which is why the parent closes its own
    // copy first; with that copy open this loop would wait forever. Reading comes before waitpid
    // because a child whose answers overfill the pipe blocks in write until someone reads.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::map<LCTYPE, std::string> answers;
    size_t pos = 0;
    // Takes one line a turn. For "0<TAB>1031<LF>" with pos 0, tab is 1 and end is 6, so the key is
    // 0, the text is the 4 characters from 2, and pos moves to 7. An empty text (tab directly
    // before end) is kept as an empty string. A last line without its line feed, or a line without
    // a tab, ends the parse with what was gathered so far.
    while (pos < text.size()) {
        size_t tab = text.find('\t', pos);
        size_t end = text.find('\n', pos);
        if (tab == std::string::npos || end == std::string::npos || tab > end)
            break;
        answers[static_cast<LCTYPE>(std::stoul(text.substr(pos, tab - pos)))] = text.substr(tab + 1, end - tab - 1);
        pos = end + 1;
    }
    return answers;
}

// Gives each test the same start: no override and no locale chosen by the environment. The
// override is process-wide, so it is cleared again afterwards and can't reach the next test.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::platform::ClearLocaleOverride();
        // The settings of the machine running the test would otherwise decide the answers. LC_ALL
        // outranks the single categories and those outrank LANG, so clearing LANG alone would not
        // be enough.
        for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MEASUREMENT", "LC_TELEPHONE", "LC_ADDRESS",
                                 "LC_MONETARY", "LC_IDENTIFICATION", "LANG", "LANGUAGE", "LOCPATH"})
            env.Set(name, nullptr);
    }
    void TearDown() override { vl::platform::ClearLocaleOverride(); }
    vl::test::ScopedEnv env;
};

TEST_F(LocaleTest, ReadyMadeTablesGiveTheWindowsAnswers)
{
    // The expected items are samples from each table. Day and month names are consecutive items
    // starting with Monday and January, so LOCALE_SDAYNAME1 + 6 is Sunday and LOCALE_SMONTHNAME1 +
    // 2 is March, here with its umlaut as two UTF-8 bytes.
    const struct {
        const char* name;
        LCID id;
        std::map<LCTYPE, std::string> expected;
    } cases[] = {
        {"en-US",
         0x0409,
         {{LOCALE_ICOUNTRY, "1"},
          {LOCALE_IMEASURE, "1"},
          {LOCALE_SDECIMAL, "."},
          {LOCALE_STHOUSAND, ","},
          {LOCALE_SLIST, ","},
          {LOCALE_SSHORTDATE, "M/d/yyyy"},
          {LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
          {LOCALE_SDATE, "/"},
          {LOCALE_STIME, ":"},
          {LOCALE_ITIME, "0"},
          {LOCALE_S1159, "AM"},
          {LOCALE_S2359, "PM"},
          {LOCALE_SDAYNAME1, "Monday"},
          {LOCALE_SDAYNAME1 + 6, "Sunday"},
          {LOCALE_SABBREVMONTHNAME1 + 11, "Dec"}}},
        {"de-DE",
         0x0407,
         {{LOCALE_ICOUNTRY, "49"},
          {LOCALE_IMEASURE, "0"},
          {LOCALE_SDECIMAL, ","},
          {LOCALE_STHOUSAND, "."},
          {LOCALE_SLIST, ";"},
          {LOCALE_SSHORTDATE, "dd.MM.yyyy"},
          {LOCALE_SDATE, "."},
          {LOCALE_ITIME, "1"},
          {LOCALE_ITLZERO, "1"},
          {LOCALE_STIMEFORMAT, "HH:mm:ss"},
          {LOCALE_SMONTHNAME1 + 2, "M\xc3\xa4rz"}}},
        {"ja-JP",
         0x0411,
         {{LOCALE_ICOUNTRY, "81"}, {LOCALE_IMEASURE, "0"}, {LOCALE_SSHORTDATE, "yyyy/MM/dd"}, {LOCALE_IDATE, "2"}}},
    };
    for (const auto& c : cases) {
        // Each turn replaces the override of the turn before without clearing it, so the loop also
        // shows that a new override takes over fully for the items listed.
        vl::platform::SetLocaleOverride(c.id, vl::platform::LocaleItemsFor(c.name));
        EXPECT_EQ(GetUserDefaultLCID(), c.id);
        for (const auto& [item, text] : c.expected)
            EXPECT_EQ(Info(item), text) << c.name << " item " << item;
    }
    // An unknown name yields an empty table, not the en-US one.
    EXPECT_TRUE(vl::platform::LocaleItemsFor("xx-XX").empty());
}

TEST_F(LocaleTest, OverrideFallsBackToEnUsForItemsLeftOut)
{
    vl::platform::SetLocaleOverride(0x0809, {{LOCALE_ICOUNTRY, "44"}, {LOCALE_SSHORTDATE, "dd/MM/yyyy"}});
    EXPECT_EQ(Info(LOCALE_ICOUNTRY), "44");
    EXPECT_EQ(Info(LOCALE_SSHORTDATE), "dd/MM/yyyy");
    // The override holds no decimal separator, so this answer comes from the en-US fallback.
    EXPECT_EQ(Info(LOCALE_SDECIMAL), ".");
    EXPECT_EQ(Info(LOCALE_ICOUNTRY, 0x0407), "49"); // a locale asked for by id
    // The fallback covers items missing from the override, not unknown locales: an id without a
    // table makes the call fail.
    EXPECT_EQ(Info(LOCALE_ICOUNTRY, 0x0999), "<none>");
    vl::platform::ClearLocaleOverride();
    EXPECT_EQ(Info(LOCALE_ICOUNTRY), "1"); // the C locale of the test answers as en-US
}

TEST_F(LocaleTest, BufferSizesFollowGetLocaleInfo)
{
    vl::platform::SetLocaleOverride(0x0407, vl::platform::LocaleItemsFor("de-DE"));
    // A null buffer of size 0 asks for the room needed: "dd.MM.yyyy" has 10 characters, plus the
    // terminating null makes 11.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, nullptr, 0), 11);
    char buffer[11];
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buffer, 11), 11);
    EXPECT_STREQ(buffer, "dd.MM.yyyy");
    // One byte short is a failure with 0, not a shortened text.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buffer, 10), 0);
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x7777, buffer, 11), 0);
    // The top bit is ignored when the item is looked up, so this still finds the country code:
    // "49" and its null are 3 bytes.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | 0x80000000u, buffer, 11), 3);
    EXPECT_STREQ(buffer, "49");
}

TEST_F(LocaleTest, UninstalledOrPlainLocalesAnswerAsEnUs)
{
    // With no override set, the environment decides. LC_ALL is used because it outranks the other
    // variables. The last name has the form of a real locale but none is installed under it, and
    // it has to end up at the same answers as the plain C names.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_YY.UTF-8"}) {
        env.Set("LC_ALL", name);
        EXPECT_EQ(Info(LOCALE_ICOUNTRY), "1") << name;
        EXPECT_EQ(Info(LOCALE_SSHORTDATE), "M/d/yyyy") << name;
        EXPECT_EQ(GetUserDefaultLCID(), 0x0409u) << name;
    }
}

// The C library's own locale data, compiled for the test with localedef into
// a private folder so that nothing is installed on the machine.
TEST_F(LocaleTest, AnswersComeFromTheCLibraryLocale)
{
    vl::test::TempFolder temp("vllocale.");
    ASSERT_TRUE(temp.Made());
    std::string folder = temp.Root();
    for (const char* name : {"en_US", "de_DE", "ja_JP"}) {
        // An output name with a slash makes localedef write to that path instead of the system's
        // locale archive. The folder is named like the locale because LOCPATH is searched by that
        // name.
        int pid = vl::platform::LaunchProcess({"localedef", "-i", name, "-f", "UTF-8", folder + "/" + name + ".UTF-8"});
        ASSERT_GT(pid, 0) << "localedef is missing";
        ASSERT_EQ(vl::platform::WaitForProcess(pid), 0) << "localedef could not compile " << name;
    }

    // These texts come from the C library, so they may differ from the ready-made tables: the
    // American short date is MM/dd/yyyy here and M/d/yyyy there. German has no morning mark, hence
    // the empty text. The Japanese date literal is split before "dd" because d is a hexadecimal
    // digit and would be read as part of the escape \x88.
    const struct {
        const char* name;
        LCID id;
        std::map<LCTYPE, std::string> expected;
    } cases[] = {
        {"en_US.UTF-8",
         0x0409,
         {{LOCALE_ICOUNTRY, "1"},
          {LOCALE_IMEASURE, "1"},
          {LOCALE_SDECIMAL, "."},
          {LOCALE_SSHORTDATE, "MM/dd/yyyy"},
          {LOCALE_IDATE, "0"},
          {LOCALE_STIMEFORMAT, "hh:mm:ss tt"},
          {LOCALE_ITIME, "0"},
          {LOCALE_S1159, "AM"},
          {LOCALE_SDAYNAME1, "Monday"},
          {LOCALE_SLONGDATE, "dddd dd MMMM yyyy"},
          {LOCALE_ILDATE, "1"}}},
        {"de_DE.UTF-8",
         0x0407,
         {{LOCALE_ICOUNTRY, "49"},
          {LOCALE_IMEASURE, "0"},
          {LOCALE_SDECIMAL, ","},
          {LOCALE_STHOUSAND, "."},
          {LOCALE_SLIST, ";"},
          {LOCALE_SSHORTDATE, "dd.MM.yyyy"},
          {LOCALE_SDATE, "."},
          {LOCALE_IDATE, "1"},
          {LOCALE_ICENTURY, "1"},
          {LOCALE_STIMEFORMAT, "HH:mm:ss"},
          {LOCALE_STIME, ":"},
          {LOCALE_ITIME, "1"},
          {LOCALE_ITLZERO, "1"},
          {LOCALE_S1159, ""},
          {LOCALE_SDAYNAME1, "Montag"},
          {LOCALE_SDAYNAME1 + 6, "Sonntag"},
          {LOCALE_SMONTHNAME1 + 2, "M\xc3\xa4rz"},
          {LOCALE_ILANGUAGE, "0407"},
          {LOCALE_SLANGUAGE, "German (Germany)"},
          {LOCALE_SCOUNTRY, "Deutschland"}}},
        {"ja_JP.UTF-8",
         0x0411,
         {{LOCALE_ICOUNTRY, "81"},
          {LOCALE_IMEASURE, "0"},
          {LOCALE_SSHORTDATE, "yyyy\xe5\xb9\xb4MM\xe6\x9c\x88" "dd\xe6\x97\xa5"},
          {LOCALE_IDATE, "2"},
          {LOCALE_S1159, "\xe5\x8d\x88\xe5\x89\x8d"}}},
    };
    for (const auto& c : cases) {
        std::vector<LCTYPE> items;
        for (const auto& [item, text] : c.expected)
            items.push_back(item);
        // LANG alone picks the locale, since the fixture removed the variables that outrank it and
        // the child inherits that environment.
        auto answers = AnswersInChild({{"LOCPATH", folder}, {"LANG", c.name}}, items);
        EXPECT_EQ(answers[0], std::to_string(c.id)) << c.name;
        for (const auto& [item, text] : c.expected)
            EXPECT_EQ(answers[item], text) << c.name << " item " << item;
    }

    // Categories follow their own variables: numbers German, everything else American.
    auto mixed = AnswersInChild({{"LOCPATH", folder}, {"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}},
                                {LOCALE_SDECIMAL, LOCALE_ICOUNTRY});
    EXPECT_EQ(mixed[LOCALE_SDECIMAL], ",");
    EXPECT_EQ(mixed[LOCALE_ICOUNTRY], "1");
}

} // namespace
