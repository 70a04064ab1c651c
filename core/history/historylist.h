// The window 変更履歴 without its widgets: the choices of its filter, the
// texts of its list (one row per changed field, grouped by change), its
// printout and the texts of its questions and messages. The rows themselves
// are read by ReadHistory (changehistory.h).
#pragma once
#include <string>
#include <vector>

#include "core/history/changehistory.h"
#include "core/reports/reportdata.h"

// The kinds the filter offers, in order: "全て" (every kind), then the kinds'
// words (品目, 取引先, 構成, 生産計画, 在庫).
std::vector<std::string> HistoryKindChoices();
// The kind of a choice of HistoryKindChoices ("" for 全て or out of range).
std::string HistoryKindOfChoice(int index);

// The texts of the list's rows, as HistoryRowTexts gives them, with the
// change's own columns (変更, 日時, ユーザー, ホスト, プログラム) on the first
// row of each change only and blank on the rest, so each change reads as a
// block. A line break or TAB inside a value is shown as a blank.
constexpr int kHistoryChangeColumns = 5;
std::vector<std::vector<std::string>> HistoryListTexts(const std::vector<sHistoryRow>& rows);
// The same for row i alone (a long list makes its texts when shown).
std::vector<std::string> HistoryListRowTexts(const std::vector<sHistoryRow>& rows, size_t i);
// How many changes the rows hold (rows of one change are adjacent).
long long HistoryChangeCount(const std::vector<sHistoryRow>& rows);
// The status line: "変更: N件 項目: M件".
std::string HistoryCountText(const std::vector<sHistoryRow>& rows);
// The filter in words for the printout's header ("" when it chooses everything).
std::string HistoryFilterText(const sHistoryFilter& f);

// The printout: the list's texts, the filter and the counts in the header.
ReportSnapshot HistoryReport(const std::vector<sHistoryRow>& rows, const sHistoryFilter& f);

// 元に戻す: the question for a change (its first row), and the message after.
std::string HistoryUndoQuestion(const sHistoryRow& first);
std::string HistoryUndoneMessage(long long change);
// 履歴の削除: the question for a day, and the message after.
std::string HistoryPruneQuestion(const std::string& day);
std::string HistoryPrunedMessage(long long changes);
