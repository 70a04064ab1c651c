#include "core/exchange/csvimport.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "common/fileutil.h"
#include "common/formats/csv.h"
#include "common/formats/sjis.h"
#include "common/ucommon.h"
#include "core/exchange/importsource.h"
#include "core/planning/leadtime.h"
#include "core/structure/structwrite.h"
#include "datastore/jetsql.h"
#include "datastore/notify.h"
#include "datastore/structversion.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"
#include "datastore/uvelmodb.h"

namespace {

// At least the number of CP932 bytes of a UTF-8 text, without converting it:
// one byte for ASCII and half-width katakana (U+FF61-U+FF9F), two for any
// other character (a character CP932 lacks becomes one '?').
size_t SjisBytesAtMost(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++n, ++i;
            continue;
        }
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        bool halfKana =
            len == 3 && i + 2 < s.size() && b == 0xEF &&
            ((static_cast<unsigned char>(s[i + 1]) == 0xBD && static_cast<unsigned char>(s[i + 2]) >= 0xA1) ||
             (static_cast<unsigned char>(s[i + 1]) == 0xBE && static_cast<unsigned char>(s[i + 2]) <= 0x9F));
        n += halfKana ? 1 : 2;
        i += len;
    }
    return n;
}

}  // namespace

std::string CsvConvText(std::string_view value, int size) {
    std::string t = Trim(value);
    size_t n = static_cast<size_t>(size);
    if (SjisBytesAtMost(t) <= n) return t;  // fits: no conversion needed
    return SjisTruncate(t, n);
}

int CsvConvDigit(std::string_view value) {
    std::string n = CleanNumber(HalfWidthNumber(Trim(value)), true);
    return !n.empty() && n[0] >= '0' && n[0] <= '9' ? n[0] - '0' : 0;
}

int CsvConvQuantity(std::string_view value) {
    std::string n = CleanNumber(HalfWidthNumber(Trim(value)), true).substr(0, 4);
    auto v = ParseInt(n);
    return v ? static_cast<int>(*v) : 0;
}

std::optional<double> CsvConvNumber(std::string_view value) {
    std::string t = HalfWidthNumber(Trim(value));
    // A plain number, possibly in exponent form as the export writes very large
    // and very small values, is taken as it stands.
    if (!t.empty() && t.find_first_not_of("0123456789+-.eE") == std::string::npos) {
        char* end = nullptr;
        errno = 0;
        double d = StrToDoubleC(t.c_str(), &end);
        if (end == t.c_str() + t.size()) {
            if (!std::isfinite(d) || (errno == ERANGE && std::fabs(d) >= 1)) return std::nullopt;
            return d;
        }
    }
    std::string n = CleanNumber(t, true);
    if (n.empty() || n == ".") return 0.0;
    // CleanNumber leaves an optional '-', digits and at most one '.'.
    if (n.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    errno = 0;
    double d = StrToDoubleC(n.c_str(), nullptr);
    if (!std::isfinite(d) || (errno == ERANGE && std::fabs(d) >= 1)) return std::nullopt;
    return d;
}

std::string CsvConvMemo(std::string_view value) { return Trim(value); }

namespace {

const char* const kImportUndone = "このｲﾝﾎﾟｰﾄの内容はすべて取り消されます。\n";

// The columns whose sum is the stored standard unit price of an item.
const char* const kCostColumns[] = {"SYUZAIHI", "KAKOUHI", "GAICHUUHI", "ETCHI"};

// Where a column's converted value is kept: texts and numbers of a record
// are stored side by side in two flat arrays.
struct Slot {
    bool text = false;
    int index = -1;  // -1: not kept (the cost sum)
};

struct Records {
    int texts = 0, numbers = 0;  // per record
    std::vector<std::string> text;
    std::vector<double> number;
    std::vector<int> line;  // line of the file, from 1
    size_t Count() const { return line.size(); }
    void Clear() {
        text.clear();
        number.clear();
        line.clear();
    }
};

// The keys of the records read so far, for the duplicate check: each key once,
// where it first came, in file order. The keys stand one after the other
// (each ended by a NUL, which no value holds) in pieces of 1 MiB, and an
// open-addressing table holds their places: a big file holds a million keys,
// which a node-based set would allocate one by one.
class KeySet {
public:
    static constexpr uint64_t kNone = ~uint64_t(0);

    // Adds a key; the place of the same key added before, or kNone when it
    // is new. Places grow in the order the keys are added.
    uint64_t Add(std::string_view key) {
        if ((count_ + 1) * 2 > table_.size()) Grow();
        size_t mask = table_.size() - 1;
        for (size_t pos = hash_(key) & mask;; pos = (pos + 1) & mask) {
            if (table_[pos] == 0) {
                table_[pos] = Store(key) + 1;
                ++count_;
                return kNone;
            }
            if (Key(table_[pos] - 1) == key) return table_[pos] - 1;
        }
    }
    std::string_view Key(uint64_t place) const {
        return std::string_view(pieces_[place / kPiece].data() + place % kPiece);
    }

private:
    static constexpr size_t kPiece = 1 << 20;

    uint64_t Store(std::string_view key) {
        if (pieces_.empty() || pieces_.back().size() + key.size() + 1 > kPiece) {
            pieces_.emplace_back();
            pieces_.back().reserve(std::max(kPiece, key.size() + 1));
        }
        std::string& p = pieces_.back();
        uint64_t place = (pieces_.size() - 1) * kPiece + p.size();
        p.append(key);
        p.push_back('\0');
        return place;
    }
    void Grow() {
        std::vector<uint64_t> old(std::max<size_t>(16, table_.size() * 2), 0);
        old.swap(table_);
        size_t mask = table_.size() - 1;
        for (uint64_t t : old) {
            if (t == 0) continue;
            size_t pos = hash_(Key(t - 1)) & mask;
            while (table_[pos] != 0) pos = (pos + 1) & mask;
            table_[pos] = t;
        }
    }

    std::vector<std::string> pieces_;
    std::vector<uint64_t> table_;  // place + 1; 0 = free
    size_t count_ = 0;
    std::hash<std::string_view> hash_;
};

// Appends the key of record i: its key columns joined by the layout's
// separator, numbers in decimal.
void AppendKey(std::string& out, const CsvLayout& layout, const std::vector<Slot>& slots, const Records& r, size_t i) {
    bool first = true;
    for (int c : layout.keyColumns) {
        if (!first) out += layout.keySeparator;
        first = false;
        const Slot& s = slots[c];
        if (s.text)
            out += r.text[i * r.texts + s.index];
        else
            out += std::to_string(static_cast<long long>(r.number[i * r.numbers + s.index]));
    }
}

// INSERT of records that replaces the row of the same key, assigning every
// column, for the given number of records; prepared once per table. Without
// replace a plain INSERT, refused when a key is there already.
std::string UpsertSql(const CsvLayout& layout, size_t records, bool replace = true) {
    std::string cols, params, sets, keys;
    for (const auto& c : layout.columns) {
        std::string q = QuoteIdent(c.column);
        if (!cols.empty()) cols += ",", params += ",", sets += ",";
        cols += q;
        params += "?";
        sets += q + "=excluded." + q;
    }
    for (int k : layout.keyColumns) keys += (keys.empty() ? "" : ",") + QuoteIdent(layout.columns[k].column);
    std::string values = "(" + params + ")";
    for (size_t i = 1; i < records; ++i) values += ",(" + params + ")";
    std::string insert = "INSERT INTO " + QuoteIdent(layout.table) + " (" + cols + ") VALUES " + values;
    if (!replace) return insert;
    return insert + " ON CONFLICT (" + keys + ") DO UPDATE SET " + sets;
}

}  // namespace

bool clsCsvImport::ImportTable(CsvTable t, const std::string& csvPath, bool header, bool deleteFirst, clsDao& dao,
                               bool nameFiles) {
    const CsvLayout& layout = GetCsvLayout(t);
    const CsvTexts& x = GetCsvTexts(t);
    const size_t ncol = layout.columns.size();

    l_.Status(x.importReading);
    if (!FileExists(csvPath)) {
        std::string m = x.importMissing;
        if (nameFiles) m.insert(m.size() - 1, "[" + csvPath + "]");
        l_.Message(m);
        return false;
    }
    // The records come from a workbook's first sheet (by the file's
    // extension) or from the lines of a CSV file; either way one at a time,
    // each converted and checked by the rules below.
    std::unique_ptr<ImportSource> source;
    if (IsXlsxPath(csvPath)) {
        auto sheet = std::make_unique<XlsxRowSource>(csvPath, static_cast<int>(ncol), header, nameFiles);
        if (!sheet->Open()) {
            l_.Message(std::string(x.name) + "のｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + csvPath + "]\n" +
                       sheet->ErrorReason() + "\n");
            return false;
        }
        source = std::move(sheet);
    } else {
        auto lines = std::make_unique<CsvLineSource>(csvPath, header, nameFiles);
        if (!lines->Open()) {
            l_.Message(std::string(x.name) + "のｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + csvPath + ": " +
                       std::strerror(errno) + "]\n");
            return false;
        }
        const std::string& refused = lines->Reader().RefusedEncoding();
        if (!refused.empty()) {
            l_.Message(std::string(x.name) + "の読み込みCSVは" + refused + "で書かれているため読み込めません。[" +
                       csvPath + "]\nShift-JISかUTF-8で保存したﾌｧｲﾙを指定してください。\n");
            return false;
        }
        source = std::move(lines);
    }
    // A message about record n: the table's text, its place and "]".
    auto rowMessage = [&](const char* head, int n) { return head + source->RowPlace(n) + "]\n"; };
    // A record with the wrong number of values; velmo-cli says how many.
    auto countMessage = [&](int n, size_t count) {
        std::string m = rowMessage(x.wrongFormat, n);
        if (nameFiles)
            m += "1行に" + std::to_string(ncol) + "個の値が必要ですが、" + std::to_string(count) + "個あります。\n";
        return m;
    };

    Records r;
    std::vector<Slot> slots(ncol);
    std::vector<int> costs;  // slots of the cost columns
    for (size_t c = 0; c < ncol; ++c) {
        CsvKind k = layout.columns[c].kind;
        if (k == CsvKind::Text || k == CsvKind::Memo)
            slots[c] = {true, r.texts++};
        else if (k != CsvKind::CostSum)
            slots[c] = {false, r.numbers++};
        for (const char* cost : kCostColumns)
            if (std::strcmp(layout.columns[c].column, cost) == 0) costs.push_back(slots[c].index);
    }

    // Writing a batch of records into the table; the first batch empties the
    // table first (delete-first). The message of a failed write, or "".
    auto db = dao.GetDatabase();
    bool started = false;
    bool bulk = false;  // batches go as bulk inserts first
    std::vector<std::string> columnNames;
    for (const auto& c : layout.columns) columnNames.push_back(c.column);
    std::unique_ptr<Statement> one, many;
    std::vector<int> types(ncol, jtText);
    std::unique_ptr<Statement> dropYield;  // each line written drops its stored yield
    // The records go kRows to a statement (on a server the statement runs
    // cost more than the rows), each statement without waiting for its
    // outcome. A refused statement of many records is done again record by
    // record: the records before the refused one are written, and the refusal
    // names its line, as if every record had been written alone. (A key
    // spelt twice in one statement, which a server refuses, is then written
    // in order as well.) Tags: record number * 2, + 1 for a statement of many
    // records.
    const size_t kRows = 64;
    // The count a sheet states may fall short of its records: the progress
    // never shows more done than there are.
    auto progress = [&](long long done, long long total) {
        l_.Progress(x.importProgress, done, std::max(done, total));
    };
    auto write = [&](const Records& batch, size_t base, long long total) -> std::string {
        int line = 0;
        try {
            if (!db) throw EngineError("データファイルが開かれていません。");
            if (!started) {
                started = true;
                // Structure lines are written under the structure lock, as
                // every other structure write (structwrite.h): a replace or a
                // copy checking for loops never reads half of an import.
                if (t == CsvTable::Struct) db->AlsoLock(kStructureLock);
                if (history_) {
                    const char* kind = HistoryKindOfTable(layout.table);
                    if (db->Prepare("SELECT 1 FROM " + QuoteIdent(layout.table) + " LIMIT 1")->Step())
                        history_->Watch(kind, {});
                    else
                        filled_.push_back({kind, -1});
                }
                if (deleteFirst) {
                    l_.Status(x.deleting);
                    db->Execute(std::string("DELETE FROM ") + layout.table);
                }
                // A line's yield and an item's lead time go with their
                // record: the lines removed or written anew by the import
                // start at 100 %, the items removed at 0 days, so that a
                // record added again does not take the value of the one it
                // replaces.
                if (t == CsvTable::Struct && HasAdditiveTable(*db, kLineYieldTable)) {
                    if (deleteFirst)
                        db->Execute(std::string("DELETE FROM ") + kLineYieldTable);
                    else if (db->Prepare(std::string("SELECT 1 FROM ") + kLineYieldTable + " LIMIT 1")->Step())
                        dropYield = YieldDropStatement(*db);
                }
                if (t == CsvTable::Item && deleteFirst && HasAdditiveTable(*db, kItemLeadTable))
                    db->Execute(std::string("DELETE FROM ") + kItemLeadTable);
                const TableInfo& info = db->Table(layout.table);
                for (size_t c = 0; c < ncol; ++c)
                    if (const ColumnInfo* ci = info.Find(layout.columns[c].column)) types[c] = ci->type;
                // Into a table that is empty, the statements of many records
                // are plain INSERTs, which a server runs at about half the
                // cost: a key met again (spelt otherwise) refuses its
                // statement, whose records then go one by one as above,
                // replacing.
                bool empty = !db->Prepare("SELECT 1 FROM " + QuoteIdent(layout.table) + " LIMIT 1")->Step();
                bulk = empty && db->InsertRowsPays();
                one = db->Prepare(UpsertSql(layout, 1), true);
                many = db->Prepare(UpsertSql(layout, kRows, !empty), true);
            }
            // The value of a number column of record i, as the column takes it.
            auto number = [&](size_t i, size_t c) {
                const double* num = batch.number.data() + i * batch.numbers;
                const Slot& s = slots[c];
                double d = 0;
                if (s.index >= 0)
                    d = num[s.index];
                else
                    for (int k : costs) d += num[k];
                if (types[c] == jtShort || types[c] == jtLong) return Variant(static_cast<long long>(d));
                return Variant(d);
            };
            auto bindRecord = [&](Statement& st, int first, size_t i) {
                const std::string* text = batch.text.data() + i * batch.texts;
                for (size_t c = 0; c < ncol; ++c) {
                    int p = first + static_cast<int>(c);
                    if (slots[c].text)
                        st.BindText(p, text[slots[c].index]);
                    else
                        st.Bind(p, number(i, c));
                }
            };
            auto tag = [&](size_t i) { return static_cast<long long>(base + i) * 2; };
            auto writeOne = [&](size_t i) {
                line = batch.line[i];
                one->Reset();
                bindRecord(*one, 1, i);
                one->StepQueued(tag(i));
            };
            const size_t count = batch.Count();
            size_t start = 0;
            if (bulk) {
                // Into a table that was empty, a batch goes first as one bulk
                // insert where that costs less than statements (a server's
                // COPY, a fraction of their cost). Refused (a key met again, a value the table
                // does not take), it leaves nothing of the batch, which then
                // goes by the statements below, whose refusal names its line.
                size_t i = 0;
                try {
                    db->InsertRows(layout.table, columnNames, [&](std::vector<Variant>& row) {
                        if (i == count) return false;
                        line = batch.line[i];
                        progress(static_cast<long long>(base + i) + 1, total);
                        const std::string* text = batch.text.data() + i * batch.texts;
                        row.resize(ncol);
                        for (size_t c = 0; c < ncol; ++c)
                            row[c] = slots[c].text ? Variant(text[slots[c].index]) : number(i, c);
                        ++i;
                        return true;
                    });
                    start = count;
                } catch (const DataFileError&) {
                    throw;
                } catch (const VelmoError&) {}
            }
            for (size_t next = start; next < count;) {
                try {
                    size_t i = next;
                    for (; i + kRows <= count; i += kRows) {
                        many->Reset();
                        for (size_t j = 0; j < kRows; ++j) {
                            line = batch.line[i + j];
                            progress(static_cast<long long>(base + i + j) + 1, total);
                            bindRecord(*many, static_cast<int>(j * ncol) + 1, i + j);
                        }
                        many->StepQueued(tag(i) + 1);
                    }
                    for (; i < count; ++i) {
                        progress(static_cast<long long>(base + i) + 1, total);
                        writeOne(i);
                    }
                    db->FlushQueued();
                    next = count;
                } catch (const DataFileError&) {
                    throw;
                } catch (const VelmoError&) {
                    long long failed = db->FailedTag();
                    if (failed < 0 || failed % 2 == 0) throw;
                    // The records of the refused statement, one by one; the
                    // statements after it were not written and go again.
                    size_t first = static_cast<size_t>(failed / 2) - base;
                    for (size_t j = first; j < first + kRows; ++j) {
                        writeOne(j);
                        db->FlushQueued();
                    }
                    next = first + kRows;
                }
            }
            // The yields of the lines written, without waiting for each
            // (a server runs many in one round trip).
            if (dropYield) {
                const int parent = slots[static_cast<size_t>(layout.keyColumns[0])].index;
                const int child = slots[static_cast<size_t>(layout.keyColumns[1])].index;
                for (size_t i = 0; i < count; ++i) {
                    const std::string* text = batch.text.data() + i * batch.texts;
                    dropYield->Reset();
                    dropYield->BindText(1, text[parent]);
                    dropYield->BindText(2, text[child]);
                    dropYield->StepQueued(tag(i));
                }
                db->FlushQueued();
            }
        } catch (const DataFileError& e) {
            // The data file as a whole (in use elsewhere, read-only, full): no
            // line of the CSV file is at fault.
            return std::string(x.name) + "をｲﾝﾎﾟｰﾄできません。\n" + e.what() + "\n" + kImportUndone;
        } catch (const VelmoError& e) {
            if (db && db->FailedTag() >= 0) {
                size_t i = static_cast<size_t>(db->FailedTag() / 2);
                if (i >= base && i - base < batch.Count()) line = batch.line[i - base];
            }
            return std::string(x.name) + "をｲﾝﾎﾟｰﾄできません。[" + source->WritePlace(line) + "]\n" + e.what() + "\n" +
                   kImportUndone;
        }
        return std::string();
    };

    // Read, convert and check the records, and write them a batch at a time.
    // Every error of the reading comes before a failed write, and a duplicate
    // key only after the whole file has been read, as when the whole file is
    // checked before the first write: after a failed write or a duplicate,
    // the records are still read and checked, but no longer written (the
    // transaction undoes what was). A source that does not know its number of
    // records would be read whole before the first write, for the progress to
    // count up to it (the CSV files and the sheets know it).
    const long long total = source->Count();
    const size_t batchSize = total >= 0 ? kRows * 64 : SIZE_MAX;
    size_t written = 0;  // records before the batch
    int firstLine = 0;
    KeySet keys;
    uint64_t dup = KeySet::kNone;  // place of the first key that comes again
    std::string key;
    std::string error, writeError;
    std::vector<std::string> v;
    int n = 0;
    // The first error of the reading ends it.
    while (error.empty()) {
        ImportSource::Step step = source->Next(v, n);
        if (step == ImportSource::Step::End) break;
        if (step == ImportSource::Step::Error) {
            if (source->ErrorPosition() > 0)
                error = std::string(x.name) + "の読み込みCSVの値を読み込めません。[" +
                        source->ValuePlace(n, source->ErrorPosition()) + "]\n" + source->ErrorReason() + "\n";
            else
                error = std::string(x.name) + "のｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + csvPath + "]\n" +
                        source->ErrorReason() + "\n";
            break;
        }
        if (v.size() != ncol) {
            error = countMessage(n, v.size());
            break;
        }
        // A record with an error is still converted to its end; the last
        // error of the record is the one reported.
        for (size_t c = 0; c < ncol; ++c) {
            const CsvColumn& col = layout.columns[c];
            switch (col.kind) {
                case CsvKind::Text:
                    r.text.push_back(CsvConvText(v[c], col.size));
                    if (col.emptyKey && r.text.back().empty()) error = rowMessage(col.emptyKey, n);
                    break;
                case CsvKind::Memo: r.text.push_back(CsvConvMemo(v[c])); break;
                case CsvKind::Digit: r.number.push_back(CsvConvDigit(v[c])); break;
                case CsvKind::Quantity: r.number.push_back(CsvConvQuantity(v[c])); break;
                case CsvKind::Number: {
                    auto d = CsvConvNumber(v[c]);
                    r.number.push_back(d.value_or(0));
                    if (!d)
                        error = std::string(x.name) + "の読み込みCSVの数値を変換できません。[" +
                                source->ValuePlace(n, static_cast<int>(c) + 1) + " \"" + v[c] + "\"]\n";
                    break;
                }
                case CsvKind::CostSum: break;
            }
        }
        r.line.push_back(n);
        if (!error.empty()) break;
        if (firstLine == 0) firstLine = n;
        key.clear();
        AppendKey(key, layout, slots, r, r.Count() - 1);
        uint64_t earlier = keys.Add(key);
        if (earlier != KeySet::kNone) dup = std::min(dup, earlier);
        if (r.Count() == batchSize) {
            if (writeError.empty() && dup == KeySet::kNone) writeError = write(r, written, total);
            written += r.Count();
            r.Clear();
        }
    }
    // The rows of a sheet end at their last cell: a sheet whose widest row is
    // narrower than the layout lacks columns in every record.
    if (error.empty() && firstLine > 0 && source->Width() > 0 && static_cast<size_t>(source->Width()) < ncol)
        error = countMessage(firstLine, static_cast<size_t>(source->Width()));
    // Duplicate keys: the first record, in file order, whose key another
    // record has too.
    if (error.empty() && dup != KeySet::kNone) error = x.duplicate + std::string(keys.Key(dup)) + "]\n";
    if (error.empty()) error = writeError;
    // The last batch; an empty file still empties the table (delete-first).
    if (error.empty() && (r.Count() > 0 || !started))
        error = write(r, written, total >= 0 ? total : static_cast<long long>(r.Count()));
    if (!error.empty()) {
        l_.Message(error);
        return false;
    }
    if (!filled_.empty() && filled_.back().second < 0)
        filled_.back().second = static_cast<long long>(written + r.Count());
    written_.push_back(
        {layout.table, deleteFirst ? Database::kWholeTable : static_cast<long long>(written + r.Count())});
    return true;
}

bool clsCsvImport::Run(CsvRunOptions o) {
    std::string check = CsvCheckRun(o, false);
    if (!check.empty()) {
        l_.Message(check);
        return false;
    }
    CsvRunGuard running(l_);
    written_.clear();
    filled_.clear();
    if (!DataStoreExists(o.mdbPath)) l_.Status("MDBﾌｧｲﾙを作成しています....");
    clsDao dao;
    if (dao.OpenForFilling(o.mdbPath) != 0) return false;
    // The whole import is one write; left uncommitted (a refusal, an error)
    // it is rolled back before the data is closed.
    std::optional<WriteTransaction> tx;
    try {
        tx.emplace(*dao.GetDatabase());
    } catch (const VelmoError& e) {
        NotifyError(e.Kind(), e.what());
        return false;
    }
    if (dao.LayoutForFilling() != 0) return false;
    history_ = &HistoryOf(*dao.GetDatabase());
    bool ok = true;
    for (CsvTable t : kCsvTables) {
        int i = static_cast<int>(t);
        if (o.chosen[i] && ok) ok = ImportTable(t, o.csvPath[i], o.header[i], o.deleteFirst, dao, o.nameFiles);
    }
    if (ok) {
        try {
            // Structure lines or items written: every exploded month is out
            // of date (once for the whole import).
            bool structure = false;
            for (const auto& w : written_)
                structure = structure || (w.rows != 0 && (w.table == GetCsvLayout(CsvTable::Struct).table ||
                                                          w.table == GetCsvLayout(CsvTable::Item).table));
            if (structure) StructureChanged(*dao.GetDatabase());
            // A table filled from empty is one row with its count, not a row
            // per field.
            for (const auto& [kind, count] : filled_)
                if (count > 0) history_->Summary(kind, "", "", "インポート " + std::to_string(count) + "件");
            tx->Commit();
            dao.GetDatabase()->RenewStatistics(written_);
        } catch (const VelmoError& e) {
            l_.Message(std::string(e.what()) + "\n" + kImportUndone);
            ok = false;
        }
    }
    history_ = nullptr;
    tx.reset();
    dao.Close();
    running.End();
    if (ok) l_.Message("インポートが終了しました。\n");
    return ok;
}
