// The print lists and report lines of the structure and cost tables, and
// the row counts and questions before large lists and printouts.
#include "core/structure/structure.h"

#include <string>

#include "common/ucommon.h"
#include "core/records/keys.h"
#include "core/records/usersettings.h"
#include "core/reports/reportdata.h"
#include "core/structure/kbntext.h"
#include "core/structure/structwalk.h"

// ---------------------------------------------------------------------------
// Row counts

std::string GroupedCount(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ListRowsQuestion(unsigned long long rows) {
    return "一覧は " + GroupedCount(rows) + " 行になります。\n表示しますか？";
}

std::string TreeNodesQuestion(unsigned long long nodes) {
    return "ツリーは " + GroupedCount(nodes) + " 項目になります。\nすべて表示しますか？";
}

std::string PrintLinesQuestion(unsigned long long lines) {
    return "印刷は " + GroupedCount(lines) + " 行になります。\n印刷しますか？";
}

unsigned long long clsStructure::CountListRows(const std::string& code, bool allLevels) {
    int id = FindKey(code);
    if (id < 0) return 0;
    if (allLevels) return CountPaths(id, true);
    unsigned long long n = 0;
    for (int a : ParentLines(id))
        if (!Removed(a) && ItemOf(ChildId(a))) ++n;
    return n;
}

unsigned long long clsStructure::CountPrintLines() {
    unsigned long long n = 0;
    for (int i = 1; i < RootCount(); ++i)
        n = SaturatingAdd(n, SaturatingAdd(1, CountPaths(FindKey(RootCodes[static_cast<size_t>(i)]), false)));
    return n;
}

// ---------------------------------------------------------------------------
// Print lists

void clsStructure::CollectPrintLines(std::vector<sData>& list, const std::string& code, int level) {
    // A line, then everything below its child (parent before children).
    clsIdPath path = WalkPath();
    CollectLevelledLines(
        list, [this](int a) { return LineAt(static_cast<size_t>(a)); }, FindKey(code), level, path,
        [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return Removed(a) ? -1 : ChildKey(a); });
}

void clsStructure::ForEachPrintEntry(const std::function<void(const sData&, bool)>& entry) {
    // Each root's own entry, then everything below it (parent before
    // children).
    clsPrintEntries entries(entry, SameParent);
    for (int i = 1; i < RootCount(); ++i) {
        sData root;
        root.ChildCode = RootCodes[static_cast<size_t>(i)];
        root.Quantity = 1;
        int top = FindKey(root.ChildCode);
        entries.Add(std::move(root));
        clsIdPath path = WalkPath();
        VisitLevelledLines([this](int a) { return LineAt(static_cast<size_t>(a)); }, top, 0, path,
                           [this](int id) -> const std::vector<int>& { return ParentLines(id); },
                           [this](int a) { return Removed(a) ? -1 : ChildKey(a); },
                           [&](sData&& l) { entries.Add(std::move(l)); });
    }
    entries.End();
}

std::vector<clsStructure::sData> clsStructure::PrintList() {
    std::vector<sData> list(1);
    ForEachPrintEntry([&](const sData& l, bool) { list.push_back(l); });
    return list;
}

bool SameParent(const clsStructure::sData& line, const clsStructure::sData& next) {
    return FoldEqual(next.ParentCode, line.ParentCode);
}

bool SameChild(const clsStructure::sData& line, const clsStructure::sData& next) {
    return FoldEqual(next.ChildCode, line.ChildCode);
}

std::string PrintCodeText(int level, bool siblingFollows, const clsStructure::sMstData* item, const std::string& code) {
    // One column per ancestor. A printed page shows far fewer than
    // kPrintedColumns; a deeper line starts with its level in brackets and
    // draws the last kPrintedColumns only, so that the texts of a long chain
    // grow with its length, not with its square.
    std::string s;
    int columns = level - 1;
    if (columns > kPrintedColumns) {
        s = "[" + std::to_string(level) + "]";
        columns = kPrintedColumns;
    }
    for (int i = 0; i < columns; ++i) s += "│　";
    if (level > 0) s += siblingFollows ? "├─" : "└─";
    if (item) s += KbnMark(item->Kbn);
    return s + code;
}

std::vector<std::string> PartsLineTexts(const std::string& codeColumn, const clsStructure::sData& l,
                                        const clsStructure::sMstData* m) {
    return {codeColumn,
            m ? m->Name : "",
            std::to_string(l.Quantity),
            l.Kflg == 1 ? "○" : "",
            l.Cflg == 1 ? "○" : "",
            m ? m->Keitai : "",
            m ? m->Kikaku : "",
            m ? FormatMoney(m->Tanka) : ""};
}

std::string clsStructure::PrintCodeColumn(const std::vector<sData>& list, size_t q, const sMstData* item) const {
    const sData& l = list[q];
    bool sibling = q + 1 < list.size() && SameParent(l, list[q + 1]);
    return PrintCodeText(l.Level, sibling, item, l.ChildCode);
}

namespace {

// The items of the lines of a printout, made from the packed memory for the
// lines that repeat them; a few are kept, so that a printout of a large
// structure holds no item per code. find(code): the item's entry, 0 none.
class PrintItems {
public:
    PrintItems(const clsStructure& s) : s_(s), slots_(kSlots) {}
    const clsStructure::sMstData* operator()(const std::string& code) {
        int i = s_.ItemIndex(code);
        if (!i) return nullptr;
        auto& [held, item] = slots_[static_cast<size_t>(i) % kSlots];
        if (held != i) {
            held = i;
            item = s_.Items()[static_cast<size_t>(i)];
        }
        return &item;
    }

private:
    static constexpr size_t kSlots = 1024;
    const clsStructure& s_;
    std::vector<std::pair<int, clsStructure::sMstData>> slots_;
};

}  // namespace

void clsStructure::ForEachPartsLine(const ReportLine& line) {
    PrintItems items(*this);
    ForEachPrintEntry([&](const sData& l, bool sibling) {
        const sMstData* m = items(l.ChildCode);
        line(PartsLineTexts(PrintCodeText(l.Level, sibling, m, l.ChildCode), l, m));
    });
}

void clsStructure::ForEachGenkaLine(const ReportLine& line) {
    PrintItems items(*this);
    ForEachPrintEntry([&](const sData& l, bool sibling) {
        const sMstData* m = items(l.ChildCode);
        auto money = [&](double v) { return m ? FormatMoney(v) : std::string(); };
        line({PrintCodeText(l.Level, sibling, m, l.ChildCode), std::to_string(l.Quantity), money(m ? m->Tanka : 0),
              money(m ? m->Syuzaihi : 0), money(m ? m->Kakouhi : 0), money(m ? m->Gaichuuhi : 0),
              money(m ? m->Etchi : 0), m ? m->Tani : ""});
    });
}

std::vector<std::vector<std::string>> clsStructure::PartsReportLines() {
    std::vector<std::vector<std::string>> out;
    ForEachPartsLine([&](const std::vector<std::string>& texts) { out.push_back(texts); });
    return out;
}

std::vector<std::vector<std::string>> clsStructure::GenkaReportLines() {
    std::vector<std::vector<std::string>> out;
    ForEachGenkaLine([&](const std::vector<std::string>& texts) { out.push_back(texts); });
    return out;
}

std::string clsStructure::GenkaTotalText() { return FormatMoney(RootCount() > 1 ? CostTotal(RootCodes[1], true) : 0); }

ReportSnapshot clsStructure::StructureReport(const std::string& title) {
    ReportSnapshot r = StructureReportHead(title);
    r.lines = PartsReportLines();
    return r;
}

ReportSnapshot clsStructure::StructureReportHead(const std::string& title) {
    ReportSnapshot r;
    r.id = ReportId::Parts;
    r.title = title;
    return r;
}

ReportSnapshot clsStructure::CostReport() {
    ReportSnapshot r;
    r.id = ReportId::Genka;
    r.title = GetReportInfo(ReportId::Genka).title;
    // The lines first: a stored loop is then named as the printout meets it.
    r.lines = GenkaReportLines();
    r.genkaTotal = GenkaTotalText();
    r.genkaHeading = ReadItemCaption(ItemCaption::Etchi);
    return r;
}

ReportSnapshot clsStructure::CostReportHead() {
    ReportSnapshot r;
    r.id = ReportId::Genka;
    r.title = GetReportInfo(ReportId::Genka).title;
    r.genkaTotal = GenkaTotalText();
    r.genkaHeading = ReadItemCaption(ItemCaption::Etchi);
    return r;
}
