/*
 * Designs item labels and plans their places on sheet pages. PlanLabels checks the sheet, printer
 * correction, start position, counts and JAN codes. Then, for each item, it picks a symbol and has
 * the caller's SymbolMeter size it in modules. DesignLabel fits the texts and symbol into the
 * inner box through Lines and PlaceCode128 or PlaceEan. Only when every item fits are labels
 * assigned to slots. The rest names layouts and symbols, and checks, converts and stores the
 * desk's printer correction.
 */
#include "core/labels/labeljob.h"

#include <algorithm>
#include <cmath>

#include "common/settings.h"
#include "common/ucommon.h"
#include "core/labels/jan.h"

namespace {

// The settings-file section that ReadLabelDeskSettings and WriteLabelDeskSettings share.
const char* const kSection = "LABEL";

// Space between the lines of text, and between the texts and the symbol.
constexpr double kLineGap = 0.3;
constexpr double kBlockGap = 0.5;
// The narrowest column of text beside a QR code.
constexpr double kQrTextMin = 12.0;
// Items a refusal names before it sums up the rest.
constexpr size_t kNamedItems = 10;

struct Box {
    double x, y, w, h;
};

// The box kLabelInset in from every edge: a 48 × 30 mm label gives 45 × 27 mm at (1.5, 1.5). A
// label 3 mm wide or less gets a non-positive width, which DesignLabel refuses.
Box Inner(double width, double height) {
    return {kLabelInset, kLabelInset, width - 2 * kLabelInset, height - 2 * kLabelInset};
}

// A column of text lines from top down, each line's wanted and least height;
// shrunk together between the two to fit an available height.
struct Lines {
    std::vector<std::pair<std::string, bool>> texts;  // text, bold
    std::vector<double> wanted, least;

    // A least height above the wanted one is lowered to it, so least ≤ wanted always holds and
    // shrinking never grows a line.
    void Add(const std::string& text, bool bold, double want, double min) {
        texts.emplace_back(text, bold);
        wanted.push_back(want);
        least.push_back(std::min(want, min));
    }
    double Gaps() const { return texts.empty() ? 0 : kLineGap * static_cast<double>(texts.size() - 1); }
    double Wanted() const {
        double s = Gaps();
        for (double h : wanted) s += h;
        return s;
    }
    double Least() const {
        double s = Gaps();
        for (double h : least) s += h;
        return s;
    }
    // Lays the lines out in a height of at most avail (not below Least()).
    void Place(double x, double y, double width, double avail, std::vector<sLabelText>& out) const {
        // Every line shrinks by the same fraction k of its own range. Lines wanting 5 and 4 mm,
        // with least 2.2 and 2, given avail 6.3, have 6.0 mm of text between 4.2 and 9. That gives
        // k = 1.8 / 4.8 = 0.375 and heights 3.25 and 2.75.
        const double most = Wanted() - Gaps(), fewest = Least() - Gaps();
        // room is clamped to [fewest, most], so an avail below Least() still yields the least
        // heights and the column is then taller than avail.
        const double room = std::max(fewest, std::min(most, avail - Gaps()));
        const double k = most > fewest ? (room - fewest) / (most - fewest) : 1;
        for (size_t i = 0; i < texts.size(); ++i) {
            double h = least[i] + (wanted[i] - least[i]) * k;
            out.push_back({texts[i].first, x, y, width, h, texts[i].second});
            y += h + kLineGap;
        }
    }
};

// A linear symbol of w modules in a region below the texts: as wide a
// module as fits (up to maxModule), bars as high as the region allows (up
// to kMaxBarHeight) and not lower than kMinBarHeight and 15 % of the
// symbol's width. False when the label cannot hold it.
bool PlaceCode128(const Box& in, const Lines& lines, double modules, sLabelDesign& d) {
    // The module is capped by kMaxLinearModule and by the width: 90 modules in 45.3 mm give
    // min(0.5, 0.503) = 0.5 mm, a 45 mm symbol.
    double x = std::min(kMaxLinearModule, in.w / modules);
    if (x < kMinModule) return false;
    double symbolWidth = x * modules;
    // The bars need 5 mm, or 15 % of the symbol's width when that is more: 6.75 mm for the 45 mm
    // symbol.
    double minBars = std::max(kMinBarHeight, 0.15 * symbolWidth);
    double textHeight = lines.Wanted();
    // Texts keep their wanted heights unless that leaves too little for the bars; only then do
    // they drop to their least, never to a height in between.
    if (in.h - textHeight - kBlockGap < minBars) textHeight = lines.Least();
    double region = in.h - textHeight - kBlockGap;
    if (region < minBars) return false;
    lines.Place(in.x, in.y, in.w, textHeight, d.texts);
    d.module = x;
    // When minBars exceeds kMaxBarHeight (symbols over 100 mm wide), the upper bound is raised to
    // it so std::clamp's range stays valid. The bars are then exactly minBars high.
    d.barHeight = std::clamp(region, minBars, std::max(minBars, kMaxBarHeight));
    d.symbolX = in.x + (in.w - symbolWidth) / 2;
    double top = in.y + textHeight + kBlockGap;
    // Bars shorter than the region are centred vertically in it, just as the symbol is centred
    // across the inner box.
    d.symbolY = top + (region - d.barHeight) / 2;
    return true;
}

// EAN below the texts: the module between 80 % and 100 % of nominal, the
// bars at the nominal height for that module; the texts take what is left,
// down to their least heights.
bool PlaceEan(const Box& in, const Lines& lines, const sSymbolModules& m, double barModules, sLabelDesign& d) {
    const double tall = barModules + m.below;
    const double widest = std::min(kEanNominalModule, in.w / m.width);
    if (widest < kMinModule) return false;
    // The module is as large as the height left after the wanted texts allows, kept between
    // kMinModule and widest. With 5 modules below the bars (tall 74.24), 30.9 mm inner height and
    // 12 mm of text: 18.4 / 74.24 ≈ 0.248, raised to 0.264.
    double x = std::max(kMinModule, std::min(widest, (in.h - lines.Wanted() - kBlockGap) / tall));
    // The texts then get what the symbol leaves, for example 30.4 − 0.264 · 74.24 ≈ 10.8 mm
    // instead of 12.
    double textHeight = std::min(lines.Wanted(), in.h - kBlockGap - x * tall);
    // Refuses only when even the least text heights do not fit; the 1e-9 keeps a rounding error
    // from refusing an exact fit.
    if (textHeight < lines.Least() - 1e-9) return false;
    lines.Place(in.x, in.y, in.w, textHeight, d.texts);
    d.module = x;
    d.barHeight = x * barModules;
    const double region = in.h - textHeight - kBlockGap;
    d.symbolX = in.x + (in.w - x * m.width) / 2;
    // textHeight ≤ in.h − kBlockGap − x·tall, so the slack region − x·tall is never negative.
    d.symbolY = in.y + textHeight + kBlockGap + (region - x * tall) / 2;
    return true;
}

std::string ItemList(const sLabelJob& job, const std::vector<size_t>& items,
                     const std::function<std::string(const sLabelItem&)>& line) {
    std::string out;
    // Names at most kNamedItems items, one per indented line, and sums up the rest: 13 items give
    // 10 lines and "ほか 3件".
    for (size_t i = 0; i < items.size() && i < kNamedItems; ++i) out += "\n  " + line(job.items[items[i]]);
    if (items.size() > kNamedItems) out += "\n  ほか " + std::to_string(items.size() - kNamedItems) + "件";
    return out;
}

bool PrintableAscii(const std::string& s) {
    // An empty string is refused, as is any byte outside printable ASCII, including every byte of
    // a multi-byte character.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

namespace {
// The layouts' names in the window and keys of velmo-cli and the settings,
// in the order of LabelLayout.
const struct {
    const char* name;
    const char* key;
} kLayouts[kLabelLayoutCount] = {{"小", "small"}, {"標準", "standard"}, {"QR", "qr"}};
}  // namespace

// Both lookups index kLayouts by the enum's integer value, so the table's order must match
// LabelLayout's.
const char* LabelLayoutName(LabelLayout layout) { return kLayouts[static_cast<int>(layout)].name; }

const char* LabelLayoutKey(LabelLayout layout) { return kLayouts[static_cast<int>(layout)].key; }

// Keys compare exactly. On false, layout is left as it was, which ReadLabelDeskSettings relies on
// to keep its default.
bool LabelLayoutOfKey(const std::string& key, LabelLayout& layout) {
    for (int i = 0; i < kLabelLayoutCount; ++i)
        if (key == kLayouts[i].key) {
            layout = static_cast<LabelLayout>(i);
            return true;
        }
    return false;
}

const char* SymbolKindName(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::Code128: return "Code 128";
        case SymbolKind::Ean13: return "EAN-13";
        case SymbolKind::Ean8: return "EAN-8";
        case SymbolKind::Qr: return "QR";
    }
    return "";
}

std::string CheckPrinterAdjust(const sPrinterAdjust& a) {
    // Values are checked in this order and only the first one out of range is reported. Bounds are
    // inclusive, so exactly 20 mm or 110 % passes.
    auto within = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    if (!within(a.offsetX, -20, 20)) return "ずれ (右) は -20 から 20 mm の間で指定してください。";
    if (!within(a.offsetY, -20, 20)) return "ずれ (下) は -20 から 20 mm の間で指定してください。";
    if (!within(a.scaleX, 90, 110)) return "倍率 (横) は 90 から 110 % の間で指定してください。";
    if (!within(a.scaleY, 90, 110)) return "倍率 (縦) は 90 から 110 % の間で指定してください。";
    return "";
}

sLabelTransform LabelTransformOf(const sPrinterAdjust& a) {
    return {a.scaleX / 100.0, a.scaleY / 100.0, a.offsetX, a.offsetY};
}

sLabelSymbol LabelSymbolOf(const sLabelItem& item, LabelLayout layout) {
    switch (layout) {
        case LabelLayout::Small: break;
        case LabelLayout::Standard: {
            std::string jan = Trim(item.jan);
            // A blank JAN code falls through to Code 128 of the 品番. Here the JAN code is only
            // trimmed; JanFaultItems checks its digits.
            if (!jan.empty()) return {item.janKind == 1 ? SymbolKind::Ean8 : SymbolKind::Ean13, jan};
            break;
        }
        case LabelLayout::Qr: return {SymbolKind::Qr, item.code};
    }
    return {SymbolKind::Code128, item.code};
}

bool DesignLabel(const sLabelItem& item, LabelLayout layout, double width, double height, const sSymbolModules& m,
                 sLabelDesign& d) {
    d = sLabelDesign{};
    d.symbol = LabelSymbolOf(item, layout);
    const Box in = Inner(width, height);
    // The meter's width is used as a divisor below, so a zero width or a failed measurement
    // refuses the label.
    if (in.w <= 0 || in.h <= 0 || !m.ok || m.width <= 0) return false;
    Lines lines;
    switch (layout) {
        case LabelLayout::Small:
            // The 品番 line wants a quarter of the inner height within 2.5–5 mm. A 20 mm label (17
            // mm inner) wants 4.25 mm, shrinkable to 2 mm.
            lines.Add(item.code, true, std::clamp(in.h * 0.25, 2.5, 5.0), 2.0);
            return PlaceCode128(in, lines, m.width, d);
        case LabelLayout::Standard: {
            // The name and spec lines scale from the 品番's height (85 % and 75 %); a blank name or
            // spec takes no line.
            double code = std::clamp(in.h * 0.12, 2.8, 5.0);
            lines.Add(item.code, true, code, 2.2);
            if (!Trim(item.name).empty()) lines.Add(item.name, false, code * 0.85, 2.0);
            if (!Trim(item.spec).empty()) lines.Add(item.spec, false, code * 0.75, 2.0);
            if (d.symbol.kind == SymbolKind::Code128) return PlaceCode128(in, lines, m.width, d);
            return PlaceEan(in, lines, m, d.symbol.kind == SymbolKind::Ean8 ? kEan8BarModules : kEan13BarModules, d);
        }
        case LabelLayout::Qr: {
            // The QR side leaves a text column of at least kQrTextMin beside it and never exceeds
            // the inner height.
            double side = std::min(in.h, in.w - kBlockGap - kQrTextMin);
            double x = std::min(kMaxQrModule, side / std::max(m.width, m.height));
            if (x < kMinModule) return false;
            // The side is recomputed from the module actually used, so the text column can end up
            // wider than kQrTextMin.
            side = x * std::max(m.width, m.height);
            d.module = x;
            d.symbolX = in.x;
            d.symbolY = in.y + (in.h - side) / 2;
            double code = std::clamp(in.h * 0.3, 2.0, 5.0);
            lines.Add(item.code, true, code, 2.0);
            if (!Trim(item.name).empty()) lines.Add(item.name, false, code * 0.85, 2.0);
            double block = std::min(lines.Wanted(), in.h);
            // The text block is centred on the symbol's middle but never starts above the inner
            // box.
            double top = std::max(in.y, d.symbolY + side / 2 - block / 2);
            lines.Place(in.x + side + kBlockGap, top, in.w - side - kBlockGap, in.h - (top - in.y), d.texts);
            // Past the module check, the QR layout always succeeds; Place keeps each line at no
            // less than its least height.
            return true;
        }
    }
    return false;
}

std::vector<size_t> JanFaultItems(const sLabelJob& job) {
    std::vector<size_t> out;
    if (job.layout != LabelLayout::Standard) return out;
    for (size_t i = 0; i < job.items.size(); ++i) {
        const sLabelItem& it = job.items[i];
        // Items printing no label are not checked, nor are those with a blank JAN code, which get
        // Code 128 instead.
        if (it.count <= 0 || Trim(it.jan).empty()) continue;
        if (CheckJan(it.jan, it.janKind).fault != JanFault::None) out.push_back(i);
    }
    return out;
}

std::string JanRefusal(const sLabelJob& job, const std::vector<size_t>& faults) {
    std::string out = "JANｺｰﾄﾞが正しくない品目があります。";
    for (size_t i : faults) {
        const sLabelItem& it = job.items[i];
        out += "\n  " + JanFaultLine(it.code, it.name, it.jan, CheckJan(it.jan, it.janKind));
    }
    return out;
}

// Takes indices into job.items, as JanFaultItems returns them, and keeps the other items in order;
// each index is found by a linear search.
void DropItems(sLabelJob& job, const std::vector<size_t>& items) {
    std::vector<sLabelItem> kept;
    for (size_t i = 0; i < job.items.size(); ++i)
        if (std::find(items.begin(), items.end(), i) == items.end()) kept.push_back(job.items[i]);
    job.items = std::move(kept);
}

std::string PlanLabels(const sLabelJob& job, const SymbolMeter& meter, sLabelPlan& plan) {
    // Cleared first, so every refusal returns an empty plan.
    plan = sLabelPlan{};
    const sLabelSheet& sheet = job.sheet;
    std::string m = CheckLabelSheet(sheet);
    if (!m.empty()) return "シート " + sheet.name + ": " + m;
    m = CheckPrinterAdjust(job.adjust);
    if (!m.empty()) return m;
    // The calibration page needs neither a start position nor items, so it is planned before those
    // are checked.
    if (job.calibrate) {
        plan.pages = 1;
        return "";
    }
    const int perPage = sheet.PerPage();
    if (job.start < 1 || job.start > perPage)
        return "開始位置は 1 から " + std::to_string(perPage) + " の間で指定してください。";
    long long total = 0;
    for (const auto& it : job.items) {
        if (it.count < 0) return "枚数は 0 以上で指定してください (品番 " + it.code + ")。";
        // Each count adds at most kMaxLabels + 1. That still exceeds the limit, yet keeps the sum
        // from overflowing on huge counts.
        total += std::min(it.count, kMaxLabels + 1);
    }
    if (total == 0) return "印刷するラベルがありません。";
    if (total > kMaxLabels)
        return "ラベルが多すぎます (一度に印刷できるのは " + std::to_string(kMaxLabels) + "枚までです)。";
    std::vector<size_t> faults = JanFaultItems(job);
    // JAN faults are refused before any symbol is measured; DropItems can remove the listed items
    // for a second plan.
    if (!faults.empty()) return JanRefusal(job, faults);

    // Every item's symbol and drawing; the items that cannot have one.
    std::vector<size_t> notAscii, notEncoded, tooSmall;
    std::string encodeError;
    // One design per item, so that sLabelPlace::item indexes it; items with count 0 keep a default
    // design.
    plan.designs.resize(job.items.size());
    for (size_t i = 0; i < job.items.size(); ++i) {
        const sLabelItem& it = job.items[i];
        if (it.count == 0) continue;
        sLabelSymbol symbol = LabelSymbolOf(it, job.layout);
        // Code 128 is refused for a 品番 outside printable ASCII before the meter is asked; only the
        // first encoding error is quoted.
        if (symbol.kind == SymbolKind::Code128 && !PrintableAscii(symbol.data)) {
            notAscii.push_back(i);
            continue;
        }
        sSymbolModules modules = meter(symbol);
        if (!modules.ok) {
            notEncoded.push_back(i);
            if (encodeError.empty()) encodeError = modules.error;
            continue;
        }
        if (!DesignLabel(it, job.layout, sheet.width, sheet.height, modules, plan.designs[i])) tooSmall.push_back(i);
    }
    auto codeLine = [&](const sLabelItem& it) {
        return "品番 " + it.code + " (" + SymbolKindName(LabelSymbolOf(it, job.layout).kind) + ")";
    };
    // Only the first non-empty group is reported, in this order, even when items fail in several
    // ways.
    if (!notAscii.empty())
        return std::string("Code 128 にできない文字 (英数字と記号のほか) を含む品番があります (レイアウト: ") +
               LabelLayoutName(job.layout) + ")。QR のレイアウトなら印刷できます。" +
               ItemList(job, notAscii, [](const sLabelItem& it) { return "品番 " + it.code; });
    if (!notEncoded.empty())
        return "バーコードにできない品目があります (" + encodeError + ")。" + ItemList(job, notEncoded, codeLine);
    if (!tooSmall.empty())
        return "ラベルが小さすぎて、バーコードを読み取れる大きさで印刷できません (シート: " + sheet.name + " " +
               MmText(sheet.width) + "×" + MmText(sheet.height) + " mm、レイアウト: " + LabelLayoutName(job.layout) +
               ")。" + ItemList(job, tooSmall, codeLine);

    // Slots fill from the start position, page after page. With 24 per page, start 20 and 10
    // labels, slots 19–23 fall on page 0 and slots 0–4 on page 1.
    int slot = job.start - 1;
    for (size_t i = 0; i < job.items.size(); ++i)
        for (long long n = 0; n < job.items[i].count; ++n, ++slot)
            plan.places.push_back({slot / perPage, slot % perPage, i});
    plan.pages = LabelPages(job.start, total, perPage);
    return "";
}

int LabelPages(int start, long long labels, int perPage) {
    if (labels <= 0 || perPage <= 0) return 0;
    // For that example, (19 + 9) / 24 + 1 = 2 sheets; 0 labels or a sheet without slots give 0.
    return static_cast<int>((start - 1 + labels - 1) / perPage + 1);
}

std::string LabelCountText(const sLabelJob& job) {
    long long total = 0;
    // Negative counts add 0 here, so a summary can be shown even for a job PlanLabels would
    // refuse.
    for (const auto& it : job.items) total += std::max(0LL, it.count);
    // The start is clamped into the sheet's slots; max(1, …) keeps the range valid for a sheet
    // with none.
    int start = std::clamp(job.start, 1, std::max(1, job.sheet.PerPage()));
    return "ラベル " + std::to_string(total) + "枚 (シート " +
           std::to_string(LabelPages(start, total, job.sheet.PerPage())) + "枚)";
}

const char* const kJanPrintRestQuestion = "これらの品目を除いて印刷しますか？";

std::string LabelSummaryLine(const sLabelCount& count) {
    return "# ラベル: " + std::to_string(count.labels) + "枚 (シート: " + std::to_string(count.pages) + ")";
}

sLabelDeskSettings ReadLabelDeskSettings(const IniFile& ini) {
    sLabelDeskSettings s;
    s.sheet = ini.ReadString(kSection, "LASTSHEET", s.sheet);
    LabelLayoutOfKey(ini.ReadString(kSection, "LAYOUT", LabelLayoutKey(s.layout)), s.layout);
    auto number = [&](const char* key, double& v) {
        if (auto read = ParseFloat(ini.ReadString(kSection, key, ""))) v = *read;
    };
    number("OFFSETX", s.adjust.offsetX);
    number("OFFSETY", s.adjust.offsetY);
    number("SCALEX", s.adjust.scaleX);
    number("SCALEY", s.adjust.scaleY);
    // A correction out of range (a file edited by hand) is not applied.
    if (!CheckPrinterAdjust(s.adjust).empty()) s.adjust = sPrinterAdjust{};
    return s;
}

void WriteLabelDeskSettings(IniFile& ini, const sLabelDeskSettings& s) {
    ini.WriteStrings(kSection, {{"LASTSHEET", s.sheet},
                                {"LAYOUT", LabelLayoutKey(s.layout)},
                                {"OFFSETX", MmText(s.adjust.offsetX)},
                                {"OFFSETY", MmText(s.adjust.offsetY)},
                                {"SCALEX", MmText(s.adjust.scaleX)},
                                {"SCALEY", MmText(s.adjust.scaleY)}});
}

std::vector<std::string> CalibrationNotes(const sLabelJob& job) {
    // Four lines: the sheet with its columns×rows and label size, the correction in use, and how
    // to correct it. A ruler measuring 98 mm at 100 % gives 100 × 100 ÷ 98 ≈ 102.04 %.
    const sLabelSheet& s = job.sheet;
    const sPrinterAdjust& a = job.adjust;
    return {
        "較正ページ  シート: " + s.name + " (" + std::to_string(s.columns) + "×" + std::to_string(s.rows) + "、" +
            MmText(s.width) + "×" + MmText(s.height) + " mm)",
        "補正: ずれ 右 " + MmText(a.offsetX) + " mm・下 " + MmText(a.offsetY) + " mm、倍率 横 " + MmText(a.scaleX) +
            " %・縦 " + MmText(a.scaleY) + " %",
        "ものさしは 100 mm です。測った長さが違えば、倍率を 今の倍率 × 100 ÷ 測った長さ に直します。",
        "枠が実際のラベルからずれていれば、ずれた長さ (右・下へ +) を今のずれから引きます。",
    };
}
