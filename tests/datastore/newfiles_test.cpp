// New data files: built beside their path and moved into place complete,
// with the permissions any new file of the user gets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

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
