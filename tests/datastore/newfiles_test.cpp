// New data files: built beside their path and moved into place complete,
// with the permissions any new file of the user gets; what a killed run
// left goes with the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/fileutil.h"
#include "datastore/copy.h"
#include "tests/support/dbfixture.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The process's umask for the length of a scope.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }

private:
    mode_t old_;
};

}  // namespace

// A new data file follows the umask as any file the user makes; one that
// replaces a file keeps that file's permissions.
TEST(NewDataFiles, FollowTheUmaskAndAReplacedFileKeepsItsMode) {
    RecordedNotes notes;
    TempDir d;
    std::string source = d.File("source.mdb");
    CreateSchema(source, 0);
    const std::pair<const char*, std::function<void(const std::string&)>> makers[] = {
        {"new", [](const std::string& p) { CreateSchema(p, 0); }},
        {"previous layout", [](const std::string& p) { CreateVersion1File(p); }},
        {"copy", [&](const std::string& p) { CopyDataStore(source, p); }},
        {"copy replacing", [&](const std::string& p) { CopyDataStore(source, p, CopyTarget::ReplaceFile); }},
    };
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        Umask m(mask);
        for (const auto& [what, make] : makers) {
            SCOPED_TRACE(std::string(what) + " umask " + std::to_string(mask));
            std::string p = d.File(std::string(what) + std::to_string(mask) + ".mdb");
            make(p);
            EXPECT_EQ(ModeOf(p), 0666 & ~mask);
        }
    }
    std::string kept = d.File("kept.mdb");
    CreateSchema(kept, 0);
    chmod(kept.c_str(), 0604);
    CreateSchema(kept, 0);
    EXPECT_EQ(ModeOf(kept), 0604u);
    CopyDataStore(source, kept, CopyTarget::ReplaceFile);
    EXPECT_EQ(ModeOf(kept), 0604u);
    EXPECT_TRUE(notes.errors.empty());
}

namespace {

// The engine's file system as a program killed inside a commit leaves the
// file: the commit has written the file's pages and dies before it deletes
// the journal, which then still holds the pages as they were (a hot
// journal). Killed at the commit that takes the mark of a file being built
// away: the last one before the file is moved into place.
sqlite3_vfs* g_base = nullptr;

int KilledAtTheLastCommit(sqlite3_vfs*, const char* name, int syncDir) {
    std::string journal = name;
    const std::string suffix = "-journal";
    if (journal.size() > suffix.size() && journal.compare(journal.size() - suffix.size(), suffix.size(), suffix) == 0) {
        unsigned char mark[4] = {1, 1, 1, 1};
        int fd = open(journal.substr(0, journal.size() - suffix.size()).c_str(), O_RDONLY);
        if (fd >= 0 && pread(fd, mark, 4, 60) == 4 && mark[0] == 0 && mark[1] == 0 && mark[2] == 0 && mark[3] == 0)
            _exit(42);
        if (fd >= 0) close(fd);
    }
    return g_base->xDelete(g_base, name, syncDir);
}

}  // namespace

// A new data file whose run was killed inside its last commit: its header no
// longer bears the mark of a file being built, but its hot journal would put
// the mark back. The next new data file in the folder removes it with its
// journal; no file ever appeared at the path.
TEST(NewDataFiles, OneKilledInsideItsLastCommitIsALeftoverForItsJournal) {
    TempDir d;
    const std::string path = d.File("new.mdb");
    pid_t child = fork();
    if (child == 0) {
        g_base = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs killing = *g_base;
        killing.zName = "killed-at-the-last-commit";
        killing.xDelete = KilledAtTheLastCommit;
        sqlite3_vfs_register(&killing, 1);
        try {
            CreateSchema(path, 0);
        } catch (...) {}
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "not killed inside the last commit";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(d.Path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1], left[0] + "-journal");
    EXPECT_FALSE(FileExists(path));
    CreateSchema(d.File("other.mdb"), 0);
    left.clear();
    for (const auto& e : std::filesystem::directory_iterator(d.Path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"other.mdb"});
}
