/*
 * Checks an object that makes a symbolic link to a pseudo-terminal when built and removes it when
 * destroyed. Each test works in a temporary directory of its own, and inner scopes end the
 * object's life so that the path can be looked at afterwards.
 */
#include "tools/sim/PtyLink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace kt9::sim {
namespace {

class PtyLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kt9-link-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        link_ = dir_ + "/kt9";
    }
    // A test may leave a link, a file or a directory at the path. Both calls are tried on it and
    // the one that does not fit fails without effect; the outer directory can go only once it is
    // empty.
    void TearDown() override {
        ::unlink(link_.c_str());
        ::rmdir(link_.c_str());
        ::rmdir(dir_.c_str());
    }

    std::string Target() const {
        char target[PATH_MAX] = {};
        // readlink adds no terminator, so its result gives the length. A path that is missing or
        // no link reads as an empty string.
        const ssize_t size = ::readlink(link_.c_str(), target, sizeof target - 1);
        return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
    }

    std::string dir_;
    std::string link_;
};

TEST_F(PtyLinkTest, LinksThePtyAndRemovesTheLinkAfter) {
    {
        const PtyLink link("/dev/pts/7", link_);
        EXPECT_EQ(Target(), "/dev/pts/7");
    }
    struct stat status {};
    // lstat looks at the link itself. stat would follow it, and would also fail for a link still
    // there whose target does not exist.
    EXPECT_NE(::lstat(link_.c_str(), &status), 0) << "the link is gone";
}

TEST_F(PtyLinkTest, ReplacesAnOldLinkButLeavesANewerOneAlone) {
    ASSERT_EQ(::symlink("/dev/pts/3", link_.c_str()), 0);
    {
        const PtyLink link("/dev/pts/7", link_);
        EXPECT_EQ(Target(), "/dev/pts/7");
        // Another simulator took the path over meanwhile.
        ASSERT_EQ(::unlink(link_.c_str()), 0);
        // The link now names another terminal than the one the object linked, so its destructor
        // has to leave it in place.
        ASSERT_EQ(::symlink("/dev/pts/9", link_.c_str()), 0);
    }
    EXPECT_EQ(Target(), "/dev/pts/9");
}

TEST_F(PtyLinkTest, RefusesAPathThatIsNoSymbolicLink) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the link is tried.
    std::ofstream(link_) << "someone's data\n";
    try {
        const PtyLink link("/dev/pts/7", link_);
        ADD_FAILURE() << "replaced a regular file";
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find(link_), std::string::npos) << what;
        EXPECT_NE(what.find("not a symbolic link"), std::string::npos) << what;
    }
    std::ifstream file(link_);
    std::string kept;
    std::getline(file, kept);
    EXPECT_EQ(kept, "someone's data");
    ::unlink(link_.c_str());
    // A directory at the path must be refused just as the file was.
    ASSERT_EQ(::mkdir(link_.c_str(), 0700), 0);
    EXPECT_THROW(PtyLink("/dev/pts/7", link_), std::runtime_error);
}

}  // namespace
}  // namespace kt9::sim
