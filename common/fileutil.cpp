/*
 * Linux file helpers built around crash-safe replacement: the content goes to a locked temporary
 * file beside the target, is fsynced, renamed over the target, and then the folder is synced. The
 * flock held from the moment the file is made until it is renamed or unlinked is what lets
 * SweepTempFiles tell a dead run's leftover from a file in use. TempFileBeside sweeps the folder
 * before each new write. The file also locates the program through /proc/self/exe, renames without
 * replacing (with a fallback), and compares files by device and inode.
 */
#include "common/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

std::string ProgramDir() {
    char buf[4096];
    // readlink does not add a terminator, so one byte is kept for it; on failure or an empty
    // result "." is returned.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return DirName(buf);
}

std::string DirName(const std::string& path) {
    // For "a/b/c" this gives "a/b", for "/x" it gives "/", and for "x" it gives ".".
    size_t p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

bool FileExists(const std::string& path) {
    struct stat st;
    // Only regular files count, so a directory or a failed stat gives false; an empty path gives
    // false without any system call.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Making a file in a folder needs both write and search permission on it.
bool IsWritableDir(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

int CreateTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix, std::string* name) {
    std::string tmpl = dir + "/" + prefix + "XXXXXX" + suffix;
    // The second argument tells mkostemps how many trailing characters are the suffix, so the six
    // X before it are replaced in place and tmpl ends up holding the real name.
    int fd = mkostemps(tmpl.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd >= 0 && name) *name = tmpl;
    return fd;
}

int CreateLockedTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                         std::string* name) {
    int fd = CreateTempFile(dir, prefix, suffix, name);
    if (fd < 0) return fd;
    // An interrupted flock is retried. Any other failure closes and removes the new file, then
    // restores errno, which close and unlink may have changed.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        close(fd);
        unlink(name->c_str());
        errno = e;
        return -1;
    }
    return fd;
}

namespace {

// How long an empty temporary file may be a run's between making its name
// and taking its lock.
constexpr int kJustMadeSeconds = 10;

// A name as CreateTempFile makes them: prefix, six letters or digits, suffix.
bool IsTempName(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // With prefix ".velmo-tmp-" (11 characters) and an empty suffix, only names of exactly 17
    // characters pass.
    if (name.size() != prefix.size() + 6 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.compare(prefix.size() + 6, suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

void SweepTempFiles(const std::string& dir, const std::string& prefix, const std::string& suffix,
                    const std::function<bool(const std::string& path, int fd, const struct stat& st)>& leftover,
                    const std::function<bool(const std::string& path)>& skip, const char* companion) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    // The names are gathered and the folder closed before anything is removed, so unlinking never
    // runs during the readdir walk.
    while (dirent* e = readdir(d))
        if (IsTempName(e->d_name, prefix, suffix)) names.push_back(e->d_name);
    closedir(d);
    for (const auto& n : names) {
        std::string path = dir + "/" + n;
        if (skip && skip(path)) continue;
        // O_NOFOLLOW makes a symbolic link under a temporary name fail to open, so it is left
        // alone.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st, now;
        // A lock a live run holds makes the non-blocking flock fail at once, and the file is
        // skipped. The lstat after judging confirms the name still refers to the inode that was
        // locked, so a file put under that name meanwhile is not removed.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && leftover(path, fd, st) &&
            lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            if (companion) unlink((path + companion).c_str());
            unlink(path.c_str());
        }
        // Closing releases the lock taken by this sweep.
        close(fd);
    }
}

bool JustMadeAndEmpty(const struct stat& st) {
    // An empty file last modified 5 seconds ago is kept and one modified 11 seconds ago is swept;
    // a file with any bytes never counts as just made.
    return st.st_size == 0 && time(nullptr) - st.st_mtime <= kJustMadeSeconds;
}

void RemoveAbandonedTempFiles(const std::string& dir, const std::string& prefix, const std::string& suffix) {
    SweepTempFiles(dir, prefix, suffix,
                   [](const std::string&, int, const struct stat& st) { return !JustMadeAndEmpty(st); });
}

unsigned NewFileMode() {
    // umask can be read only by setting it, so the old mask is put back at once. For example, a
    // mask of 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the check and the rename one step. EINVAL or ENOSYS means the file
    // system or kernel lacks it; any other errno is a real failure.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that kind of rename: a second name, then the
    // first one removed (both fail rather than replace).
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    // link refuses an existing target with EEXIST, so nothing has changed.
    if (errno == EEXIST) return false;
    struct stat st;
    // link failed for another reason; an existing target is still reported as EEXIST, and
    // otherwise a plain rename is tried.
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

namespace {

constexpr const char* kTempPrefix = ".velmo-tmp-";

// A new temporary file beside path, open for writing and locked until it is
// closed; what killed writes left there is removed first.
int TempFileBeside(const std::string& path, std::string* name) {
    std::string dir = DirName(path);
    RemoveAbandonedTempFiles(dir, kTempPrefix, "");
    return CreateLockedTempFile(dir, kTempPrefix, "", name);
}

bool WriteAll(int fd, const char* p, size_t n) {
    // write may take fewer bytes than asked, so the loop continues from where it stopped.
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Syncing the folder makes the rename itself durable; errors here are ignored.
void SyncDir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
    std::string tmp;
    int fd = TempFileBeside(path, &tmp);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // errno is saved before stat, chmod or rename can overwrite the cause of a write or fsync
    // failure.
    int saved = errno;
    if (ok) {
        // Keep the permissions of the file being replaced; a new file gets
        // those of any new file.
        struct stat st;
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        if (stat(path.c_str(), &st) == 0)
            chmod(tmp.c_str(), st.st_mode & 07777);
        else
            chmod(tmp.c_str(), NewFileMode());
        if (rename(tmp.c_str(), path.c_str()) != 0) {
            ok = false;
            saved = errno;
        }
    }
    // The lock ends only once the file is in place or removed, so that no
    // sweep takes a file still being written for a leftover.
    if (!ok) unlink(tmp.c_str());
    close(fd);
    if (!ok) {
        errno = saved;
        return false;
    }
    SyncDir(DirName(path));
    return true;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file yields empty bytes and true; only a stream error on in gives false.
    ss << in.rdbuf();
    bytes = ss.str();
    return !in.bad();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // If either name cannot be stat'ed, the two do not count as the same file.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CopyFileAtomic(const std::string& src, const std::string& dst, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    if (SameFile(src, dst)) return true;
    int in = open(src.c_str(), O_RDONLY);
    if (in < 0) return fail(src);
    std::string tmp;
    int out = TempFileBeside(dst, &tmp);
    // The temporary file starts at mode 0600; unlike WriteFileAtomic, the copy gets ordinary
    // new-file permissions rather than those of an existing dst.
    if (out >= 0) fchmod(out, NewFileMode());
    if (out < 0) {
        int e = errno;
        close(in);
        errno = e;
        return fail(dst);
    }
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t r = read(in, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (r == 0) break;
        if (!WriteAll(out, buf, static_cast<size_t>(r))) {
            ok = false;
            break;
        }
    }
    if (ok && fsync(out) != 0) ok = false;
    // errno is saved before close(in) can change it.
    int saved = errno;
    close(in);
    if (ok && rename(tmp.c_str(), dst.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    // The lock ends only once the copy is in place or removed.
    if (!ok) unlink(tmp.c_str());
    close(out);
    if (!ok) {
        errno = saved;
        return fail(dst);
    }
    // The folder is synced only once the copy is in place.
    SyncDir(DirName(dst));
    return true;
}
