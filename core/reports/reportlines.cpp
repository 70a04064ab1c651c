/*
 * Keeps the lines of one printed report, reads them back in order while it is generated, and
 * builds the form's six reports and copies of one report as it would print. Init resets a report
 * and sets how many lines Add may accept, and each Add fits a line to the report's text count.
 * NextLine and GroupBandVisible both read at the 1-based position_, which Restart sets to 0.
 * Snapshot copies the header texts and lines, and the snapshot constructor turns such a copy back
 * into a report of its own.
 */
#include "core/reports/reportlines.h"

#include <new>
#include <stdexcept>

clsReportLines::clsReportLines(ReportId id) : id_(id) {}

clsReportLines::clsReportLines(const ReportSnapshot& snapshot) : id_(snapshot.id) {
    // If Init returns -1, announced_ stays 0 and every Add below returns 1, so the copy is left
    // without lines.
    Init(static_cast<int>(snapshot.lines.size()));
    for (const auto& line : snapshot.lines) Add(line);
}

int clsReportLines::Init(int n) {
    // Cleared before n is checked, so a negative n or a failed reserve still leaves no lines and 0
    // announced.
    lines_.clear();
    lines_.shrink_to_fit();
    announced_ = 0;
    position_ = 0;
    if (n < 0) return -1;
    try {
        lines_.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    announced_ = n;
    return 0;
}

int clsReportLines::Add(const Line& texts) {
    if (Count() >= announced_) return 1;
    Line line(texts);
    // Fits the line to the report's text count: with 5 texts, a 3-text line gets two empty strings
    // and a 7-text line loses its last two.
    line.resize(static_cast<size_t>(GetReportInfo(id_).texts));
    lines_.push_back(std::move(line));
    return 0;
}

const clsReportLines::Line& clsReportLines::NextLine() {
    if (!MoreData()) throw std::out_of_range("report read beyond its last line");
    // Advanced before At because At is 1-based: the first call moves 0 to 1 and returns lines_[0].
    ++position_;
    return At(position_);
}

bool clsReportLines::GroupBandVisible() const {
    if (position_ < 1 || position_ > Count()) return false;
    const Line& cur = At(position_);
    // Two empty texts stand for the line before the first, so the first line shows the band unless
    // both of its texts are empty.
    static const Line kNone(2);
    const Line& prev = position_ == 1 ? kNone : At(position_ - 1);
    return cur[0] != prev[0] || cur[1] != prev[1];
}

clsReportForm::clsReportForm()
    : reports_{clsReportLines(ReportId::Item),  clsReportLines(ReportId::Tori),  clsReportLines(ReportId::Parts),
               clsReportLines(ReportId::Genka), clsReportLines(ReportId::Order), clsReportLines(ReportId::Sup)},
      partsTitle_(GetReportInfo(ReportId::Parts).title),
      month_("XXXX年MM月"),
      genkaHeading_("その他費") {}

void clsReportForm::SetGenkaTotals(const std::string& total, const std::string& heading) {
    genkaTotal_ = total;
    genkaHeading_ = heading;
}

ReportSnapshot clsReportForm::Snapshot(ReportId id) const {
    ReportSnapshot s;
    s.id = id;
    // Only repParts takes the title set on the form; every other report uses the title of its
    // report info.
    s.title = id == ReportId::Parts ? partsTitle_ : GetReportInfo(id).title;
    s.month = month_;
    s.genkaTotal = genkaTotal_;
    s.genkaHeading = genkaHeading_;
    s.lines = Lines(id).Lines();
    return s;
}
