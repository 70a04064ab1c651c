// The structure tools: compare (構成比較), replace (一括置換) and
// copy-structure (構成コピー). UTF-8, TAB between the fields; messages on
// stderr. They run the code of their windows (core/structure/structcompare.h,
// structreplace.h, structcopy.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli.h"
#include "common/exactsum.h"
#include "common/fileutil.h"
#include "common/ucommon.h"
#include "core/structure/structcompare.h"
#include "core/structure/structcopy.h"
#include "core/structure/structreplace.h"
#include "core/structure/structtools.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

// Joins the texts with a TAB between them: {"a","b"} gives "a\tb".
std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : "\t") + t;
    return out;
}

// The refusals of the tools are messages of the command.
template <class F>
auto Refusing(F f) {
    // Returns what f returns; only a StructToolError becomes a command failure with the
    // "velmo-cli: " prefix, and any other exception passes through unchanged.
    try {
        return f();
    } catch (const StructToolError& e) {
        throw CliFailure{std::string("velmo-cli: ") + e.what()};
    }
}

const char* kCompareUsage = "compare FILE A [B] [--with FILE2] [--all-levels] [--all] [--csv OUT]";

int Compare(const CliArgs& a) {
    if (a.positional.size() != 2 && a.positional.size() != 3)
        throw CliFailure{std::string("usage: velmo-cli ") + kCompareUsage};
    const std::string& file = a.positional[0];
    // B defaults to A, so "compare FILE X --with FILE2" compares X in FILE with X in FILE2.
    std::string codeA = a.positional[1], codeB = a.positional.size() == 3 ? a.positional[2] : codeA;
    bool allLevels = a.Has("--all-levels"), all = a.Has("--all");
    auto daoA = OpenDataStore(file);
    std::unique_ptr<clsDao> daoB;
    // Without --with both sides read the same store and carry no place name; with it, each side is
    // labelled by its file's display path.
    sCompareSide sideA{daoA.get(), codeA, ""}, sideB{daoA.get(), codeB, ""};
    if (a.Has("--with")) {
        std::string file2 = a.Get("--with");
        daoB = OpenDataStore(file2);
        sideA.where = DisplayPath(file);
        sideB = {daoB.get(), codeB, DisplayPath(file2)};
    }
    sCompareResult r = Refusing([&] { return CompareStructures(sideA, sideB, allLevels); });
    if (a.Has("--csv")) {
        std::string bytes, error, out = a.Get("--csv");
        // The CSV honours --all just as the printed rows do.
        if (!CompareCsvBytes(r, all, bytes, error)) throw CliFailure{"velmo-cli: " + error};
        if (!WriteFileAtomic(out, bytes))
            throw CliFailure{"velmo-cli: CSVﾌｧｲﾙを書き込めませんでした。 " + out + " (" + std::strerror(errno) + ")"};
    }
    for (const sCompareRow* row : CompareShownRows(r, all)) PrintLine(CompareRowTexts(*row, allLevels));
    // A "# " summary line follows the rows, its texts separated by TABs.
    std::string summary = "# " + Joined(CompareSummaryTexts(r)) + "\n";
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    return 0;
}

const char* kReplaceUsage = "replace FILE OLD (NEW [--quantity N] [--merge] | --remove) [--parent P ...] [--dry-run]";

// --quantity N: a whole number from 0 up to 2^53, as a quantity is held exactly.
long long QuantityOption(const std::string& v) {
    std::optional<long long> q;
    // Only plain digits are parsed, so "-1" and "+5" fail; an unparsable value or one above
    // kMaxExactQuantity is refused.
    if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos) q = ParseInt(v);
    if (!q || *q > kMaxExactQuantity)
        throw CliFailure{"velmo-cli: --quantity には 0 から 9,007,199,254,740,992 までの整数を指定してください (" + v +
                         ")。"};
    return *q;
}

int Replace(const CliArgs& a) {
    bool remove = a.Has("--remove");
    std::string usage = std::string("usage: velmo-cli ") + kReplaceUsage;
    // --remove takes FILE OLD; otherwise FILE OLD NEW is required, and --merge or --quantity with
    // --remove is a usage failure.
    if (a.positional.size() != (remove ? 2u : 3u) || (remove && (a.Has("--merge") || a.Has("--quantity"))))
        throw CliFailure{usage};
    sReplaceRequest request;
    request.oldCode = a.positional[1];
    request.remove = remove;
    if (!remove) request.newCode = a.positional[2];
    request.parents = a.GetAll("--parent");
    if (a.Has("--quantity")) request.quantity = QuantityOption(a.Get("--quantity"));
    request.merge = a.Has("--merge");
    bool dryRun = a.Has("--dry-run");
    auto dao = OpenDataStore(a.positional[0]);
    clsStructReplace tool(dao.get());
    // The preview decides every line before anything is written; its refusals end the command
    // through Refusing.
    sReplacePreview p = Refusing([&] { return tool.Preview(request); });

    auto changeLine = [&](const sReplaceLine& l) {
        // A removal has no new code, so its third field is left empty.
        PrintLine({l.parent, l.child, remove ? std::string() : p.newCode, std::to_string(l.newQuantity)});
    };
    auto refusedLine = [](const sReplaceLine& l) { PrintLine({"!", l.parent, l.reason}); };
    const std::string counted = remove ? "# 削除: " : "# 置換: ";
    int refused = p.Count(sReplaceLine::Kind::Refused);
    std::vector<sReplaceLine> done, refusals;
    // A refused line in the preview means nothing is written at all.
    if (dryRun || refused > 0) {
        // Nothing is written: with --dry-run the lines it would change, and
        // the lines that keep it from writing anything.
        for (const auto& l : p.lines) (l.kind == sReplaceLine::Kind::Refused ? refusals : done).push_back(l);
        // Without --dry-run only the refusals are printed, and the count reads 0.
        if (!dryRun) done.clear();
    } else {
        // Apply can still refuse; its lines are then printed as refusals and nothing counts as
        // done.
        sReplaceResult r = tool.Apply(p);
        (r.written ? done : refusals) = std::move(r.lines);
    }
    for (const auto& l : done) changeLine(l);
    for (const auto& l : refusals) refusedLine(l);
    PrintLine({counted + std::to_string(done.size()) + "件"});
    if (refusals.empty()) return 0;
    // A dry run that meets refusals exits 1 without this message.
    if (!dryRun) std::fprintf(stderr, "velmo-cli: 置換できない構成があるため、何も書き込んでいません。\n");
    return 1;
}

const char* kCopyUsage = "copy-structure FILE A B";

int CopyStructure(const CliArgs& a) {
    if (a.positional.size() != 3) throw CliFailure{std::string("usage: velmo-cli ") + kCopyUsage};
    auto dao = OpenDataStore(a.positional[0]);
    clsStructCopy tool(dao.get());
    // Preview refusals throw; Apply's own message ends the command, and otherwise its lines are
    // either the copied lines under the target code or the "!" lines that stopped the copy.
    sCopyPreview p = Refusing([&] { return tool.Preview(a.positional[1], a.positional[2]); });
    sCopyResult r = tool.Apply(p);
    if (!r.message.empty()) throw CliFailure{"velmo-cli: " + r.message};
    if (r.written)
        for (const auto& l : r.lines)
            PrintLine({p.to, l.child, std::to_string(l.quantity), std::to_string(l.kflg), std::to_string(l.cflg)});
    else
        for (const auto& l : r.lines) PrintLine({"!", l.child, l.reason});
    // The count is 0 whenever nothing was written.
    PrintLine({"# コピー: " + std::to_string(r.written ? r.lines.size() : 0) + "件"});
    if (r.written) return 0;
    std::fprintf(stderr, "velmo-cli: コピーできない構成があるため、何も書き込んでいません。\n");
    return 1;
}

// Compare's and replace's lists hold just the options given values in their usage texts;
// copy-structure has none.
CliRegistrar r1({"compare", kCompareUsage, {"--with", "--csv"}, Compare});
CliRegistrar r2({"replace", kReplaceUsage, {"--parent", "--quantity"}, Replace});
CliRegistrar r3({"copy-structure", kCopyUsage, {}, CopyStructure});

}  // namespace
