/*
 * Checks texts before a save, field by field in the given order: first that every character has a
 * Shift-JIS code, then the character count against the column width. It returns the message for
 * the first failure, or "" when all pass.
 */
#include "core/records/fieldtexts.h"

#include "common/formats/sjis.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "単位" (6 bytes) counts
    // 2.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TooLongMessage(const std::string& caption, size_t size, const std::string& note) {
    return caption + "は" + note + std::to_string(size) + "文字以内で入力してください。";
}

std::string FieldTextsMessage(clsDao& dao, const std::string& table, const std::vector<sFieldText>& fields) {
    auto db = dao.GetDatabase();
    const TableInfo* info = db ? &db->Table(table) : nullptr;
    for (const auto& f : fields) {
        std::string bad = FirstNonSjisChar(f.value);
        if (!bad.empty())
            return f.caption + "にShift-JISで表せない文字" + DescribeChar(bad) +
                   "があります。\nこの文字は保存できません。別の文字で入力してください。";
        const ColumnInfo* c = info ? info->Find(f.column) : nullptr;
        // A column not found, or with size 0 or less, gets no length check.
        if (c && c->size > 0 && CharCount(f.value) > static_cast<size_t>(c->size))
            return TooLongMessage(f.caption, static_cast<size_t>(c->size), f.note);
    }
    return "";
}
