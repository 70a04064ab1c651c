// The structure line dialog (TfrmStrEdit) without its window: the line as
// stored, the search of the child, the categories offered below a parent, and
// the save of one line with its checks. The window asks and shows; the
// structure tools (一括置換, 構成コピー) apply the same category rule to every
// line they write.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/shell/itemsearch.h"

class clsDao;
class clsStructure;

// Messages of the line dialog.
extern const char* const kLineNoCategory;  // "検索する区分(本体/ﾕﾆｯﾄ/ﾊﾟｰﾂ)を選択してください。\n"
extern const char* const kLineNoCode;  // "品番を入力してください。"
// A line that would close a loop (the dialog, 一括置換 and 構成コピー).
inline constexpr const char* kLineLoop = "構成がループになるので、登録できません。";

// The categories the dialog offers as the child of a line below a parent of
// category parentKbn: below a set a body, a unit or a part; below anything
// else (or a parent without an item, -1) a unit or a part. A set is never a
// child.
bool ChildCategoryOffered(int parentKbn, int childKbn);
// Why a line from a parent of category parentKbn to a child of category
// childKbn cannot be written, or "" when it can (-1: no item). Below a part
// nothing: the structure window shows no node for a part, so its lines
// could be neither seen nor edited there, yet costs and needs would count
// them. Then the categories the dialog offers.
std::string LineCategoryReason(int parentKbn, int childKbn);
// The category (KBN) of the item code, -1 when there is no such item.
class clsDao;
int KbnOf(clsDao& dao, const std::string& code);

// One stored line.
struct sStructLine {
    std::string parent, child;  // as the data spells them
    long long quantity = 0;
    int kflg = 0, cflg = 0;
    std::string stamp;  // clsDaoRs::RowStamp of the row, for the save's check
    int yield = 100;    // 歩留まり, per cent (core/planning/leadtime.h)
};

// What the dialog saves.
struct sLineSave {
    std::string parent;
    std::string oldChild;   // the line edited; "" when adding
    std::string readStamp;  // the edited line's stamp as it was loaded ("" when none was found)
    std::string child;      // the child to write, surrounding blanks trimmed
    std::string quantity;   // as typed; blank is 0
    bool kflg = false, cflg = false;
    // 歩留まり as typed (half-width or full-width digits, blank for 100);
    // nothing keeps the stored one (100 for a new line).
    std::optional<std::string> yield = std::nullopt;
    // The edited line's yield as it was loaded (kept beside the line, so its
    // stamp does not cover it); nothing when not known.
    std::optional<int> yieldRead = std::nullopt;
};

struct sLineSaveResult {
    bool saved = false;
    std::string child;    // the child written (trimmed)
    std::string message;  // why nothing was written, for an information message; "" when saved
};

class clsLineEdit {
public:
    explicit clsLineEdit(clsDao& dao) : dao_(dao) {}

    // LoadLine: the line (parent, child), nullopt when there is none.
    std::optional<sStructLine> ReadLine(const std::string& parent, const std::string& child);

    // SearchItems: the items of the categories (CheckedCategories(body, unit,
    // parts, false), never empty) whose code begins with find, by code: the
    // main window's item search.
    std::vector<sItemRow> SearchChildren(const std::vector<int>& categories, const std::string& find);

    // SaveLine: writes the line in one transaction, or nothing with the
    // message why, checked in this order: no child (kLineNoCode); a child
    // the column cannot hold (FieldTextsMessage); a loop (kLineLoop) over
    // the lines held (the structure window's memory, when given) and over
    // the file; a new child whose category the dialog does not offer below
    // the parent (LineCategoryReason; a code without an item has no category
    // and is written as it stands, as the dialog always has); the edited line
    // changed or removed by another desk since it was read
    // (ChangedSinceReadMessage). A yield out of 1-100 is refused with
    // YieldTextMessage before anything is read; the yield is written with
    // the line (a new line without one drops what an earlier line of the
    // same codes left). A quantity that is not a whole number
    // raises ConvertError; one beyond ±2^53 is refused with its message; an
    // engine error (a second line of the same parent and child) rolls back
    // and goes on to the caller. After the commit the procurement mark is
    // emptied (a settings file that cannot be written is reported, the line
    // stays saved).
    sLineSaveResult SaveLine(const sLineSave& line, clsStructure* held = nullptr);

private:
    clsDao& dao_;
};
