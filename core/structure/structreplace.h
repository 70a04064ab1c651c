// 一括置換: the child OLD replaced by NEW in every line whose child is OLD
// (the lines right above OLD), or only in the lines of the parents asked
// for; each line keeps its quantity and flags unless a new quantity is
// given. Or those lines removed.
//
// First the preview: every line that will change and every line that cannot,
// with why: NEW is the parent itself or lies above it (the loop check of the
// line dialog, over the file, per parent), the parent holds NEW already
// (refused unless the quantities are to be added into that line: merge), or
// the line dialog does not offer NEW's category below the parent (a body
// below anything but a set, a set, anything below a part).
// Then the writing of the lines chosen, all in one transaction, and only when
// none of them is refused: a line another desk changed or removed since the
// preview (or a loop that has appeared since) refuses the whole write, named.
// Codes compare as the key columns do (ASCII case folded); NEW is written as
// its item spells it. After a write the procurement data is marked out of
// date (section SupEnt, key "YYYYMM"), as after a line edit.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/structure/lineedit.h"

class clsDao;

struct sReplaceRequest {
    std::string oldCode;
    std::string newCode;  // empty when removing
    bool remove = false;
    // Only the lines of these parents; empty: every parent of OLD.
    std::vector<std::string> parents;
    // The quantity of every line changed (merge: added into the line of NEW);
    // none: each line's own.
    std::optional<long long> quantity;
    bool merge = false;
};

// One line (parent, OLD) and what becomes of it.
struct sReplaceLine {
    enum class Kind { Replace, Merge, Remove, Refused };
    Kind kind = Kind::Replace;
    std::string parent;      // as the data holds it (a parent asked for that holds no OLD: as asked)
    std::string parentName;  // of its item, "" without one
    std::string child;       // OLD as the line spells it; "" when the parent holds no OLD
    long long quantity = 0;  // the line's quantity as read
    int kflg = 0, cflg = 0;
    // The quantity written: the line's (Replace), the sum in the line of NEW
    // (Merge), the line's as read (Remove).
    long long newQuantity = 0;
    std::string reason;  // why it is refused
    // The stored rows as the preview read them (clsDaoRs::RowStamp): the
    // line itself, and the line (parent, NEW) a merge adds into.
    std::string stamp, newStamp;
    bool selected = true;  // the window's tick; refused lines too
};

struct sReplacePreview {
    sReplaceRequest request;
    std::string oldCode;
    std::string newCode;  // as its item spells it; "" when removing
    std::string newName;
    std::vector<sReplaceLine> lines;  // by parent code, as the lists sort
    int Count(sReplaceLine::Kind kind) const;
};

struct sReplaceResult {
    bool written = false;
    // Written: the lines written. Not written: the selected lines that are
    // refused, with why (a line refused at the preview, or changed since).
    std::vector<sReplaceLine> lines;
};

// Why a line cannot be replaced (the texts of the preview and of velmo-cli).
inline constexpr const char* kReplaceLoop = kLineLoop;  // the line dialog's loop refusal
std::string ReplaceHasNewReason(const std::string& newCode);
std::string ReplaceNoOldReason(const std::string& oldCode);
extern const char* const kReplaceChangedReason;  // changed or removed by another desk since the preview

// The messages of the window after a write: the lines refused ("親[P] ..."
// one per line, nothing written) and what was done.
std::string ReplaceRefusalMessage(const sReplaceResult& result);
std::string ReplaceDoneMessage(const sReplaceResult& result, bool remove);

class clsStructReplace {
public:
    explicit clsStructReplace(clsDao* dao) : dao_(dao) {}
    // Raises StructToolError when the request cannot be previewed: NEW is
    // not an item or is OLD, or no line holds OLD (and no parent was named).
    sReplacePreview Preview(const sReplaceRequest& request);
    // Writes the selected lines in one transaction; nothing when a selected
    // line is refused or changed since the preview (then the result names
    // them). An engine error rolls everything back and goes on to the caller.
    sReplaceResult Apply(const sReplacePreview& preview);

private:
    clsDao* dao_;
};
