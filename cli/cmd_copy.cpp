// velmo-cli copy: the five tables of one data store into another, a data
// file to a database on a server or back. Prints every table's row count and
// checksum, which source and target agreed on before the commit.
#include <cinttypes>
#include <cstdio>

#include "cli/cli.h"
#include "datastore/copy.h"
#include "datastore/udao.h"

namespace {

int Copy(const CliArgs& a) {
    if (a.positional.size() != 2) throw CliFailure{"usage: velmo-cli copy SOURCE TARGET"};
    for (const auto& t : CopyDataStore(AbsoluteDataPath(a.positional[0]), AbsoluteDataPath(a.positional[1])))
        std::printf("%s: %lld %016" PRIx64 "\n", t.table.c_str(), t.rows, t.checksum);
    return 0;
}

CliRegistrar r({"copy", "copy SOURCE TARGET", {}, Copy});

}  // namespace
