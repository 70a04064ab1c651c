// File helpers: atomic replace, safe copy, the program folder.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

// Folder of the running executable, without a trailing slash.
std::string ProgramDir();

// Folder part of a path ("." when the path has none).
std::string DirName(const std::string& path);

bool FileExists(const std::string& path);
bool IsWritableDir(const std::string& dir);

// Creates a new empty file (mode 0600) in dir named prefix, six random
// characters and suffix, as mkstemp does: no fixed pool of names, so
// leftovers of earlier runs never block it. Returns the open descriptor and
// the name, or -1 with errno set.
int CreateTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix, std::string* name);

// CreateTempFile, the new file locked (flock, exclusive) before it is used:
// the lock lasts while the descriptor is open, and ends with the process
// however it ends, so that a file whose lock anyone can take is a leftover.
int CreateLockedTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                         std::string* name);

// Removes from dir what runs that ended left under the temporary names
// CreateTempFile makes with prefix and suffix. Each such file whose lock no
// process holds (CreateLockedTempFile: a run holds it from the moment it
// makes the file until it has moved the file away or removed it) is locked
// by this call, then judged by leftover(path, fd, st); when it says so, the
// file named path + companion (if any) and then the file are removed, the
// file only while it is still the one judged. skip(path), asked first,
// leaves a file unopened. Files of other names, and files locked, stay.
void SweepTempFiles(const std::string& dir, const std::string& prefix, const std::string& suffix,
                    const std::function<bool(const std::string& path, int fd, const struct stat& st)>& leftover,
                    const std::function<bool(const std::string& path)>& skip = nullptr,
                    const char* companion = nullptr);
// An empty temporary file made within the last seconds: it may belong to a
// run between making its name and taking its lock, so no sweep takes it for
// a leftover yet.
bool JustMadeAndEmpty(const struct stat& st);
// SweepTempFiles for files that hold their lock from the moment they are
// written to: every unlocked one is a leftover unless it was just made.
void RemoveAbandonedTempFiles(const std::string& dir, const std::string& prefix, const std::string& suffix);

// The permissions of a new file: 0666 less the process's umask.
unsigned NewFileMode();

// Renames from to to unless something is at to: false with errno EEXIST
// then (nothing changed), or errno of another failure.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Writes bytes to a temporary file in the folder of path (".velmo-tmp-" and
// six characters, locked while it is written; the leftovers of killed writes
// there are removed first), flushes it to disk and renames it over path:
// afterwards path holds either the old or the whole new content. Returns
// false (with errno set) on failure; the temporary file is removed then.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& bytes);

// Copies src to dst through a temporary file in dst's folder (as
// WriteFileAtomic makes one), renamed into place when complete: dst is
// either untouched or a full copy. Copying a file
// onto itself does nothing and succeeds. Returns false on failure with a
// message in error.
bool CopyFileAtomic(const std::string& src, const std::string& dst, std::string* error);

// Same file (device and inode) under two names.
bool SameFile(const std::string& a, const std::string& b);
