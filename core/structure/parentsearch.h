// Where an item is used: the lines above one code, read once per search,
// with the item data of every code involved, walked upward for the tree, the
// list and the printout "親検索".
//
// The tree and the list run upward: the root stands for the searched code,
// its children for the items that hold it. Lines keep a placeholder at 0;
// the start line (the searched code as parent, no child) comes last.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records/reading.h"
#include "core/reports/reportdata.h"
#include "core/structure/cyclelog.h"
#include "core/structure/structure.h"

class clsDao;

class clsParentSearch {
public:
    using sData = clsStructure::sData;
    using sMstData = clsStructure::sMstData;
    using sListEdt = clsStructure::sListEdt;
    // Rows: 品番, 種類, 通称名, 員数 (the price and the cost are not used).
    using sListRow = clsStructure::sListRow;
    using sListResult = clsStructure::sListResult;

    explicit clsParentSearch(clsDao* dao = nullptr);
    void SetDao(clsDao* dao) { dao_ = dao; }

    std::string StartCode;
    const std::vector<sData>& Lines() const { return lines_; }
    const std::vector<sMstData>& Items() const { return items_; }
    int StartLine() const { return startLine_; }

    // Reads the lines above code and their items, drops repeated pairs.
    void SearchParents(const std::string& code);
    // Appends every line above code, the lines above a parent before the
    // line to it. Each code is read from the file once per search.
    void LoadParentLines(const std::string& code);
    // Reads the items of every parent code (and of the start code).
    int LoadItems();
    // Keeps the first line of each (parent, child) pair.
    void DropRepeats();

    const sMstData* FindItem(const std::string& code) const;
    int Category(const std::string& code) const;  // -1 when none

    // The tree above code: for every live line whose child is code, in
    // order, addNode(parentNode, line) makes a node for the line's parent and
    // the walk goes on above it, unless that closes a loop.
    void WalkTree(const std::string& code, int node, const std::function<int(int node, int line)>& addNode);
    // The lines of the nodes WalkTree makes right above code, in order (a
    // tree built one level at a time).
    std::vector<int> TreeLines(const std::string& code) const;
    // The nodes WalkTree makes above code (one per path), counted over the
    // shared codes without walking every path; a stored loop is recorded as
    // WalkTree records it.
    unsigned long long CountTreeNodes(const std::string& code);
    // The lines to the direct parents of code, or with allLevels every line
    // above code once per path, the lines above a parent before the line to it.
    std::vector<int> CollectAbove(const std::string& code, bool allLevels);
    std::vector<sListEdt> ListRows(const std::string& code, const std::vector<int>& collected) const;
    sListResult FillList(const std::string& code, bool allLevels);
    // The rows of FillList without a row held per path (velmo-cli
    // where-used): see ListStream below.
    class ListStream;
    ListStream StreamList(const std::string& code, bool allLevels);

    // Rows before they are made, counted over the shared codes without
    // walking every path: the list rows FillList would show, and the entries
    // of the print list (the start entry included).
    unsigned long long CountListRows(const std::string& code, bool allLevels);
    unsigned long long CountPrintLines();

    // Print list: the start entry, then every line above it, depth first;
    // held, or one entry at a time with whether the entry after it hangs
    // from the same item.
    void CollectPrintLines(std::vector<sData>& list, const std::string& code, int level);
    std::vector<sData> PrintList();
    void ForEachPrintEntry(const std::function<void(const sData& entry, bool siblingFollows)>& entry);
    std::string PrintCodeColumn(const std::vector<sData>& list, size_t q) const;
    // The report lines, held or handed to line(texts) as they are made.
    std::vector<std::vector<std::string>> ReportLines();
    void ForEachReportLine(const clsStructure::ReportLine& line);
    ReportSnapshot Report();            // repParts titled "親検索"
    ReportSnapshot ReportHead() const;  // the same without its lines

    clsCycleLog& Cycles() { return cycles_; }

    // In a file without the index on the child code: per-code statements
    // before the rest of a search is read in one pass over iStruct (0 =
    // never). With the index every code is read by its own statement.
    int BulkAfter = 1;
    // The statements the last search read lines with.
    int Statements() const { return selects_; }

private:
    // The lines to code: read ahead already, or read now by one statement
    // with the codes of ask (code first).
    std::vector<sData> LinesTo(const std::string& code, const std::vector<std::string>& ask);
    Database& Db() const { return OpenDatabaseOf(dao_); }
    // Codes are numbered by Reindex, by key: a code and the same code in
    // another case of its ASCII letters are one code to the key columns (the
    // text of a number is the spelling met first). The indexes are vectors by
    // number.
    int FindId(const std::string& code) const;  // -1 when none
    int Id(const std::string& code);
    void Reindex();
    const std::vector<int>& ChildLines(int id) const { return byChild_[static_cast<size_t>(id)]; }
    int ParentId(int line) const { return lineIds_[static_cast<size_t>(line)].first; }

    clsDao* dao_ = nullptr;
    std::vector<sData> lines_;
    std::vector<sMstData> items_;
    int startLine_ = 0;
    std::unordered_map<std::string, int> ids_;  // folded code -> number
    std::vector<std::string> codes_;            // number -> code
    std::vector<std::vector<int>> byChild_;     // number -> lines with that child
    std::vector<int> itemOf_;                   // number -> first item entry, 0 none
    std::vector<std::pair<int, int>> lineIds_;  // line -> numbers of parent and child
    // folded code -> 1 being read or 2 read, and the code as it was read
    std::unordered_map<std::string, std::pair<char, std::string>> loadState_;
    clsCodePath loadPath_;
    int selects_ = 0;
    bool byIndex_ = false;  // the file has the index on the child code
    bool bulk_ = false;
    std::unordered_map<std::string, std::vector<sData>> bulkLines_;  // by folded child code
    std::unordered_map<std::string, std::vector<sData>> ahead_;      // read ahead, by folded child code
    std::deque<std::string> pending_;  // the parents of lines read ahead, to read ahead next
    clsCycleLog cycles_;
};

// The rows FillList(code, allLevels) shows, in the order of the list sorted
// on its code column (Shift-JIS bytes, equal codes in collection order),
// made without holding a row per path: walked once as CollectAbove walks
// (recording the same loops), counted per code. A row's 員数 is that of the
// first collected line from its code. Valid while the search is unchanged.
class clsParentSearch::ListStream {
public:
    ListStream(clsParentSearch& p, const std::string& code, bool allLevels);
    // Calls row(texts, n) for each run of n equal rows, in list order (the
    // texts of ShownRows; Line, Dimmed and Image are not set).
    void ForEach(const std::function<void(const sListRow& row, unsigned long long n)>& row) const;
    unsigned long long RowCount = 0;
    int UnitCount = 0;
    int PartsCount = 0;

private:
    const clsParentSearch& p_;
    // The rows go by the parent's code as its line spells it: a number per
    // spelling, its text and key.
    std::vector<std::string> spelt_;
    std::vector<int> keyOf_;
    clsCodeRows rows_;
    std::vector<long long> first_;  // key -> quantity of the first collected line from it
};
