// Item labels on a label sheet: what goes on a label of each layout and
// where, which label of which page each item gets (start position, labels
// per item), the printer's correction of the desk, and every refusal (a
// wrong JAN code, a label too small for its bar code, a sheet that does not
// fit the page). The bar codes themselves are made by the renderer, which
// tells the plan how many modules each symbol needs (SymbolMeter); so is
// the drawing. Lengths are in millimetres.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/labels/labelsheet.h"

class IniFile;

// 小: 品番 and its Code 128. 標準: 品番, 通称名, 規格 and the JAN code as
// EAN-13 (EAN-8 for a short code), or the 品番 as Code 128 for an item
// without one. QR: a QR code of the 品番 with 品番 and 通称名 beside it.
enum class LabelLayout { Small, Standard, Qr };
constexpr int kLabelLayoutCount = 3;
const char* LabelLayoutName(LabelLayout layout);  // "小", "標準", "QR"
const char* LabelLayoutKey(LabelLayout layout);   // "small", "standard", "qr"
// By key; false when there is no such layout.
bool LabelLayoutOfKey(const std::string& key, LabelLayout& layout);

struct sLabelItem {
    std::string code, name, spec;  // 品番, 通称名, 規格
    long long janKind = 0;         // JANKBN: 1 eight digits, else thirteen
    std::string jan;               // JANCODE as stored
    long long count = 1;           // labels of this item
};

// The printer of this desk prints shifted and scaled: its correction,
// measured on the calibration page. Everything printed is moved by the
// offset (right and down) after being scaled by the percentages about the
// page's top-left corner.
struct sPrinterAdjust {
    double offsetX = 0, offsetY = 0;    // mm
    double scaleX = 100, scaleY = 100;  // percent
};
// "" or the message naming the value out of range (offsets within 20 mm,
// scales 90 to 110 %).
std::string CheckPrinterAdjust(const sPrinterAdjust& adjust);
// The page transform: printed x = sx * x + dx, printed y = sy * y + dy.
struct sLabelTransform {
    double sx = 1, sy = 1, dx = 0, dy = 0;
};
sLabelTransform LabelTransformOf(const sPrinterAdjust& adjust);

struct sLabelJob {
    sLabelSheet sheet;
    LabelLayout layout = LabelLayout::Standard;
    int start = 1;  // the first free label of the first sheet, 1-based
    std::vector<sLabelItem> items;
    sPrinterAdjust adjust;
    // The calibration page of the sheet instead of labels: every label's
    // outline and a 100 mm ruler across and down.
    bool calibrate = false;
};

// A bar code to draw.
enum class SymbolKind { Code128, Ean13, Ean8, Qr };
struct sLabelSymbol {
    SymbolKind kind = SymbolKind::Code128;
    std::string data;
};
const char* SymbolKindName(SymbolKind kind);  // "Code 128", "EAN-13", ...

// What the bar code library makes of a symbol, in modules: its width with
// the quiet zones; for QR its height with them, for the linear symbols 0
// (their bars take the height they are given); for EAN the room the digits
// under the bars take. ok false: the data cannot be encoded (error says why).
struct sSymbolModules {
    bool ok = false;
    std::string error;
    double width = 0, height = 0, below = 0;
};
using SymbolMeter = std::function<sSymbolModules(const sLabelSymbol&)>;

// The bar code of an item on a layout.
sLabelSymbol LabelSymbolOf(const sLabelItem& item, LabelLayout layout);

// One line of text on a label: its box (top-left corner, width and line
// height), left-aligned, its top at the box's top. The renderer shrinks a
// text too wide for the box, and cuts it when even the smallest size does
// not fit, so that no text leaves its label.
struct sLabelText {
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;
    bool bold = false;
};

// One label's drawing, relative to the label's top-left corner.
struct sLabelDesign {
    std::vector<sLabelText> texts;
    sLabelSymbol symbol;
    double symbolX = 0, symbolY = 0;  // top-left corner of the symbol with its quiet zones
    double module = 0;                // width of the narrowest bar (X)
    double barHeight = 0;             // linear symbols: the bars (EAN: the bars above the digits)
};

// Sizes of the layouts.
constexpr double kLabelInset = 1.5;   // nothing is printed closer to a label's edge
constexpr double kMinModule = 0.264;  // 80 % of EAN-13's nominal 0.33 mm
constexpr double kEanNominalModule = 0.33;
constexpr double kMaxLinearModule = 0.5;  // Code 128
constexpr double kMaxQrModule = 1.0;
constexpr double kEan13BarModules = 69.24;  // 22.85 mm at 0.33 mm
constexpr double kEan8BarModules = 55.24;   // 18.23 mm at 0.33 mm
constexpr double kMinBarHeight = 5.0;       // Code 128, and at least 15 % of its width
constexpr double kMaxBarHeight = 15.0;
constexpr double kMinTextHeight = 1.2;  // the renderer shrinks no text below this

// The drawing of an item's label of that size, or false when the label is
// too small for the symbol at its minimum size (modules of kMinModule and
// EAN at 80 % of its nominal size, with the quiet zones) and the texts.
bool DesignLabel(const sLabelItem& item, LabelLayout layout, double width, double height, const sSymbolModules& symbol,
                 sLabelDesign& design);

// One label on a page: its item (index into the job's items) and its slot.
struct sLabelPlace {
    int page = 0;  // 0-based
    int slot = 0;  // 0-based, as sLabelSheet::SlotLeft counts
    size_t item = 0;
};

struct sLabelPlan {
    std::vector<sLabelDesign> designs;  // one per item of the job (empty for an item without labels)
    std::vector<sLabelPlace> places;
    int pages = 0;
    long long Labels() const { return static_cast<long long>(places.size()); }
};

// The most labels one run prints.
constexpr long long kMaxLabels = 100000;

// The items whose JAN code is wrong (standard layout only: the others do
// not print it), and the refusal that lists them.
std::vector<size_t> JanFaultItems(const sLabelJob& job);
std::string JanRefusal(const sLabelJob& job, const std::vector<size_t>& faults);
// The job without those items.
void DropItems(sLabelJob& job, const std::vector<size_t>& items);

// Plans the job: the sheet check, the printer correction, the start
// position, the number of labels, the JAN codes, the symbol of every item
// (measured by meter) and its drawing. Returns "" with the plan, or the
// refusal (then nothing may be printed). The calibration page is one page
// without labels.
std::string PlanLabels(const sLabelJob& job, const SymbolMeter& meter, sLabelPlan& plan);

// The sheets a run of that many labels takes from the start position.
int LabelPages(int start, long long labels, int perPage);
// The window's summary of a job: "ラベル 10枚 (シート 1枚)".
std::string LabelCountText(const sLabelJob& job);
// Asked after the list of wrong JAN codes: Yes prints the other labels.
extern const char* const kJanPrintRestQuestion;

// What a run printed, and velmo-cli's line of it: "# ラベル: N枚 (シート: M)".
struct sLabelCount {
    long long labels = 0;
    int pages = 0;
};
std::string LabelSummaryLine(const sLabelCount& count);

// The label settings of this desk (section LABEL of the settings file):
// the last sheet and layout, and the printer's correction.
struct sLabelDeskSettings {
    std::string sheet = "A4-24";
    LabelLayout layout = LabelLayout::Standard;
    sPrinterAdjust adjust;
};
sLabelDeskSettings ReadLabelDeskSettings(const IniFile& ini);
void WriteLabelDeskSettings(IniFile& ini, const sLabelDeskSettings& settings);

// The calibration page: a ruler 100 mm long with a mark every millimetre,
// across the page at kRulerY from kRulerX, and down it at kRulerX from
// kRulerY; the label outlines of the sheet; and these notes: the sheet, the
// correction in use, and how to correct it from what the ruler and the
// outlines measure on the printed page.
constexpr double kRulerX = 30.0, kRulerY = 150.0, kRulerLength = 100.0;
std::vector<std::string> CalibrationNotes(const sLabelJob& job);
