/*
 * Describes each report and turns a snapshot into its line text form: a header of "# key: value"
 * lines chosen by report kind, then one tab-joined line per report line.
 */
#include "core/reports/reportdata.h"

#include <algorithm>

const ReportInfo& GetReportInfo(ReportId id) {
    // The table is indexed by the ReportId value, so entries must follow the enum's order; the
    // third field is the number of texts per line.
    static const ReportInfo infos[] = {
        {ReportId::Item, "repItem", 5, "品目リスト", true},
        {ReportId::Tori, "repTori", 7, "取引先リスト", false},
        {ReportId::Parts, "repParts", 8, "構成表", false},
        {ReportId::Genka, "repGenka", 8, "原価表", false},
        {ReportId::Order, "repOrder", 5, "生産計画", true},
        {ReportId::Sup, "repSup", 12, "発注支援", true},
        {ReportId::Compare, "repCompare", 9, "構成比較", false},
        {ReportId::Breakdown, "repBreakdown", 10, "原価内訳表", false},
        {ReportId::Schedule, "repSchedule", 9, "発注予定表", false},
        {ReportId::History, "repHistory", 10, "変更履歴", false},
    };
    return infos[static_cast<int>(id)];
}

std::string ReportTextHead(const ReportSnapshot& r) {
    std::string out = std::string("# report: ") + GetReportInfo(r.id).name + "\n";
    out += "# title: " + r.title + "\n";
    if (r.id == ReportId::Order || r.id == ReportId::Sup || r.id == ReportId::Schedule)
        out += "# month: " + r.month + "\n";
    if (r.id == ReportId::Genka || r.id == ReportId::Breakdown) {
        out += "# total: " + r.genkaTotal + "\n";
        out += "# heading: " + r.genkaHeading + "\n";
    }
    if (r.id == ReportId::Compare || r.id == ReportId::Breakdown || r.id == ReportId::History)
        for (size_t from = 0; from <= r.subtitle.size();) {
            size_t end = std::min(r.subtitle.find('\n', from), r.subtitle.size());
            out += "# subtitle: " + r.subtitle.substr(from, end - from) + "\n";
            from = end + 1;
        }
    return out;
}

void AppendReportTextLine(std::string& out, const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += '\t';
        // A tab or line break inside a text would break the line format.
        for (char c : texts[i]) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    // Every line ends in '\n', even one with no texts, which writes an empty line.
    out += '\n';
}

std::string ReportText(const ReportSnapshot& r) {
    std::string out = ReportTextHead(r);
    for (const auto& line : r.lines) AppendReportTextLine(out, line);
    return out;
}
