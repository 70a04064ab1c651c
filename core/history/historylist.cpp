/*
 * Turns history rows and a filter into the texts of the history list, its report and its questions
 * and messages. The kind choices follow kKinds in order after "全て", so a choice index maps back to
 * the kind stored in a filter. Each list row comes from HistoryRowTexts, kept on one line, with
 * the change columns blank after a change's first row.
 */
#include "core/history/historylist.h"

#include <iterator>

#include "datastore/history.h"

namespace {

// The order of the kind choices after "全て"; HistoryKindOfChoice depends on it.
const char* const kKinds[] = {hist::kItem, hist::kPartner, hist::kLine, hist::kPlan, hist::kStock, hist::kOption};

// Tabs and line breaks become spaces so a value stays on one line of the list.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return s;
}

}  // namespace

std::vector<std::string> HistoryKindChoices() {
    std::vector<std::string> out{"全て"};
    for (const char* k : kKinds) out.push_back(HistoryKindWord(k));
    return out;
}

std::string HistoryKindOfChoice(int index) {
    // Index 0 (全て) and out-of-range indexes give "", the filter's value for every kind; index 3
    // gives the line kind.
    if (index < 1 || index > static_cast<int>(std::size(kKinds))) return "";
    return kKinds[index - 1];
}

std::vector<std::string> HistoryListRowTexts(const std::vector<sHistoryRow>& rows, size_t i) {
    std::vector<std::string> texts = HistoryRowTexts(rows[i]);
    for (auto& t : texts) t = OneLine(std::move(t));
    // Blanking relies on rows grouped by change, as ReadHistory orders them.
    if (i > 0 && rows[i - 1].change == rows[i].change)
        for (int c = 0; c < kHistoryChangeColumns; ++c) texts[static_cast<size_t>(c)].clear();
    return texts;
}

std::vector<std::vector<std::string>> HistoryListTexts(const std::vector<sHistoryRow>& rows) {
    std::vector<std::vector<std::string>> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(HistoryListRowTexts(rows, i));
    return out;
}

long long HistoryChangeCount(const std::vector<sHistoryRow>& rows) {
    long long n = 0, last = 0;
    // Counts each run of one change number: changes 5, 5, 7 count 2.
    for (const auto& r : rows)
        if (r.change != last) ++n, last = r.change;
    return n;
}

std::string HistoryCountText(const std::vector<sHistoryRow>& rows) {
    return "変更: " + std::to_string(HistoryChangeCount(rows)) + "件 項目: " + std::to_string(rows.size()) + "件";
}

std::string HistoryFilterText(const sHistoryFilter& f) {
    std::vector<std::string> parts;
    // Either end alone still shows the period, the other end blank; parts are joined with a
    // full-width space.
    if (!f.since.empty() || !f.until.empty()) parts.push_back("期間: " + f.since + " ～ " + f.until);
    if (!f.code.empty()) parts.push_back("品番: " + f.code);
    if (!f.kind.empty()) parts.push_back("種類: " + HistoryKindWord(f.kind));
    if (!f.user.empty()) parts.push_back("ユーザー: " + f.user);
    if (!f.host.empty()) parts.push_back("ホスト: " + f.host);
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "　") + p;
    return out;
}

ReportSnapshot HistoryReport(const std::vector<sHistoryRow>& rows, const sHistoryFilter& f) {
    ReportSnapshot rep;
    rep.id = ReportId::History;
    rep.title = GetReportInfo(ReportId::History).title;
    std::string filter = HistoryFilterText(f);
    rep.subtitle = (filter.empty() ? "" : filter + "\n") + HistoryCountText(rows);
    rep.lines = HistoryListTexts(rows);
    return rep;
}

std::string HistoryUndoQuestion(const sHistoryRow& first) {
    return "変更 " + std::to_string(first.change) + " (" + HistoryLocalTime(first.time) + " " + first.user +
           ") を元に戻しますか？";
}

std::string HistoryUndoneMessage(long long change) { return "変更 " + std::to_string(change) + " を元に戻しました。"; }

std::string HistoryPruneQuestion(const std::string& day) {
    return day + " より前の変更を履歴から削除しますか？\n削除した履歴は元に戻せません。";
}

std::string HistoryPrunedMessage(long long changes) {
    return "変更 " + std::to_string(changes) + "件を履歴から削除しました。";
}
