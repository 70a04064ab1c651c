// Data file commands: new, info, compact.
#include <sys/stat.h>
#include <cstdio>

#include "cli/cli.h"
#include "core/records/reading.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"

namespace {

std::string OneFile(const CliArgs& a, const char* usage) {
    if (a.positional.size() != 1) throw CliFailure{std::string("usage: velmo-cli ") + usage};
    return a.positional[0];
}

const char* kNewUsage = "new FILE [--force] [--version 1]";

// --version 1 makes a file of the previous layout, for trying Velmo1_2.
int New(const CliArgs& a) {
    std::string path = OneFile(a, kNewUsage);
    std::string version = a.Get("--version", "2");
    if (version != "1" && version != "2")
        throw CliFailure{"velmo-cli: --version は 1 か 2 を指定してください。\nusage: velmo-cli " +
                         std::string(kNewUsage)};
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !a.Has("--force"))
        throw CliFailure{"velmo-cli: " + DisplayPath(path) +
                         " はすでに存在します。上書きするときは --force を付けてください。"};
    if (version == "1")
        CreateVersion1File(path);
    else
        CreateSchema(path, 0);
    return 0;
}

int Info(const CliArgs& a) {
    std::string path = OneFile(a, "info FILE");
    auto db = OpenCheckedDataFile(path);
    std::printf("version: %d\n", DataFileVersion(*db));
    // Counted in one statement: each count reads its whole table, and on a
    // server every statement more is a round trip more.
    std::vector<std::string> tables;
    for (const char* t : {"iStruct", "MasItem", "MasTori", "OrderPlan", "Supply"})
        if (db->HasTable(t)) tables.push_back(t);
    std::vector<long long> counts = TableRowCounts(*db, tables);
    for (size_t i = 0; i < tables.size(); ++i) std::printf("%s: %lld\n", tables[i].c_str(), counts[i]);
    return 0;
}

int Compact(const CliArgs& a) {
    std::string path = OneFile(a, "compact FILE");
    clsDaoMent ment;
    std::string note = ment.CompactDatabase(path);
    if (!note.empty()) std::printf("%s\n", note.c_str());
    return 0;
}

CliRegistrar r1({"new", kNewUsage, {"--version"}, New});
CliRegistrar r2({"info", "info FILE", {}, Info});
CliRegistrar r3({"compact", "compact FILE", {}, Compact});

}  // namespace
