// The print lists and report lines of the structure and cost tables, and
// the row counts and questions before large lists and printouts.
#include "core/structure/structure.h"

#include <string>

#include "common/ucommon.h"
#include "core/records/keys.h"
#include "core/reports/reportdata.h"
#include "core/shell/usersettings.h"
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

std::vector<clsStructure::sData> clsStructure::PrintList() {
    std::vector<sData> list(1);
    for (int i = 1; i < RootCount(); ++i) {
        sData root;
        root.ChildCode = RootCodes[static_cast<size_t>(i)];
        root.Quantity = 1;
        list.push_back(root);
        CollectPrintLines(list, root.ChildCode, 0);
    }
    return list;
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
    return {codeColumn,        m ? m->Name : "",   std::to_string(l.Quantity), l.Kflg == 1 ? "○" : "",
            l.Cflg == 1 ? "○" : "", m ? m->Keitai : "", m ? m->Kikaku : "",        m ? FormatMoney(m->Tanka) : ""};
}

std::string clsStructure::PrintCodeColumn(const std::vector<sData>& list, size_t q, const sMstData* item) const {
    const sData& l = list[q];
    bool sibling = q + 1 < list.size() && FoldEqual(list[q + 1].ParentCode, l.ParentCode);
    return PrintCodeText(l.Level, sibling, item, l.ChildCode);
}

std::vector<std::vector<std::string>> clsStructure::PartsReportLines() {
    std::vector<sData> list = PrintList();
    std::vector<std::vector<std::string>> out;
    ItemsMade items(*this);
    for (size_t q = 1; q < list.size(); ++q) {
        const sMstData* m = items(list[q].ChildCode);
        out.push_back(PartsLineTexts(PrintCodeColumn(list, q, m), list[q], m));
    }
    return out;
}

std::vector<std::vector<std::string>> clsStructure::GenkaReportLines() {
    std::vector<sData> list = PrintList();
    std::vector<std::vector<std::string>> out;
    ItemsMade items(*this);
    for (size_t q = 1; q < list.size(); ++q) {
        const sMstData* m = items(list[q].ChildCode);
        auto money = [&](double v) { return m ? FormatMoney(v) : std::string(); };
        out.push_back({PrintCodeColumn(list, q, m), std::to_string(list[q].Quantity), money(m ? m->Tanka : 0),
                       money(m ? m->Syuzaihi : 0), money(m ? m->Kakouhi : 0), money(m ? m->Gaichuuhi : 0),
                       money(m ? m->Etchi : 0), m ? m->Tani : ""});
    }
    return out;
}

std::string clsStructure::GenkaTotalText() {
    return FormatMoney(RootCount() > 1 ? CostTotal(RootCodes[1], true) : 0);
}

ReportSnapshot clsStructure::StructureReport(const std::string& title) {
    ReportSnapshot r;
    r.id = ReportId::Parts;
    r.title = title;
    r.lines = PartsReportLines();
    return r;
}

ReportSnapshot clsStructure::CostReport() {
    ReportSnapshot r;
    r.id = ReportId::Genka;
    r.title = GetReportInfo(ReportId::Genka).title;
    r.lines = GenkaReportLines();
    r.genkaTotal = GenkaTotalText();
    r.genkaHeading = ReadItemCaption(ItemCaption::Etchi);
    return r;
}
