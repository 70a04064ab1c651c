#include "core/convert/dataconvert.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "common/fileutil.h"
#include "common/formats/sjis.h"
#include "common/ucommon.h"
#include "core/records/reading.h"
#include "core/shell/filecommands.h"
#include "datastore/copy.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/jetsql.h"
#include "datastore/notify.h"
#include "datastore/store.h"
#include "datastore/udaoment.h"

const char* const kMsgConvertNoSource = "変換元ﾌｧｲﾙ名を選んでください。\n";
const char* const kMsgConvertNoTarget = "変換先ﾌｧｲﾙ名を選んでください。\n";
const char* const kMsgConvertAlreadyCurrent = "すでにVersion2.0の形式のﾃﾞｰﾀです。変換する必要はありません。\n";
const char* const kMsgConvertDone = "変換が実行されました。\n";

namespace {

const char* const kCopyStep = "変換元ﾌｧｲﾙの複写";

// A value of the source that the current layout cannot hold: the message
// names table, column, row key and value.
struct ValueRefused {
    std::string message;
};

// A number written as text, as the engine reads it when it stores text in a
// numeric column: optional blanks around a decimal or exponent literal.
bool ParseNumber(const std::string& text, double* value) {
    size_t b = 0, e = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    if (b == e) return false;
    std::string t = text.substr(b, e - b);
    // Only plain decimal forms: no hexadecimal, no "inf" or "nan".
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    double v = StrToDoubleC(t.c_str(), &end);
    if (end != t.c_str() + t.size()) return false;
    *value = v;
    return true;
}

// Characters of a UTF-8 text, as the engine counts a column's length.
size_t CharCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A value for a message: quoted, or as its bytes when they are no text.
std::string Shown(const Variant& v, const std::string& text) {
    if (v.IsNull()) return "NULL";
    if (!IsValidUtf8(text)) return DescribeBytes(text.substr(0, 32)) + (text.size() > 32 ? "…" : "");
    return "'" + text + "'";
}

// What column `to` of the current layout does not accept of v (the value of
// the source's column `from` of the previous layout, text its text form),
// or "" with *out the value to write.
std::string Convert(const SchemaColumn& from, const SchemaColumn& to, const Variant& v, const std::string& text,
                    Variant* out) {
    *out = Variant();
    if (v.IsNull()) return to.key ? "キーの列に値がありません。" : "";
    if (to.type == jtText || to.type == jtMemo) {
        if (!IsValidUtf8(text)) return "文字として読めないバイトを含んでいます。";
        if (to.type == jtText && CharCount(text) > static_cast<size_t>(to.size))
            return "文字数が列の長さ " + std::to_string(to.size) + " 文字を超えています。";
        *out = Variant(text);
        return "";
    }
    double d = 0;
    bool wasText = v.GetType() == Variant::Type::Text;
    bool number = false;
    switch (v.GetType()) {
        case Variant::Type::Int:
        case Variant::Type::Bool:
            d = static_cast<double>(v.AsInt());
            number = true;
            break;
        case Variant::Type::Double:
            d = v.AsDouble();
            number = true;
            break;
        case Variant::Type::Text: number = ParseNumber(text, &d); break;
        case Variant::Type::Null: break;
    }
    if (number && !std::isfinite(d)) number = false;
    if (to.type == jtShort) {
        if (!number) return wasText ? "整数 (short) の列に変換できない文字です。" : "数値ではありません。";
        if (d < -32768.0 || d > 32767.0) return "整数 (short) の範囲 -32768～32767 を超えています。";
        if (d != std::floor(d)) return "整数ではありません。";
        *out = Variant(static_cast<long long>(d));
        return "";
    }
    if (!number) return "数値ではありません。";
    // The previous layout kept it as a 32-bit whole number (the quantity),
    // which the program read it in.
    if (from.type == jtLong && (d < -2147483648.0 || d > 2147483647.0))
        return "整数 (long) の範囲 -2147483648～2147483647 を超えています。";
    *out = Variant(d);
    return "";
}

std::string KeyOf(const SchemaTable& t, const std::vector<Variant>& values, const std::vector<std::string>& texts) {
    std::string keys;
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].key)
            keys += (keys.empty() ? "" : ", ") + std::string(t.columns[i].name) + " = " + Shown(values[i], texts[i]);
    return keys;
}

const SchemaColumn* SourceColumn(const SchemaTable& to, size_t i) {
    for (const auto& t : Version1Schema())
        if (std::string(t.name) == to.name)
            for (const auto& c : t.columns)
                if (std::string(c.name) == to.columns[i].name) return &c;
    return &to.columns[i];
}

// Writes the rows of table t of src into the same table of dst (inside its
// transaction), each value converted and checked; returns the rows written.
long long CopyTable(Database& src, Database& dst, const SchemaTable& t) {
    std::string cols, params;
    for (const auto& c : t.columns) {
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(c.name);
        params += params.empty() ? "?" : ", ?";
    }
    auto get = src.Prepare("SELECT " + cols + " FROM " + QuoteIdent(t.name) + " ORDER BY rowid");
    auto put = dst.Prepare("INSERT INTO " + QuoteIdent(t.name) + " (" + cols + ") VALUES (" + params + ")", true);
    const size_t n = t.columns.size();
    std::vector<const SchemaColumn*> from(n);
    for (size_t i = 0; i < n; ++i) from[i] = SourceColumn(t, i);
    std::vector<Variant> values(n), converted(n);
    std::vector<std::string> texts(n);
    long long rows = 0;
    while (get->Step()) {
        for (size_t i = 0; i < n; ++i) {
            values[i] = get->Column(static_cast<int>(i));
            texts[i] = get->ColumnText(static_cast<int>(i));
        }
        for (size_t i = 0; i < n; ++i) {
            std::string problem = Convert(*from[i], t.columns[i], values[i], texts[i], &converted[i]);
            if (problem.empty()) continue;
            std::string head = "テーブル " + std::string(t.name) + " の列 " + t.columns[i].name + " (" +
                               KeyOf(t, values, texts) + "): ";
            throw ValueRefused{values[i].IsNull() ? head + problem
                                                  : head + "値 " + Shown(values[i], texts[i]) + " は" + problem};
        }
        put->Reset();
        for (size_t i = 0; i < n; ++i) put->Bind(static_cast<int>(i) + 1, converted[i]);
        try {
            put->Step();
        } catch (const DataFileError&) {
            throw;
        } catch (const EngineError& e) {
            // The values fit their columns: the key is one the file holds
            // already, as its key columns compare (ASCII letters in either
            // case), or another limit of the file refused the row.
            std::string where;
            std::vector<Variant> keyValues;
            for (size_t i = 0; i < n; ++i)
                if (t.columns[i].key) {
                    where += (where.empty() ? "" : " AND ") + QuoteIdent(t.columns[i].name) + " = ?";
                    keyValues.push_back(converted[i]);
                }
            std::vector<Variant> other(n);
            std::vector<std::string> otherTexts(n);
            auto find = dst.Prepare("SELECT " + cols + " FROM " + QuoteIdent(t.name) + " WHERE " + where);
            for (size_t k = 0; k < keyValues.size(); ++k) find->Bind(static_cast<int>(k) + 1, keyValues[k]);
            std::string row = "テーブル " + std::string(t.name) + " の行 (" + KeyOf(t, values, texts) + ")";
            if (find->Step()) {
                for (size_t i = 0; i < n; ++i) {
                    other[i] = find->Column(static_cast<int>(i));
                    otherTexts[i] = find->ColumnText(static_cast<int>(i));
                }
                throw ValueRefused{row + " のキーは、行 (" + KeyOf(t, other, otherTexts) +
                                   ") のキーと同じです。(キーの英字は大文字と小文字を区別しません)"};
            }
            throw ValueRefused{row + ": " + e.what()};
        }
        ++rows;
    }
    return rows;
}

}  // namespace

ConvertStatus clsConvert::Refuse(const std::string& text) {
    message_ = text;
    if (message_.empty() || message_.back() != '\n') message_ += "\n";
    return ConvertStatus::Refused;
}

std::string clsConvert::TargetUnchanged() const {
    return targetExisted_ ? "変換先ﾌｧｲﾙは変更されていません。\n" : "変換先ﾌｧｲﾙは作成されていません。\n";
}

ConvertStatus clsConvert::Fail(const std::string& step, const std::string& reason) {
    message_ = "変換できませんでした。\n";
    message_ += "失敗した手順: " + step + "\n";
    if (!reason.empty()) message_ += reason + "\n";
    message_ += TargetUnchanged();
    return ConvertStatus::Failed;
}

ConvertStatus clsConvert::Run(const std::string& source, const std::string& target) {
    message_.clear();
    targetExisted_ = false;
    if (source.empty()) {
        message_ = kMsgConvertNoSource;
        return ConvertStatus::NoSource;
    }
    if (target.empty()) {
        message_ = kMsgConvertNoTarget;
        return ConvertStatus::NoTarget;
    }
    // The connection's error reports become part of the one message of this run.
    DataStoreErrorCollector errors;
    clsDao src;
    if (src.OpenDatabase(source, true) != 0) return Refuse("変換元ﾌｧｲﾙを開けません。\n" + errors.Take());
    int version = DataFileVersion(src);
    if (version == 2) {
        src.Close();
        message_ = kMsgConvertAlreadyCurrent;
        return ConvertStatus::AlreadyCurrent;
    }
    if (version != 1) {
        src.Close();
        return Refuse("変換元ﾌｧｲﾙ " + DisplayPath(source) + " はVelmoのﾃﾞｰﾀﾌｧｲﾙではありません。\n");
    }
    // A database on a server is the same when its name without password is.
    if (SameFile(source, target) || DisplayPath(source) == DisplayPath(target)) {
        src.Close();
        return Refuse("変換元と変換先に同じﾌｧｲﾙが指定されています。\n変換先には別のﾌｧｲﾙ名を指定してください。\n");
    }
    std::string readOnly = TargetFileMessage(target);
    if (!readOnly.empty()) {
        src.Close();
        return Refuse(readOnly);
    }
    targetExisted_ = FileExists(target);

    // 1. The current layout, made new from this program's definition as a
    //    new data file has it (PlanState empty: no month is current) (a
    //    database on a server gets it through a file of the system's
    //    temporary folder), and the source's rows written into it, checked
    //    and converted value by value, in one read of the source.
    std::unique_ptr<StagedStore> file;
    std::vector<std::pair<const char*, long long>> counts;
    try {
        file = DataStore::At(target)->Stage(PlanStateFileSchema());
        auto dst = Database::Open(file->FilePath());
        Database& from = *src.GetDatabase();
        ReadTransaction view(from);
        try {
            WriteTransaction tx(*dst);
            for (const auto& t : Version1Schema())
                for (const auto& cur : VelmoSchema())
                    if (std::string(cur.name) == t.name) counts.emplace_back(cur.name, CopyTable(from, *dst, cur));
            // The converted data starts its history with one change that
            // gives the counts.
            RecordFill(*dst, "変換", counts);
            tx.Commit();
        } catch (...) {
            dst->Close();
            throw;
        }
        dst->Close();
    } catch (const ValueRefused& r) {
        src.Close();
        file.reset();
        return Refuse("変換できない値があります。\n" + r.message + "\n" + TargetUnchanged());
    } catch (const std::exception& e) {
        src.Close();
        file.reset();
        return Fail(kCopyStep, e.what());
    }
    src.Close();
    // 2. The finished file must pass the engine's own check of every page and
    //    every limit, open as a data file of the current layout and hold
    //    every row.
    try {
        std::string damage = DataFileIntegrity(file->FilePath());
        if (!damage.empty()) throw EngineError("変換したﾌｧｲﾙの検査で誤りが見つかりました。(" + damage + ")");
        auto check = OpenCheckedDataFile(file->FilePath(), true);
        if (DataFileVersion(*check) != 2) throw EngineError("変換したﾌｧｲﾙが現在の形式になっていません。");
        for (const auto& [table, rows] : counts) {
            auto count = check->Prepare("SELECT COUNT(*) FROM " + QuoteIdent(table));
            count->Step();
            if (count->ColumnInt(0) != rows)
                throw EngineError(std::string("テーブル ") + table + " の行数が変換元と一致しません。");
        }
        check->Close();
    } catch (const std::exception& e) {
        file.reset();
        return Fail("変換結果の確認", e.what());
    }
    // 3. Into place in one step; a file replaced keeps its permissions, a
    //    new one gets those of any new file. Onto a server: its five tables
    //    made and filled in one transaction, compared by row counts and
    //    checksums.
    try {
        file->Place();
    } catch (const std::exception& e) {
        std::string step = file->PlacingStep("変換先");
        file.reset();
        return Fail(step, e.what());
    }
    message_ = kMsgConvertDone;
    return ConvertStatus::Converted;
}
