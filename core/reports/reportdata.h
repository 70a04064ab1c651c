// The lines of one printed report as the windows hand them over, and the
// header texts that go with them. The report form keeps one of these per
// report; a preview keeps its own copy.
#pragma once
#include <string>
#include <vector>

// Compare: the printout of 構成比較 (core/structure/structcompare.h), and
// Breakdown: 原価内訳表 (core/structure/costbreakdown.h), which no report form
// holds; their windows hand the snapshot to the preview themselves.
// Schedule: 発注予定表 (core/planning/orderschedule.h), printed from the
// procurement window's menu and by velmo-cli.
// History: 変更履歴 (core/history/historylist.h), from its window.
enum class ReportId { Item, Tori, Parts, Genka, Order, Sup, Compare, Breakdown, Schedule, History };

struct ReportInfo {
    ReportId id;
    const char* name;   // "repItem", ...
    int texts;          // texts per line
    const char* title;  // designed title
    bool previewWaits;  // the print command waits for the preview
};

const ReportInfo& GetReportInfo(ReportId id);

struct ReportSnapshot {
    ReportId id = ReportId::Item;
    std::string title;         // page-header title (repParts: the qlPTitle caption)
    std::string month;         // repOrder, repSup, repSchedule
    std::string genkaTotal;    // repGenka, repBreakdown
    std::string genkaHeading;  // repGenka, repBreakdown: heading of the other-cost column
    std::string subtitle;      // repCompare, repBreakdown, repHistory: header lines below the title, '\n' between them
    std::vector<std::vector<std::string>> lines;
};

// velmo-cli's text form of a report: "# report: <name>", "# title: <title>",
// then the header texts the report has ("# month:", "# total:",
// "# heading:", "# subtitle:" once per line), then one line per report line with its texts joined by TAB.
// UTF-8, lines ending in "\n"; a tab or line break inside a text is
// written as a blank.
std::string ReportText(const ReportSnapshot& r);
// The same in parts, for a report written as its lines are made: the lines
// before the report lines (ReportText of the report without lines), and one
// report line appended to out.
std::string ReportTextHead(const ReportSnapshot& r);
void AppendReportTextLine(std::string& out, const std::vector<std::string>& texts);
