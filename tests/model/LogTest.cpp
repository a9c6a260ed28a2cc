// Tests of the component's log: line format, level filter, trimming and the file.
#include "model/Log.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using model::Log;
using model::LogRecord;
using model::Severity;

TEST(Log, LineDoublesTheTitlesGreaterThanSignsOnly) {
    EXPECT_EQ(Log::FormatLine({"12:00", Severity::Warning, "a>b", "c>d"}),
              "[12:00]Warning>a>>b>c>d\r\n");
    EXPECT_EQ(Log::FormatLine({"t", Severity::Error, "Connecting", "x"}),
              "[t]Error>Connecting>x\r\n");
    EXPECT_EQ(Log::FormatLine({"t", Severity::Information, "", ""}), "[t]Information>>\r\n");
}

TEST(Log, KeepsOnlyRecordsUpToItsLevel) {
    for (int level = 0; level <= 2; ++level) {
        Log log;
        log.SetSizeLimit(0);
        log.SetLevel(level);
        log.Add(Severity::Error, "e", "");
        log.Add(Severity::Warning, "w", "");
        log.Add(Severity::Information, "i", "");
        EXPECT_EQ(log.Records().size(), static_cast<std::size_t>(level + 1)) << "level " << level;
    }
}

TEST(Log, AdditionsWithoutSeverityTakeTheDefault) {
    Log log;
    log.SetLevel(2);
    log.Add("title", "text");
    log.SetDefaultSeverity(Severity::Error);
    log.Add("title", "text");
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(log.Records()[0].Level, Severity::Information);
    EXPECT_EQ(log.Records()[1].Level, Severity::Error);
}

TEST(Log, DropsTheOldestRecordsOnceTheNewestReachTheLimit) {
    Log log;
    log.SetLevel(2);
    log.Add(Severity::Error, "first", "0123456789");
    const std::size_t lineLength = Log::FormatLine(log.Records()[0]).size();
    // Room for two lines and a half: the third newest line reaches the limit and stays.
    log.SetSizeLimit(lineLength * 2 + lineLength / 2);
    log.Add(Severity::Error, "secnd", "0123456789");
    log.Add(Severity::Error, "third", "0123456789");
    log.Add(Severity::Error, "forth", "0123456789");
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.front().Title, "secnd");
    EXPECT_EQ(records.back().Title, "forth");
}

TEST(Log, LimitZeroKeepsEverything) {
    Log log;
    log.SetSizeLimit(0);
    for (int i = 0; i < 2000; ++i) {
        log.Add(Severity::Error, "title", "a description of some length");
    }
    EXPECT_EQ(log.Records().size(), 2000u);
}

TEST(Log, TextIsTheLinesInOrder) {
    Log log;
    log.Add(Severity::Error, "one", "1");
    log.Add(Severity::Error, "two", "2");
    const auto records = log.Records();
    EXPECT_EQ(log.Text(), Log::FormatLine(records[0]) + Log::FormatLine(records[1]));
    EXPECT_EQ(records[0].Time.size(), 19u) << records[0].Time;
}

TEST(Log, SaveReplacesTheWholeFile) {
    testsupport::TemporaryFolder folder;
    const auto path = folder.Path() / "Tolvane-log.txt";
    {
        std::ofstream old(path);
        old << "an older, longer log that must be gone afterwards\n";
    }
    Log log;
    log.SetFileName(path.string());
    log.Add(Severity::Error, "t", "d");
    log.Save();
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), log.Text());
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(Log, SaveToAFolderThatDoesNotExistThrows) {
    testsupport::TemporaryFolder folder;
    Log log;
    log.SetFileName((folder.Path() / "missing" / "log.txt").string());
    log.Add(Severity::Error, "t", "d");
    EXPECT_THROW(log.Save(), std::runtime_error);
}

TEST(Log, ManyThreadsAddWhileOneSaves) {
    testsupport::TemporaryFolder folder;
    Log log;
    log.SetLevel(2);
    log.SetSizeLimit(5000);
    log.SetFileName((folder.Path() / "log.txt").string());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 300; ++i) {
                log.Add(Severity::Warning, "thread " + std::to_string(t), std::to_string(i));
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        log.Save();
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::size_t sum = 0;
    for (const LogRecord& record : log.Records()) {
        sum += Log::FormatLine(record).size();
    }
    EXPECT_LT(sum, 5000u + 100u);
}

} // namespace
