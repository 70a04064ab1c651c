// 構成コピー: the direct lines of item A (child, quantity, flags) copied to
// item B, which must be an item that is not a part and has no lines of its
// own (typically an item just made by ｱｲﾃﾑｺﾋﾟｰ追加). The checks of the line
// dialog apply to every copied line: a child that is B or lies above B, or
// whose category the dialog does not offer below B (a body below anything
// but a set, a set), refuses the copy.
// The lines are written in one transaction, and only when A's lines are
// still as the preview read them and B has still no lines; then the
// procurement data is marked out of date (section SupEnt, key "YYYYMM").
#pragma once
#include <string>
#include <vector>

class clsDao;

struct sCopyLine {
    std::string child;  // as A's line spells it
    std::string childName;
    long long quantity = 0;
    int kflg = 0, cflg = 0;
    std::string reason;  // why the line cannot be copied ("" when it can)
    std::string stamp;   // the stored row as the preview read it (clsDaoRs::RowStamp)
};

struct sCopyPreview {
    std::string from, to;  // as their items spell them (from: as given when it has no item)
    std::string fromName, toName;
    std::vector<sCopyLine> lines;  // in the order of the key, as the structure window holds them
    int Refused() const;
};

struct sCopyResult {
    bool written = false;
    // Written: the lines written. Not written: the lines refused, with why.
    std::vector<sCopyLine> lines;
    std::string message;  // not written for a reason of the whole copy (B has lines now, A changed)
};

// The message of the window when nothing was written (the reason of the
// whole copy, or the lines refused, one per line).
std::string CopyRefusalMessage(const sCopyResult& result);

class clsStructCopy {
public:
    explicit clsStructCopy(clsDao* dao) : dao_(dao) {}
    // Raises StructToolError when B is not an item, is a part, has lines of
    // its own or is A, and when A has no lines.
    sCopyPreview Preview(const std::string& from, const std::string& to);
    // Writes every line in one transaction, or nothing (see sCopyResult). An
    // engine error rolls everything back and goes on to the caller.
    sCopyResult Apply(const sCopyPreview& preview);

private:
    clsDao* dao_;
};
