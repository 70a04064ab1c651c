// The history of changes as the window 変更履歴 and velmo-cli history read it:
// the rows of the changes chosen by a filter, the pruning of old changes and
// the undo of one change (datastore/history.h records them).
#pragma once
#include <string>
#include <vector>

#include "datastore/history.h"

class clsDao;

// One changed field of one change, as read back.
struct sHistoryRow {
    long long change = 0;
    std::string time;  // UTC "YYYY-MM-DD HH:MM:SS"
    std::string user, host, program, dbUser;
    long long undoOf = 0;
    std::string kind, code1, code2, field, oldValue, newValue;
};

// Which rows to read; empty members choose everything.
struct sHistoryFilter {
    std::string code;   // an item: its own fields, its plan rows, the lines above and below it
    std::string kind;   // item, partner, line, plan, stock, option
    std::string since;  // YYYY-MM-DD, local time, from the start of the day
    std::string until;  // YYYY-MM-DD, local time, to the end of the day
    std::string user;   // OS user or the server's session user
    std::string host;   // the host name
};

// The message for a filter that is not valid ("" when it is).
std::string HistoryFilterMessage(const sHistoryFilter& f);
// The rows, oldest first (by change, then in the order recorded). A data
// store without the history tables has none.
std::vector<sHistoryRow> ReadHistory(Database& db, const sHistoryFilter& f);
// The key as shown: "P-100", "PARENT>CHILD", "202612:P-100", a partner
// "KBN:CD"; a row standing for a whole table or month its month or nothing.
std::string HistoryKeyText(const sHistoryRow& r);
// A stored UTC time as local time, in the same form.
std::string HistoryLocalTime(const std::string& utc);
// The caption of a field of a kind ("基準単価" for item TANKA), "" when none.
std::string HistoryFieldCaption(const std::string& kind, const std::string& field);
// The word for a kind in messages and lists (品目, 取引先, 構成, 生産計画, 在庫).
std::string HistoryKindWord(const std::string& kind);

// Removes the changes recorded before the day (YYYY-MM-DD, local time), in
// one transaction; returns how many changes were removed. Needs the right
// to delete from the history tables (on a server, its owner).
long long PruneHistory(Database& db, const std::string& day);

// Undo of one change: its old values put back as one new change recorded as
// the undo of it. saved false with the message when refused (nothing
// written): no such change; an explosion or a first fill; a field changed
// since (naming the field and the later change); a result a normal edit
// refuses (a loop, a key taken, an item still used by lines).
struct sUndoResult {
    bool saved = false;
    long long change = 0;  // the new change
    std::string message;
};
sUndoResult UndoChange(clsDao& dao, long long change);

// The headings of a row's texts (変更, 日時, ユーザー, ホスト, プログラム,
// 種類, キー, 項目, 変更前, 変更後), and a row's texts under them: the time
// local, the kind's word, the key as shown, the field's caption (its name
// when it has none), the values as stored.
const std::vector<std::string>& HistoryHeadings();
std::vector<std::string> HistoryRowTexts(const sHistoryRow& r);

// The rows as a file: a workbook for a path ending in .xlsx, else a CSV file
// (Shift-JIS); a heading line, then one line per row (time local, the field
// with its caption). False with a message when a text cannot be written.
bool HistoryFileBytes(const std::vector<sHistoryRow>& rows, const std::string& path, std::string& bytes,
                      std::string& error);
