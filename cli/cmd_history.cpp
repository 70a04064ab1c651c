// history: the history of changes (変更履歴), its pruning and the undo of one
// change. One TAB line per changed field, oldest first; the rules are those
// of the window (core/history/changehistory.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/fileutil.h"
#include "common/formats/xlsxreader.h"
#include "common/formats/xlsxwriter.h"
#include "common/ucommon.h"
#include "core/history/changehistory.h"
#include "core/history/historylist.h"
#include "core/records/reading.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

const char* kHistoryUsage =
    "history FILE [--code CODE] [--kind item|partner|line|plan|stock|option] [--since YYYY-MM-DD] [--until YYYY-MM-DD] "
    "[--user NAME] [--csv OUT[.xlsx]] | FILE --prune-before YYYY-MM-DD | FILE --undo CHANGE";

// A value on one output line: a TAB as \t, a line break as \n.
std::string Escaped(const std::string& s) {
    // The escaping reads one character at a time, and a CR followed by LF counts as a single
    // break: "a\r\nb" becomes a\nb with one escape, while a lone CR or a lone LF each becomes its
    // own \n.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\t')
            out += "\\t";
        else if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else
            out += c;
    }
    return out;
}

// The three forms are checked in a fixed order. With --prune-before, nothing else runs. Otherwise
// --undo runs alone. Only when neither is given are the filter options read, so a filter given
// with either of the first two is ignored.
int History(const CliArgs& a) {
    if (a.positional.size() != 1) throw CliFailure{std::string("usage: velmo-cli ") + kHistoryUsage};
    auto dao = OpenDataStore(a.positional[0]);
    Database& db = OpenDatabaseOf(dao.get());
    if (a.Has("--prune-before")) {
        long long n = PruneHistory(db, a.Get("--prune-before"));
        PrintLine({"# 削除: " + std::to_string(n) + "件"});
        return 0;
    }
    if (a.Has("--undo")) {
        auto change = ParseInt(a.Get("--undo"));
        // A change number must parse as a whole number above zero. Text that is no number, 0 and
        // negative numbers all get the same "no such change" message.
        if (!change || *change <= 0) throw CliFailure{"velmo-cli: 変更 '" + a.Get("--undo") + "' はありません。"};
        // The object lives until the return, so it is in scope for the whole of UndoChange.
        HistoryProgram program("velmo-cli history --undo");
        sUndoResult r = UndoChange(*dao, *change);
        if (!r.saved) throw CliFailure{"velmo-cli: " + r.message};
        PrintLine({HistoryUndoneMessage(*change)});
        return 0;
    }
    sHistoryFilter f{a.Get("--code"), a.Get("--kind"), a.Get("--since"), a.Get("--until"), a.Get("--user"), ""};
    // The filter is checked before any rows are read. A non-empty message refuses the run with
    // that text.
    std::string refused = HistoryFilterMessage(f);
    if (!refused.empty()) throw CliFailure{"velmo-cli: " + refused};
    std::vector<sHistoryRow> rows = ReadHistory(db, f);
    // --csv writes the rows to a file and does not replace the printed lines: the TAB lines and
    // the summary still go to stdout.
    if (a.Has("--csv")) {
        std::string out = a.Get("--csv"), bytes, error;
        if (!HistoryFileBytes(rows, out, bytes, error)) throw CliFailure{"velmo-cli: " + error};
        if (!WriteFileAtomic(out, bytes))
            throw CliFailure{"velmo-cli: " + std::string(OutputFileKind(IsXlsxPath(out))) +
                             "を書き込めませんでした。 " + out + " (" + std::strerror(errno) + ")"};
    }
    long long changes = 0, last = 0;
    std::string text;
    for (const auto& r : rows) {
        // Changes are counted by steps of the change number between neighbouring rows, so the rows
        // of one change must be adjacent. For example, rows with changes 5, 5, 7 give 2 changes
        // and 3 fields. last starts at 0.
        if (r.change != last) ++changes, last = r.change;
        text += std::to_string(r.change) + "\t" + HistoryLocalTime(r.time) + "\t" + Escaped(r.user) + "\t" +
                Escaped(r.host) + "\t" + Escaped(r.program) + "\t" + r.kind + "\t" + Escaped(HistoryKeyText(r)) + "\t" +
                r.field + "\t" + Escaped(r.oldValue) + "\t" + Escaped(r.newValue) + "\n";
        // The text is flushed to stdout once it passes 64 KiB, so a long history is never held
        // whole in memory.
        if (text.size() > 65536) std::fputs(text.c_str(), stdout), text.clear();
    }
    std::fputs(text.c_str(), stdout);
    PrintLine({"# 変更: " + std::to_string(changes) + "件 項目: " + std::to_string(rows.size()) + "件"});
    return 0;
}

CliRegistrar r({"history",
                kHistoryUsage,
                {"--code", "--kind", "--since", "--until", "--user", "--csv", "--prune-before", "--undo"},
                History});

}  // namespace
