/*
 * These tests check three things. RunCommand returns false after any thrown value, whether a
 * ConvertError, a std::runtime_error or a plain int, and true when the command returns normally.
 * Data-store errors and NotifyInfo reach the platform as "error" and "info" calls. Filter strings
 * of name|pattern pairs become Qt name filters and a default extension. The FakePlatform made at
 * the start of each test records these calls in order.
 */
#include <gtest/gtest.h>

#include "app/platform/qtplatform.h"
#include "common/verror.h"
#include "datastore/notify.h"
#include "datastore/udao.h"
#include "tests/app/fakeplatform.h"

TEST(CommandBoundary, UncaughtErrorsAreReportedAndTheProgramGoesOn) {
    FakePlatform fake;
    EXPECT_FALSE(RunCommand([] { throw ConvertError("'x' は数値に変換できません。"); }));
    EXPECT_FALSE(RunCommand([] { throw std::runtime_error("boom"); }));
    EXPECT_FALSE(RunCommand([] { throw 42; }));  // not even an exception class
    EXPECT_TRUE(RunCommand([] {}));
    // The three throwing commands give three calls, so the command that succeeds reports nothing.
    ASSERT_EQ(fake.calls.size(), 3u);
    EXPECT_EQ(fake.calls[0].kind, "error");
    // For a ConvertError, extra carries "EConvertError" rather than the message.
    EXPECT_EQ(fake.calls[0].extra, "EConvertError");
    EXPECT_EQ(fake.calls[1].text, "boom");
}

TEST(CommandBoundary, DataStoreReportsReachThePlatform) {
    FakePlatform fake;
    clsDao dao;
    // Opening a path that does not exist returns 1 and sends exactly one error text.
    EXPECT_EQ(dao.OpenDatabase("/no/such/file.mdb"), 1);
    ASSERT_EQ(fake.Texts("error").size(), 1);
    NotifyInfo("TableDefInitを行ってから、TableDefAddを行ってください。");
    EXPECT_EQ(fake.Texts("info"), QStringList{"TableDefInitを行ってから、TableDefAddを行ってください。"});
}

TEST(QtPlatformFilters, TheChosenFilterGivesTheDefaultExtension) {
    const QString filter = "CSVﾌｧｲﾙ|*.csv|Excelﾌｧｲﾙ|*.xlsx|全てのﾌｧｲﾙ|*.*|Text|*.txt;*.log";
    struct {
        int index;
        const char* want;
    } cases[] = {{0, "csv"}, {1, "xlsx"}, {2, "csv"}, {3, "csv"}, {-1, "csv"}, {9, "csv"}};
    // Index 1 gives "xlsx". Index 2 ("*.*") and index 3, whose pair lists two patterns, give the
    // fallback "csv", as do -1 and 9, which are outside the four pairs.
    for (const auto& c : cases) EXPECT_EQ(FilterDefaultExt(filter, c.index, "csv"), c.want) << c.index;
}

TEST(QtPlatformFilters, PairsBecomeNameFilters) {
    EXPECT_EQ(QtNameFilters("MDBﾌｧｲﾙ|*.mdb|全てのﾌｧｲﾙ|*.*"), "MDBﾌｧｲﾙ (*.mdb);;全てのﾌｧｲﾙ (*.*)");
    // Patterns joined by ";" in one pair become space-separated inside the parentheses.
    EXPECT_EQ(QtNameFilters("CSV|*.csv;*.txt"), "CSV (*.csv *.txt)");
}
