/*
 * Builds the paths of a program's data, modules and help page from the folder of its executable,
 * treating an existing data folder as the sign of an installed tree.
 */
#include "common/installpaths.h"

#include <sys/stat.h>

#include "common/fileutil.h"

namespace {

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// dir followed by a relative path, with each leading ".." taking away the
// last folder of dir, so that the result reads as a plain path.
std::string JoinRelative(std::string dir, std::string rel) {
    // Example: "/opt/v/bin" with "../share/velmo" steps up to "/opt/v" and yields
    // "/opt/v/share/velmo". Once dir is "/", any further ".." segments stay in rel.
    while (rel.rfind("../", 0) == 0 || rel == "..") {
        std::size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos || dir.size() <= 1) break;
        dir = slash == 0 ? "/" : dir.substr(0, slash);
        rel = rel.size() > 2 ? rel.substr(3) : "";
    }
    if (rel.empty()) return dir;
    return dir == "/" ? "/" + rel : dir + "/" + rel;
}

}  // namespace

std::string InstalledDataDir(const std::string& programDir) {
    std::string data = JoinRelative(programDir, VELMO_DATA_FROM_BIN);
    // Whether the joined folder exists is the only test; no file inside it is checked.
    return IsDir(data) ? data : std::string();
}

std::string InstalledModuleDir(const std::string& programDir) {
    return JoinRelative(programDir, VELMO_MODULES_FROM_BIN);
}

std::string HelpPagePath(const std::string& programDir) {
    std::string beside = programDir + "/Help/index.html";
    if (FileExists(beside)) return beside;
    std::string data = InstalledDataDir(programDir);
    if (!data.empty() && FileExists(data + "/Help/index.html")) return data + "/Help/index.html";
    return beside;
}

std::string HelpPagePath() { return HelpPagePath(ProgramDir()); }
