// The structure held in memory by the structure window: the iStruct lines
// below a set of root items and the MasItem data of every code they name,
// read once and then walked in memory for the tree, the list, the quantities,
// the cost roll-up, the print lists and the loop check.
//
// Lists keep a placeholder at position 0; positions are 1-based. Lines only
// grow while a structure is shown: a removed or replaced line is flagged
// Removed and skipped by every walk.
//
// Speed: codes are numbered as they are first met, and lines are indexed by
// parent number (by child number once asked for), items by number (first
// entry wins). Each parent code is read from the data file once per load,
// together with the codes the walk will ask next (one statement for up to
// kCodesPerRead codes); the load runs in one read transaction, and a load
// that has read a real share of the table reads the rest in one pass (see
// LinesOf). Walks go by numbers on stacks of their own; sums over paths are
// memoised per code. Stored loops (a code below itself, which an import may
// bring) end every walk; each loop is recorded once in Cycles().
//
// This header declares clsStructure and the functions that go with it; the
// code lies in core/structure/ by what it does:
//   structmemory.h/.cpp  the packed memory clsStructure is built on: the code
//                        table, the lines and their indexes, the items
//                        (clsStructMemory, with sData and sMstData)
//   structure.cpp        roots, Clear, lookups by code
//   structload.cpp       loading: by key, in one pass, the items; the row
//                        readers ReadLineRows and clsItemReader
//   structwalk.h/.cpp    walks: the tree, counts over paths
//   structlist.cpp       the list: CollectBelow, path quantities, FillList,
//                        ShownRows, ListRowTexts, ListStream
//   structcost.cpp       the cost roll-up
//   structprint.cpp      print lists, report lines, row counts and the
//                        questions before large lists
//   structedit.cpp       the line edit and the loop check
//   structcompare.cpp    what the structure comparison reads and sums
//                        (LoadDirectLines, PathTotals)
//   cyclelog.h/.cpp      the record of stored loops (clsCycleLog)
//   kbntext.h/.cpp       category words, marks and images of the windows
// The reading helpers of every area (FoldCode, SelectByCodes, ...) are in
// core/records/keys.h and core/records/reading.h; the read transaction
// (ReadTransaction) is the data store's, datastore/engine.h.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/records/reading.h"
#include "core/reports/reportdata.h"
#include "core/structure/cyclelog.h"
#include "core/structure/structmemory.h"

class clsDao;
class Statement;
class clsIdPath;

class clsStructure : public clsStructMemory {
public:
    // sData (one structure line) and sMstData (the item data of one code)
    // come with the memory (core/structure/structmemory.h).
    // One row of the list before the item filter.
    struct sListEdt {
        std::string Code;
        long long Quantity = 0;
        unsigned char Direct = 0;
        int Kflg = 0;
        int Cflg = 0;
        int Line = 0;  // position in Lines
    };
    // One shown row of the list, with the texts of its columns.
    struct sListRow {
        std::string Code;
        std::string KbnText;
        std::string Quantity;
        std::string Name;
        std::string Price;  // "#,##0.##"
        bool Direct = false;
        bool Dimmed = false;  // managed flag 0
        int Image = -1;
        int Line = 0;
    };
    struct sListResult {
        std::vector<sListRow> Rows;  // in collection order (unsorted)
        int UnitCount = 0;
        int PartsCount = 0;
        double CostTotal = 0;
    };
    // What ApplyLineChange did to Lines.
    struct sLineChange {
        int OldLine = 0;   // the (oldParent, oldChild) line flagged removed, or 0
        int NewLine = 0;   // the (parent, newChild) line flagged removed, or 0
        int Appended = 0;  // the line appended for (parent, newChild), or 0
    };

    // -- Roots and the memory (structure.cpp)
    explicit clsStructure(clsDao* dao = nullptr);
    void SetDao(clsDao* dao) { dao_ = dao; }

    // Roots. CdListInit makes n empty codes at 1..n (-1 when memory runs
    // out, leaving no array); CdListAdd is false when there is no array.
    int CdListInit(int n);
    bool CdListAdd(int index, const std::string& code);
    bool HasRootArray() const { return !RootCodes.empty(); }
    int RootCount() const { return static_cast<int>(RootCodes.size()); }
    std::vector<std::string> RootCodes;  // [0] placeholder once created

    // Lines()[i]: the line at position i (0: the placeholder, no codes);
    // LineAt and ItemAt are the memory's.
    clsEntries<clsStructure, sData> Lines() const { return {*this, lines_.size(), &clsStructure::LineAt}; }
    clsEntries<clsStructure, sMstData> Items() const { return {*this, items_.size(), &clsStructure::ItemAt}; }
    // Positions of the root pseudo-lines, in root order.
    const std::vector<int>& RootLines() const { return rootLines_; }
    // Empties Lines, Items and the loop record, leaving the placeholders.
    void Clear();

    // -- Loading (structload.cpp)
    // Progress of the loads: number of parent codes read, number of item
    // records read after each group (only when LoadItems is asked to show it).
    std::function<void(int)> OnLinesRead;
    std::function<void(int)> OnItemsRead;
    int LoadCount = 0;

    // Reads the whole structure below the roots: the lines, the items, then a
    // pseudo-line per root (and its item). The same in two steps, for the
    // window's progress captions: LoadRootLines empties the memory and reads
    // the lines, LoadRootItems the items and the root pseudo-lines.
    void LoadStructure();
    void LoadRootLines();
    void LoadRootItems();
    // Reads the roots' own lines only, then their items and the roots'
    // pseudo-lines: what a one-level list and its cost need. A root's line
    // to itself is recorded as a loop; nothing below the children is read.
    void LoadOneLevel();
    // Appends, depth first, every line below code not held yet: a line
    // follows the lines below its child. 1 when code has lines in the file.
    int LoadLines(const std::string& code);
    // Reads the items of the child codes not held yet, IN lists of at most
    // kCodesPerRead codes (one read of the whole table when they are a real
    // share of it).
    int LoadItems(bool showProgress);
    // A load reads the rest of iStruct in one pass once BulkLinesAfter codes
    // read by key have returned lines (0 = never) and the lines they returned
    // are at least BulkShare of the table's rows (while the roots are read:
    // the lines times the number of roots over the roots begun); the item
    // codes of one LoadItems go in one pass over MasItem when there are more
    // than BulkItemsAfter (0 = never) and they are at least BulkShare of its
    // rows. Codes read by key go ReadCodesAtOnce to a statement.
    int BulkLinesAfter = 32;
    double BulkShare = 0.3;
    int BulkItemsAfter = 1024;
    int ReadCodesAtOnce = static_cast<int>(kCodesPerRead);
    // (ListItemsOnly, set before a load, is the memory's.)
    // Appends the pseudo-line of a root; its position.
    int AppendRootLine(const std::string& code);

    // -- Lookups (first entry wins) (structure.cpp)
    int ItemIndex(const std::string& code) const;  // 0 when none
    std::optional<sMstData> FindItem(const std::string& code) const;
    int Category(const std::string& code) const;  // -1 when none
    // Positions of the lines with that parent / child, removed ones included.
    const std::vector<int>& LinesOfParent(const std::string& code) const;
    const std::vector<int>& LinesOfChild(const std::string& code) const;
    int FirstLiveLine(const std::string& parent, const std::string& child) const;  // 0 when none

    // -- Walks (structwalk.cpp)
    // The tree below code as BuildTree shows it: for every live line below
    // code whose child is not a part, in order, addNode(parentNode, line)
    // makes a node and the walk goes on below it, unless the child closes a
    // loop (then the node is made and the loop recorded).
    void WalkTree(const std::string& code, int node, const std::function<int(int node, int line)>& addNode);
    // The lines of the nodes WalkTree makes right below code, in order (a
    // tree built one level at a time).
    std::vector<int> TreeLines(const std::string& code) const;
    // The nodes WalkTree makes below code (one per path), counted over the
    // shared codes without walking every path. A stored loop is recorded
    // as WalkTree records it.
    unsigned long long CountTreeNodes(const std::string& code);

    // -- The list (structlist.cpp)
    // The lines the list shows below code: the direct lines, or with
    // allLevels every line below code once per path, the lines below a child
    // before the child's own line. Positions in Lines.
    std::vector<int> CollectBelow(const std::string& code, bool allLevels);
    // The list rows of the collected lines (quantities by ListQuantities).
    std::vector<sListEdt> ListRows(const std::string& code, const std::vector<int>& collected);
    // The 員数 of each collected line as its list row shows it: a direct row
    // its line's quantity, an indirect row the sum over the paths of its code.
    std::vector<long long> ListQuantities(const std::string& code, const std::vector<int>& collected);
    // FillList's non-visual part: rows with an item record, counts, cost.
    sListResult FillList(const std::string& code, bool allLevels);
    // The rows of FillList without a row held per path, for listings of
    // millions of rows (velmo-cli bom): see ListStream below.
    class ListStream;
    ListStream StreamList(const std::string& code, bool allLevels);
    // The rows of FillList held as the window's list holds them, a few
    // numbers per row, their texts made when asked for: see ShownList below.
    class ShownList;

    // -- Cost (structcost.cpp)
    // Cost: sum over the live lines below code of quantity x unit price, and
    // with allLevels the same below each child times the quantity.
    double RollUpCost(const std::string& code, bool allLevels);
    // Own unit price + RollUpCost.
    double CostTotal(const std::string& code, bool allLevels);
    // The cost by kind: the unit price and the four costs of the items
    // (SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI), each summed by the walk and in
    // the arithmetic of the unit price's roll-up, so that Price is CostTotal
    // to the last bit. Kept like the roll-up until a line or an item changes.
    struct sCostParts {
        double Price = 0;
        std::array<double, 4> Costs{};
    };
    sCostParts CostParts(const std::string& code, bool allLevels);
    // What a live line adds to the parts of its parent: quantity x the
    // child's own, and with allLevels quantity x the parts below the child.
    sCostParts LineCostParts(int line, bool allLevels);
    // A new unit price of one item, in one walk over every level below the
    // codes: each code's CostTotal (all levels) now and with the item at the
    // new price, summed as the roll-up sums it (what CostTotal gives once the
    // price is saved), and the quantity of the item per one unit of the code
    // over every path (exact while it lies within 2^53).
    struct sPriceEffect {
        double Before = 0;
        double After = 0;
        double Quantity = 0;
    };
    std::vector<sPriceEffect> PriceEffects(const std::vector<std::string>& codes, const std::string& item,
                                           double price);

    // -- Print lists and row counts (structprint.cpp)
    // Print lists: every line below code, depth first, parent before its
    // children, with Level.
    void CollectPrintLines(std::vector<sData>& list, const std::string& code, int level);
    // The print list of the printouts: each root's own entry, then its lines.
    std::vector<sData> PrintList();
    // The entries of PrintList one at a time, in order, each with whether
    // the entry after it hangs from the same item; no list is held.
    void ForEachPrintEntry(const std::function<void(const sData& entry, bool siblingFollows)>& entry);
    // The code column of the print line at q (tree drawing, mark, code);
    // item: the line's item, nullptr when none.
    std::string PrintCodeColumn(const std::vector<sData>& list, size_t q, const sMstData* item) const;
    // The report lines of the structure table and of the cost table, held,
    // or handed to line(texts) one at a time as they are made.
    std::vector<std::vector<std::string>> PartsReportLines();
    std::vector<std::vector<std::string>> GenkaReportLines();
    using ReportLine = std::function<void(const std::vector<std::string>& texts)>;
    void ForEachPartsLine(const ReportLine& line);
    void ForEachGenkaLine(const ReportLine& line);
    // The cost table's total: CostTotal of the first root, all levels.
    std::string GenkaTotalText();
    ReportSnapshot StructureReport(const std::string& title);
    ReportSnapshot CostReport();
    // The structure table without its lines, for a report whose lines are
    // written as they are made (ForEachPartsLine).
    ReportSnapshot StructureReportHead(const std::string& title);
    // The cost table without its lines (total and heading), for a report
    // whose lines are written as they are made (ForEachGenkaLine).
    ReportSnapshot CostReportHead();

    // Rows before they are made, counted over the shared codes without
    // walking every path: the list rows FillList would show, and the entries
    // of the print list (roots included).
    unsigned long long CountListRows(const std::string& code, bool allLevels);
    unsigned long long CountPrintLines();

    // -- Line edit and loop check (structedit.cpp)
    // 1 when candidate is code or lies above it on some chain of live lines.
    int IsAncestorOrSelf(const std::string& code, const std::string& candidate);

    // Data file operations of the line edit.
    // The line's quantity and flags; false (all 0) when there is none.
    bool ReadLine(const std::string& parent, const std::string& child, long long& quantity, int& kflg, int& cflg);
    // Deletes the line from the file, as a structure write (structwrite.h);
    // 0, or 1 after a reported error (also when the file no longer holds the
    // line: another desk removed it). The procurement mark is reset after a
    // successful delete.
    int DeleteLine(const std::string& parent, const std::string& child);
    // True when the file holds a chain of lines from `from` down to `to`
    // (or from == to): adding the line to -> from would close a loop.
    bool ReachesInFile(const std::string& from, const std::string& to);
    // The same for many lines at once: every code the file holds below code
    // (downward) or above it, folded as the key columns compare (FoldCode).
    // A line P -> C closes a loop exactly when C is P or P is below C.
    std::unordered_set<std::string> CodesReachedInFile(const std::string& code, bool downward);
    // The memory side of an edit: mode 0 add, 1 edit, 2 remove. Flags the
    // old line and the replaced line removed; for add and edit appends the
    // line as the file now holds it and reads what lies below the new child.
    sLineChange ApplyLineChange(int mode, const std::string& oldParent, const std::string& oldChild,
                                const std::string& parent, const std::string& newChild);
    void FlagRemoved(int line);

    clsCycleLog& Cycles() { return cycles_; }

    // -- The structure tools (structcompare.cpp)
    // Reads just the direct lines of code and the items they name, then
    // code's own pseudo-line and item (what a comparison of one level needs).
    void LoadDirectLines(const std::string& code);
    // The item of code as the key columns find it: the entry of this spelling
    // first, else of another spelling of the same code.
    std::optional<sMstData> FindItemFolded(const std::string& code) const;
    // One item below a code and its total quantity per one unit of that code.
    struct sPathTotal {
        std::string Code;  // as the first held line that names it spells it
        long long Quantity = 0;
    };
    // Every item below code on some path of the live lines held, with the
    // sum over its paths of the product of the quantities on the path (every
    // line, whatever its flags). Spellings of one code are one item, as the
    // key columns compare. Exact: a total beyond ±2^53 stops the sums and
    // names the item in outOfRange. A stored loop is recorded in Cycles()
    // and gives no totals.
    std::vector<sPathTotal> PathTotals(const std::string& code, std::string& outOfRange);

private:
    Database& Db() const { return OpenDatabaseOf(dao_); }
    // The 員数 of the indirect rows of a list below top, per child key, by
    // the rule of ListQuantities: over the collected lines (visits: line ->
    // times collected, once per path; first: key -> its first collected
    // line, 0 none), the parent's path quantity times the line's quantity,
    // summed in two's complement.
    std::vector<unsigned long long> IndirectQuantities(int top, const std::vector<unsigned long long>& visits,
                                                       const std::vector<int>& first) const;
    // A line appended or flagged removed changes what the roll-ups sum: the
    // memory's AppendLine and FlagRemoved, then CostChanged.
    int AppendLine(const Row& row) {
        int pos = clsStructMemory::AppendLine(row);
        CostChanged();
        return pos;
    }
    int LoadLinesId(int id);
    // The rows of SELECT * FROM iStruct WHERE CD1 = '<code>', in its order.
    // ask: id first, then codes the walk will ask soon, read in the same
    // statement and kept until asked (loadState_ 4).
    std::vector<Row> LinesOf(int id, const std::vector<int>& ask);
    void ReadByKey(const std::vector<int>& ask);
    Row NumberedRow(int parent, const sData& line);
    void ReadAllLines();
    // A pass over the rows of st in batches: read(st, pending) takes a row
    // and asks for the slots of its codes (PrefetchSlot); settle(pending)
    // then handles each row of the batch, the slots in the cache by then
    // instead of one memory wait per code.
    template <class Pending, class Read, class Settle>
    void InBatches(Statement& st, const Read& read, const Settle& settle);
    // Empties what only a running load of the roots needs.
    void DropLoadState();
    // Held for the length of a load: what only the running load needs goes
    // when it ends, failed or not.
    struct LoadScope {
        clsStructure& s;
        ~LoadScope() { s.DropLoadState(); }
    };
    void CostChanged();
    // The sums of a roll-up by code: those of walks that met no loop are
    // known and read again by later walks.
    template <class V>
    struct RollUpMemo {
        std::vector<V> sums;
        std::vector<char> known;
        // A walk's marks by code number (1 on its path, 2 summed by it), 0
        // between walks: each walk clears what it marked, so that many walks
        // in a row cost what they walk, not the number of codes each.
        std::vector<char> state;
    };
    struct RollUpCall;
    // The one walk of every roll-up: the sum over the live lines below top
    // of quantity x own(child), with allLevels also quantity x the sum
    // below the child; own(key, item) is the value of an item (nullptr when
    // the code has none) as V (the price alone, or several values at once).
    template <class V, class Own>
    V RollUp(int top, bool allLevels, RollUpMemo<V>& memo, const Own& own);
    // The sums below a code's key of the price with the four costs.
    std::array<double, 5> RollUpParts(int key, bool allLevels);
    // The code beyond a line that makes a tree node, -1 for none.
    int TreeNext(int line) const;
    // Number of lines below id once per path (all levels), or only those
    // whose child has an item record; memoised over shared codes.
    unsigned long long CountPaths(int id, bool withItemOnly);
    // A loop met by a walk by numbers, recorded by its codes.
    void RecordLoop(const std::vector<int>& ids);
    // The path of a walk by numbers, recording loops in Cycles().
    clsIdPath WalkPath();

    // The items a call needs, each made once from the packed memory for the
    // rows that repeat it: items(code) is code's item, nullptr when none.
    class ItemsMade {
    public:
        explicit ItemsMade(const clsStructure& s) : s_(s) {}
        const sMstData* operator()(const std::string& code);

    private:
        const clsStructure& s_;
        std::unordered_map<int, sMstData> made_;
    };

    clsDao* dao_ = nullptr;
    std::vector<int> rootLines_;

    // The running load (loadState_ in the memory), the rows read ahead by
    // the key of their parent.
    std::unordered_map<int, std::vector<sData>> fetched_;
    std::vector<int> loadStack_;  // codes being read, outermost first
    int selects_ = 0;             // per-code statements of the running load that returned lines
    long long linesRead_ = 0;     // lines they returned
    long long tableRows_ = -1;    // rows of iStruct (largest row number), -1 until asked
    bool bulk_ = false;
    double rootsAhead_ = 1;  // roots of the load over the roots begun
    // The whole table, its codes numbered, in the order read; bulkOrder_ has
    // its rows grouped by parent number (each group in the order of the key
    // index, the groups by number).
    std::vector<Row> bulkAll_;
    std::vector<int> bulkOrder_;
    size_t bulkCodes_ = 0;         // codes numbered when the table was read
    std::vector<int> bulkStart_;   // number -> first of its rows in bulkOrder_
    std::vector<char> bulkTaken_;  // number -> its rows taken by a code
    std::vector<int> foldRank_;    // number -> place of the code in key order
    long long itemRows_ = -1;      // rows of MasItem, -1 until asked
    size_t itemsScanned_ = 1;      // Lines examined by LoadItems

    // Roll-ups of codes whose structure holds no loop, kept until the lines
    // or the items change; [allLevels]: of the unit price, and of the price
    // with the four costs.
    RollUpMemo<double> costMemo_[2];
    RollUpMemo<std::array<double, 5>> partsMemo_[2];

    clsCycleLog cycles_;
};

// ---------------------------------------------------------------------------
// The list (structlist.cpp)

// The rows of a list sorted on their code column as the windows first show
// them (Shift-JIS bytes, equal codes in collection order), made from counts
// instead of a row per path: a walk adds each collected row (Add), Order
// sorts the codes once, then ForEach hands out the rows, a run of equal rows
// at a time. Codes are numbers below the count given.
class clsCodeRows {
public:
    using Row = clsStructure::sListRow;
    explicit clsCodeRows(size_t codes = 0) : rows_(codes, 0) {}
    // The next collected row, of code; direct: its line hangs from the
    // selected code.
    void Add(int code, bool direct) {
        size_t c = static_cast<size_t>(code);
        if (direct) directs_.push_back({code, rows_[c]});
        ++rows_[c];
    }
    unsigned long long Rows(int code) const { return rows_[static_cast<size_t>(code)]; }
    // Puts the codes with rows that shown(code) keeps in list order by the
    // Shift-JIS bytes of text(code); their rows are those shown, counted.
    // Codes that share a sort key (texts CP932 cannot hold become '?') keep
    // their rows interleaved as the walk met them: walk(note) walks again,
    // calling note(code, direct) for each collected row, only then.
    void Order(const std::function<bool(int code)>& shown, const std::function<std::string_view(int code)>& text,
               const std::function<void(const std::function<void(int code, bool direct)>& note)>& walk);
    unsigned long long RowCount = 0;
    // Calls row(texts, n) for each run of n equal rows, in list order;
    // make(code, direct, texts) makes the texts of the rows of a code of
    // either kind, once for each run of them.
    using Make = std::function<void(int code, bool direct, Row& texts)>;
    void ForEach(const Make& make, const std::function<void(const Row& row, unsigned long long n)>& row) const;

private:
    struct Direct {
        int code;
        unsigned long long rank;  // rows of that code before it
    };
    void Emit(int code, const Make& make, const std::function<void(const Row&, unsigned long long)>& row) const;
    std::vector<unsigned long long> rows_;                   // code -> its rows
    std::vector<Direct> directs_;                            // in collection order; by code, then rank, once ordered
    std::vector<int> order_;                                 // shown codes in list order; -1 - g: group g
    std::vector<std::vector<std::pair<int, bool>>> groups_;  // (code, direct) in collection order
};

// The rows FillList(code, allLevels) shows, in the order of the list sorted
// on its code column (Shift-JIS bytes, equal codes in collection order),
// made without holding a row per path. Made, it has walked the paths once as
// CollectBelow walks them (recording the same loops, then those of
// CostTotal), counting per line and per code; the 員数 follow the rule of
// ListQuantities. The texts that depend on the item are made once per item.
// Valid while the structure is unchanged.
class clsStructure::ListStream {
public:
    ListStream(clsStructure& s, const std::string& code, bool allLevels);
    // Calls row(texts, n) for each run of n equal rows, in list order. The
    // texts are those of ListRowTexts (Line, Dimmed and Image are not set:
    // they belong to a line, and a run may stand for several).
    void ForEach(const std::function<void(const sListRow& row, unsigned long long n)>& row) const;
    unsigned long long RowCount = 0;
    int UnitCount = 0;
    int PartsCount = 0;
    double CostTotal = 0;

private:
    const clsStructure& s_;
    clsCodeRows rows_;                           // by the child's code as the line spells it
    std::vector<unsigned long long> indirect_;   // key -> 員数 of its indirect rows (two's complement)
    std::unordered_map<int, long long> direct_;  // code -> quantity of its first direct line
};

// The rows FillList(code, allLevels) shows, in its order until sorted, held
// as one line position per row instead of five texts: the list of the
// structure window, which may show hundreds of thousands of rows and paints
// a screenful at a time. A row's item and whether it is direct follow from
// its line, its 員数 from its code and kind (ListQuantities' rule, summed
// per code once); its texts and look are made when asked for, by the rules
// of FillList (ListRowTexts, ShownRowLook). Valid while the memory holds what
// it was made from: lines and items only grow while a structure is shown,
// and a new load empties the list first.
class clsStructure::ShownList {
public:
    ShownList() = default;
    ShownList(clsStructure& s, const std::string& code, bool allLevels);
    size_t size() const { return rows_.size(); }
    // Row i of the list as FillList makes it: texts, Direct, Dimmed, Image,
    // Line.
    sListRow Row(size_t i) const;
    // The row without its texts (Direct, Dimmed, Image, Line).
    sListRow Look(size_t i) const;
    // The text of column 0 code, 1 category, 2 員数, 3 name, 4 price.
    std::string Text(size_t i, int column) const;
    // Sorts the rows as SortRows sorts the rows of a list: by the Shift-JIS
    // bytes of the texts of column |sortColumn| - 1 (descending when
    // negative), rows of equal texts kept in their present order. Returns
    // the order applied: the old positions of the rows, first to last.
    std::vector<size_t> Sort(int sortColumn);
    int UnitCount = 0;
    int PartsCount = 0;
    double CostTotal = 0;

private:
    bool Direct(int line) const { return s_->ParentKey(line) == top_; }
    int Item(int line) const { return s_->ItemOf(s_->ChildId(line)); }
    long long Quantity(int line) const;

    const clsStructure* s_ = nullptr;
    int top_ = -1;
    std::vector<int> rows_;  // the rows' lines (positions in Lines), in list order
    // Child key -> 員数 of its direct rows (the first direct line's) and of
    // its indirect rows (two's complement sums).
    std::vector<long long> direct_;
    std::vector<unsigned long long> indirect_;
};

// The texts of a list row: the code of the line's child, its item's category
// and name, the 員数 and the price text ("#,##0.##" of the item's unit price,
// made once per item by the caller), and whether the line hangs from the
// selected code.
void ListRowTexts(clsStructure::sListRow& row, const std::string& code, const clsStructure::sMstData& item,
                  long long quantity, bool direct, const std::string& price);
// The look of a list row: dimmed when its line is not managed (kflg 0), the
// image of its item's category and the line's check flag.
void ShownRowLook(clsStructure::sListRow& row, int kbn, int kflg, int cflg);
// The unit and parts counts of a list: each shown row by its item's category.
inline void CountShownRow(int kbn, int& units, int& parts) {
    if (kbn == 1) ++units;
    if (kbn == 0) ++parts;
}
// The rows a list shows: those whose code has an item record, with their
// texts, images and the unit and parts counts (no cost).
clsStructure::sListResult ShownRows(const std::vector<clsStructure::sListEdt>& rows,
                                    const std::function<const clsStructure::sMstData*(const std::string&)>& find);

// ---------------------------------------------------------------------------
// Print lists and row counts (structprint.cpp)

// Lists and printouts of more rows than this are made only when the user
// agrees: the windows ask, velmo-cli needs --max-rows. (Rows are per path,
// so a few shared sub-assemblies in many levels make millions.)
constexpr unsigned long long kRowsAskAbove = 1000000;
// A count with thousands separators ("16,777,214").
std::string GroupedCount(unsigned long long n);
// The questions before a list or a printout of that many rows.
std::string ListRowsQuestion(unsigned long long rows);
std::string PrintLinesQuestion(unsigned long long lines);
// The question before a tree of that many nodes is built whole (declined,
// the window builds a level when it is opened).
std::string TreeNodesQuestion(unsigned long long nodes);

// The code column of a print line: "│　" for each ancestor column, the
// connector ("├─" when the next line hangs from the same item, else "└─";
// none at level 0), the category mark of the item (none without an item
// record) and the code. Beyond kPrintedColumns ancestor columns the text
// starts with the level in brackets ("[40]") and draws the last ones only.
constexpr int kPrintedColumns = 32;
std::string PrintCodeText(int level, bool siblingFollows, const clsStructure::sMstData* item, const std::string& code);
// next hangs from the same item as line: in the structure's print list the
// same parent, in the parent search's the same child (as the key columns
// compare codes).
bool SameParent(const clsStructure::sData& line, const clsStructure::sData& next);
bool SameChild(const clsStructure::sData& line, const clsStructure::sData& next);
// The eight texts of a repParts line (item texts empty without a record).
std::vector<std::string> PartsLineTexts(const std::string& codeColumn, const clsStructure::sData& line,
                                        const clsStructure::sMstData* item);

// ---------------------------------------------------------------------------
// Row readers of the loads (structload.cpp), for the parent search too

// Every row of an iStruct statement (SELECT *), in its order (room made for
// `expected` rows at first).
std::vector<clsStructure::sData> ReadLineRows(Statement& st, size_t expected = 0);

// Reads the line of a row of SELECT * FROM iStruct.
class clsLineReader {
public:
    explicit clsLineReader(const Statement& st);
    clsStructure::sData Read(const Statement& st) const;

private:
    int cd1_, cd2_, inzu_, kflg_, cflg_;
};

// Reads the item record of a row of SELECT * FROM MasItem.
class clsItemReader {
public:
    explicit clsItemReader(const Statement& st);
    clsStructure::sMstData Read(Statement& st) const;
    // The same into m (an entry made in place).
    void Read(Statement& st, clsStructure::sMstData& m) const;

private:
    int cd_, kbn_, name_, keitai_, kikaku_, tanka_, syu_, kak_, gai_, etc_, tani_;
};
