/*
 * Holds the fixed description of the CSV exchanges of the tables iStruct, MasItem and MasTori. For
 * each table there is a column list (headings, kinds, text sizes, empty-key messages) and a set of
 * user messages for export and import. GetCsvLayout and GetCsvTexts look these arrays up by the
 * value of CsvTable. CsvHeadings builds a table's heading row from the layout. CsvCheckRun checks
 * a run's options before any file is read or written and returns the first problem as a message,
 * or an empty string.
 */
#include "core/exchange/csvexchange.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/fileutil.h"
#include "common/ucommon.h"
#include "datastore/udao.h"

namespace {

// Col stores this caption, but CsvHeadings reads the caption only when the heading is null, so the
// choice here has no effect.
constexpr ItemCaption kNoCaption = ItemCaption::Etchi;  // unused where a heading is given

// Col gives a column a fixed heading; size is the text limit (0 for the non-text kinds), and
// emptyKey starts the message for an empty key value. Cap takes the heading from an item caption
// instead. Money only sets the money flag.
CsvColumn Col(const char* column, const char* heading, CsvKind kind, int size = 0, const char* emptyKey = nullptr) {
    return {column, heading, kNoCaption, kind, size, emptyKey};
}
CsvColumn Cap(const char* column, ItemCaption caption, CsvKind kind, int size = 0) {
    return {column, nullptr, caption, kind, size, nullptr};
}
CsvColumn Money(CsvColumn c) {
    c.money = true;
    return c;
}

// Entries must stay in CsvTable order, because lookups index this array by that value. Each entry
// holds the table name, its key columns as text, the columns in CSV order, and the positions of
// the key columns ({0, 1} for CD1 and CD2). The final string is ':' for iStruct and empty for the
// others.
const CsvLayout kLayouts[kCsvTableCount] = {
    {"iStruct",
     "CD1,CD2",
     {Col("CD1", "親品番", CsvKind::Text, 18, "構造ﾃﾞｰﾀの読み込みCSVの親品番が空白です。["),
      Col("CD2", "子品番", CsvKind::Text, 18, "構造ﾃﾞｰﾀの読み込みCSVの子品番が空白です。["),
      Col("INZU", "員数", CsvKind::Quantity), Col("KFLG", "管理対象フラグ", CsvKind::Digit),
      Col("CFLG", "チェックフラグ", CsvKind::Digit)},
     {0, 1},
     ":"},
    {"MasItem",
     "CD",
     {Col("CD", "品番", CsvKind::Text, 18, "品目ﾃﾞｰﾀの読み込みCSVの品番が空白です。["),
      Col("KBN", "区分", CsvKind::Digit),
      Col("NAME", "通称名", CsvKind::Text, 64),
      Col("KANA", "検索名", CsvKind::Text, 10),
      Col("KEITAI", "形態", CsvKind::Text, 32),
      Col("KIKAKU", "規格", CsvKind::Text, 32),
      Cap("HINBAN", ItemCaption::Hinban, CsvKind::Text, 20),
      Cap("MCODE", ItemCaption::Mcode, CsvKind::Text, 36),
      Col("JANKBN", "JAN区分", CsvKind::Digit),
      Col("JANCODE", "JANコード", CsvKind::Text, 13),
      Col("TANI", "単位", CsvKind::Text, 4),
      Money(Col("TANKA", "基準単価", CsvKind::CostSum)),
      Money(Col("SYUZAIHI", "主材費", CsvKind::Number)),
      Money(Col("KAKOUHI", "加工費", CsvKind::Number)),
      Money(Col("GAICHUUHI", "外注費", CsvKind::Number)),
      Money(Cap("ETCHI", ItemCaption::Etchi, CsvKind::Number)),
      Col("TEHAIKBN", "手配先区分", CsvKind::Digit),
      Col("TEHAICD", "手配先コード", CsvKind::Text, 10),
      Col("TEHAINI", "手配荷姿", CsvKind::Text, 4),
      Col("TEHAINISU", "手配荷姿の入数", CsvKind::Number),
      Col("SOUKO", "倉庫", CsvKind::Text, 8),
      Col("FLOW", "工程", CsvKind::Text, 8),
      Col("LINE", "ライン", CsvKind::Text, 8),
      Cap("YOBI1", ItemCaption::Yobi1, CsvKind::Text, 32),
      Cap("YOBI2", ItemCaption::Yobi2, CsvKind::Text, 32),
      Cap("YOBI3", ItemCaption::Yobi3, CsvKind::Text, 64),
      Col("MEMO", "メモ", CsvKind::Memo)},
     {0},
     ""},
    {"MasTori",
     "KBN,CD",
     {Col("KBN", "取引先区分", CsvKind::Digit),
      Col("CD", "取引先コード", CsvKind::Text, 10, "取引先ﾃﾞｰﾀの読み込みCSVの取引先ｺｰﾄﾞが空白です。["),
      Col("NAME", "名称", CsvKind::Text, 32), Col("RNAME", "略名", CsvKind::Text, 20),
      Col("KANA", "検索名", CsvKind::Text, 10), Col("YUBIN", "郵便番号", CsvKind::Text, 10),
      Col("ADRS1", "住所１", CsvKind::Text, 32), Col("ADRS2", "住所２", CsvKind::Text, 32),
      Col("ADRS3", "住所３", CsvKind::Text, 20), Col("TEL", "電話番号", CsvKind::Text, 13),
      Col("TELKENSAKU", "検索電話番号", CsvKind::Text, 4), Col("FAX", "FAX番号", CsvKind::Text, 13),
      Col("DAIHYOSHA", "代表者名", CsvKind::Text, 20), Col("MADOGUCHI", "窓口担当者名", CsvKind::Text, 20)},
     {0, 1},
     ""},
};

// Entries follow the same order as kLayouts. Each entry ends with the table's display name, which
// CsvCheckRun puts at the front of its own messages.
const CsvTexts kTexts[kCsvTableCount] = {
    {"構造ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙを指定してください。\n", "構造ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n",
     "構造ﾃﾞｰﾀのMDB読み込み中です....", "構造ﾃｰﾌﾞﾙをｴｸｽﾎﾟｰﾄしています... [ ",
     "ｴｸｽﾎﾟｰﾄの対象になる構造ﾃﾞｰﾀが1件もありません。\n構造ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄﾌｧｲﾙは作られません。\n",
     "構造ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙを指定してください。\n", "構造ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n",
     "構造ﾃﾞｰﾀのCSV読み込み中です....", "構造ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。\n",
     "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[", "構造データが重複しています[",
     "ｲﾝﾎﾟｰﾄ先MDBの構造ﾃｰﾌﾞﾙを削除しています...", "構造ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ ", "構造ﾃﾞｰﾀ"},
    {"品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙを指定してください。\n", "品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n",
     "品目ﾃﾞｰﾀのMDB読み込み中です....", "品目ﾃｰﾌﾞﾙをｴｸｽﾎﾟｰﾄしています... [ ",
     "ｴｸｽﾎﾟｰﾄの対象になる品目ﾃﾞｰﾀが1件もありません。\n品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄﾌｧｲﾙは作られません。\n",
     "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙを指定してください。\n", "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n",
     "品目ﾃﾞｰﾀのCSV読み込み中です....", "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。\n",
     "品目ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[", "品番が重複しています[",
     "ｲﾝﾎﾟｰﾄ先MDBの品目ﾃｰﾌﾞﾙを削除しています...", "品目ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ ", "品目ﾃﾞｰﾀ"},
    {"取引先ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙを指定してください。\n", "取引先ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n",
     "取引先ﾃﾞｰﾀのMDB読み込み中です....", "取引先ﾃｰﾌﾞﾙをｴｸｽﾎﾟｰﾄしています... [ ",
     "ｴｸｽﾎﾟｰﾄの対象になる取引先ﾃﾞｰﾀが1件もありません。\n取引先ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄﾌｧｲﾙは作られません。\n",
     "取引先ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙを指定してください。\n", "取引先ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n",
     "取引先ﾃﾞｰﾀのCSV読み込み中です....", "取引先ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。\n",
     "取引先ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[", "取引先区分と取引先ｺｰﾄﾞが重複しています[",
     "ｲﾝﾎﾟｰﾄ先MDBの取引先ﾃｰﾌﾞﾙを削除しています...", "取引先ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ ", "取引先ﾃﾞｰﾀ"},
};

}  // namespace

const CsvLayout& GetCsvLayout(CsvTable t) { return kLayouts[static_cast<int>(t)]; }
const CsvTexts& GetCsvTexts(CsvTable t) { return kTexts[static_cast<int>(t)]; }

std::vector<std::string> CsvHeadings(CsvTable t) {
    std::vector<std::string> out;
    // A column without a fixed heading shows the current text of its ItemCaption, as
    // ReadItemCaption returns it.
    for (const auto& c : GetCsvLayout(t).columns) out.push_back(c.heading ? c.heading : ReadItemCaption(c.caption));
    return out;
}

void CsvRunListener::Progress(const char* prefix, long long i, long long n) { Status(CsvProgressText(prefix, i, n)); }

// For example, the prefix "品目ﾃｰﾌﾞﾙをｴｸｽﾎﾟｰﾄしています... [ " with i = 3 and n = 10 gives that prefix
// followed by "3 / 10 ]".
std::string CsvProgressText(const char* prefix, long long i, long long n) {
    return prefix + std::to_string(i) + " / " + std::to_string(n) + " ]";
}

// Only '/' separates folders. A bare name such as "a.csv" therefore counts as having no folder and
// is refused, and "/a.csv" checks the root. stat follows links, so a link to a folder passes.
bool CsvFolderExists(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Two paths of one file: the same existing file (under any name or link), or
// the same name in the same folder.
bool SameTarget(const std::string& a, const std::string& b) {
    // For a bare name, rfind returns npos and npos + 1 is 0, so the whole name is its base.
    // Matching bases in the same folder catch a file that does not exist yet but is named twice
    // through different spellings of its folder.
    if (SameFile(a, b)) return true;
    auto base = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
    return base(a) == base(b) && SameFile(DirName(a), DirName(b));
}

// Why an export cannot write its CSV file at path, or "": the path is a
// folder, its folder cannot be written, or the file is read-only (it is
// replaced as a whole, which would go round its protection).
std::string CsvOutputMessage(const std::string& table, const std::string& path) {
    const std::string file = table + "のｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙ '" + path + "' ";
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    // The folder test comes first, because a folder named as the file would otherwise reach the
    // read-only test through access.
    if (exists && S_ISDIR(st.st_mode)) return file + "はフォルダです。\n別のﾌｧｲﾙを指定してください。\n";
    if (!IsWritableDir(DirName(path)))
        return "フォルダ '" + DirName(path) + "' に書き込めないため、" + file + "を作成できません。\n";
    if (exists && access(path.c_str(), W_OK) != 0) return file + "は読み取り専用です。\n別のﾌｧｲﾙを指定してください。\n";
    return std::string();
}

}  // namespace

// The paths are trimmed in place, so the caller's options hold the trimmed names afterwards. The
// checks run in a fixed order: a table is chosen, the data file is named, its place exists, and
// then each chosen table in table order. The first failure is returned and nothing after it is
// checked.
std::string CsvCheckRun(CsvRunOptions& o, bool exportRun) {
    o.mdbPath = Trim(o.mdbPath);
    for (auto& p : o.csvPath) p = Trim(p);
    bool any = false;
    for (bool c : o.chosen) any = any || c;
    if (!any)
        return exportRun ? "ｴｸｽﾎﾟｰﾄするﾃﾞｰﾀの種類を選んでください。\n" : "ｲﾝﾎﾟｰﾄするﾃﾞｰﾀの種類を選んでください。\n";
    if (o.mdbPath.empty())
        return exportRun ? "ｴｸｽﾎﾟｰﾄ元のMDBﾌｧｲﾙを指定してください。\n" : "ｲﾝﾎﾟｰﾄ先のMDBﾌｧｲﾙを指定してください。\n";
    if (!DataStorePlaceExists(o.mdbPath))
        return exportRun ? "ｴｸｽﾎﾟｰﾄ元のMDBﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n" : "ｲﾝﾎﾟｰﾄ先のMDBﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。\n";
    // Tables that are not chosen are skipped, so their paths may be empty or invalid.
    for (int t = 0; t < kCsvTableCount; ++t) {
        if (!o.chosen[t]) continue;
        const CsvTexts& x = kTexts[t];
        // Import runs stop after the path and folder checks; every check below applies only to
        // export.
        if (o.csvPath[t].empty()) return exportRun ? x.exportPathEmpty : x.importPathEmpty;
        if (!CsvFolderExists(o.csvPath[t])) return exportRun ? x.exportFolderBad : x.importFolderBad;
        // Writing the CSV file over the data file (its own name, another name
        // or a link to it) would destroy the data.
        if (exportRun && SameFile(o.csvPath[t], o.mdbPath))
            return std::string(x.name) + "のｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙがｴｸｽﾎﾟｰﾄ元のMDBﾌｧｲﾙと同じです。\n" +
                   "別のﾌｧｲﾙを指定してください。\n[" + o.csvPath[t] + "]\n";
        // Every output is checked before any is written: a run that cannot
        // write one of its files writes none.
        if (exportRun) {
            std::string m = CsvOutputMessage(x.name, o.csvPath[t]);
            if (!m.empty()) return m;
        }
        // Two tables into one file: the second would replace the first.
        for (int u = 0; exportRun && u < t; ++u)
            if (o.chosen[u] && SameTarget(o.csvPath[u], o.csvPath[t]))
                return std::string(kTexts[u].name) + "と" + x.name + "のｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙが同じです。\n" +
                       "別のﾌｧｲﾙを指定してください。\n[" + o.csvPath[t] + "]\n";
    }
    // An empty string means the run may proceed.
    return std::string();
}
