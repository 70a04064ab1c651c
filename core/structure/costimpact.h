// 単価変更の影響: what a new unit price of one item does to the 費用計 of every
// item above it, at every level and through every path, before anything is
// written. New costs count as the item dialog saves them: their sum becomes
// the unit price.
//
// The items above are found as the parent search finds them (upward through
// iStruct), then the structure below them is read as the structure window
// reads it, and one walk of the roll-up gives each one's 費用計 (all levels)
// now and with the new price, in the roll-up's own arithmetic: what the
// window shows once the price is saved. The difference is (new - old price)
// x the quantity of the item per one unit of the item above, over every
// path. Stored loops are named, never walked round.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/structure/structure.h"

class clsDao;

struct sImpactRow {
    std::string Code;
    std::string Name;  // "" without an item record
    double Before = 0;
    double After = 0;
    double Diff = 0;      // (new - old price) x Quantity
    double Quantity = 0;  // of the item per one unit of Code, over every path
};

class clsCostImpact {
public:
    explicit clsCostImpact(clsDao* dao);
    ~clsCostImpact();

    // Reads the item, every item above it and the structure below those.
    void Load(const std::string& code);
    const std::string& Code() const { return code_; }
    // The item as stored; nothing when the code has no item record.
    const std::optional<clsStructure::sMstData>& Item() const { return item_; }
    // The unit price the roll-up counts for the item now (0 without a record).
    double OldPrice() const { return item_ ? item_->Tanka : 0; }
    size_t AncestorCount() const { return ancestors_.size(); }
    // The items above that the structure was opened at (those nothing above
    // holds, and any a stored loop leaves unreached from them).
    const std::vector<std::string>& Roots() const { return roots_; }

    // Every item above, with its 費用計 now and with the item at newPrice and
    // the difference; by the size of the difference, the largest first, equal
    // ones by code (as the key columns compare codes).
    std::vector<sImpactRow> Rows(double newPrice);
    // The first item above whose quantity of the item lies beyond 2^53 (its
    // difference cannot be exact), "" when none; set by Rows.
    std::string OutOfRange;

    // The loops met since Load (the search upward and the walks below): the
    // message naming them, "" when none.
    std::string LoopMessage() const;

private:
    clsDao* dao_;
    std::string code_;
    std::optional<clsStructure::sMstData> item_;
    std::vector<std::string> ancestors_;
    std::vector<std::string> roots_;
    clsCycleLog searchLoops_;  // met by the search upward
    std::unique_ptr<clsStructure> s_;
};

// The unit price new costs give the item, as the item dialog saves it: the
// sum of the four, in their order.
double PriceOfCosts(const std::array<double, 4>& costs);
