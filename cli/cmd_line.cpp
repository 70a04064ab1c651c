// line: adds, changes or removes one structure line as the line dialog and
// the structure window do (core/structure/lineedit.h: the loop check, the
// category rules and the check against another desk's change; --yield the
// line's 歩留まり). Prints "# 保存: 1件" or "# 削除: 1件" when written.
#include <string>

#include "cli/cli.h"
#include "common/verror.h"
#include "core/structure/lineedit.h"
#include "core/structure/structure.h"
#include "core/structure/structwrite.h"
#include "datastore/udao.h"

namespace {

const char* kLineUsage = "line FILE PARENT CHILD [--quantity N] [--kflg 0|1] [--cflg 0|1] [--yield PERCENT] [--remove]";

bool Flag(const CliArgs& a, const char* name, bool current) {
    if (!a.Has(name)) return current;
    std::string v = a.Get(name);
    if (v != "0" && v != "1") throw CliFailure{std::string("usage: velmo-cli ") + kLineUsage};
    return v == "1";
}

int Line(const CliArgs& a) {
    if (a.positional.size() != 3) throw CliFailure{std::string("usage: velmo-cli ") + kLineUsage};
    const std::string &parent = a.positional[1], &child = a.positional[2];
    auto dao = OpenDataStore(a.positional[0]);
    clsLineEdit edit(*dao);
    std::optional<sStructLine> line = edit.ReadLine(parent, child);
    if (a.Has("--remove")) {
        if (!line) throw CliFailure{"velmo-cli: " + StructLineName(parent, child) + " はありません。"};
        clsStructure s(dao.get());
        // The connection reports why a removal failed.
        if (s.DeleteLine(line->parent, line->child) != 0) return 1;
        PrintLine({"# 削除: 1件"});
        return 0;
    }
    sLineSave save;
    save.parent = line ? line->parent : parent;
    save.oldChild = line ? line->child : "";
    save.readStamp = line ? line->stamp : "";
    if (line) save.yieldRead = line->yield;
    save.child = line ? line->child : child;
    save.quantity = a.Has("--quantity") ? a.Get("--quantity") : std::to_string(line ? line->quantity : 0);
    save.kflg = Flag(a, "--kflg", line && line->kflg != 0);
    save.cflg = Flag(a, "--cflg", line && line->cflg != 0);
    if (a.Has("--yield")) save.yield = a.Get("--yield");
    sLineSaveResult r;
    try {
        r = edit.SaveLine(save);
    } catch (const VelmoError& e) {
        r.message = e.what();
    }
    if (!r.saved) {
        std::string m = r.message;
        while (!m.empty() && m.back() == '\n') m.pop_back();
        throw CliFailure{"velmo-cli: " + m};
    }
    PrintLine({"# 保存: 1件"});
    return 0;
}

CliRegistrar r({"line", kLineUsage, {"--quantity", "--kflg", "--cflg", "--yield"}, Line});

}  // namespace
