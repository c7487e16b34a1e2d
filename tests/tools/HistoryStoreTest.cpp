#include "tools/host/HistoryStore.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kt9::host {
namespace {

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kt9-history-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { unlink(path_.c_str()); }

    std::string path_;
};

TEST_F(HistoryStoreTest, HandsBackTheNewestRecordOfTheDevice) {
    const std::string first(551, '\x01');
    std::string second(551, '\x02');
    second[10] = '\0';  // records are bytes, not texts
    const std::string other(551, '\x03');
    {
        HistoryStore store(path_);
        EXPECT_FALSE(store.Newest(12));
        store.Save(12, reinterpret_cast<const unsigned char*>(first.data()), 551);
        store.Save(12, reinterpret_cast<const unsigned char*>(second.data()), 551);
        store.Save(13, reinterpret_cast<const unsigned char*>(other.data()), 551);
    }
    HistoryStore reopened(path_);
    EXPECT_EQ(reopened.Newest(12), second);
    EXPECT_EQ(reopened.Newest(13), other);
    EXPECT_FALSE(reopened.Newest(14));
}

TEST_F(HistoryStoreTest, AFileThatIsNoDatabaseIsRefused) {
    {
        FILE* file = std::fopen(path_.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a database, just text that is long enough to be looked at", file);
        std::fclose(file);
    }
    EXPECT_THROW(HistoryStore{path_}, std::runtime_error);
}

}  // namespace
}  // namespace kt9::host
