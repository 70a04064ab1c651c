// The stacked bars of 原価内訳 (the cost of an item by kind), drawn with
// QPainter on any device: the structure window's pane and the printout
// 原価内訳表 (the band renderer, which velmo-cli's PDF module draws too).
//
// Each kind has a colour of the Okabe-Ito palette, which people with the
// common colour-vision deficiencies tell apart, and a pattern of its own
// (plain, hatched one way or the other, cross-hatched, dotted), which tells
// the kinds apart in grey print too; every part is outlined.
#pragma once
#include <QColor>
#include <QRectF>
#include <array>

class QPainter;

constexpr int kCostBarKinds = 5;  // 主材費, 加工費, 外注費, the fourth cost, 差額
using CostAmounts = std::array<double, kCostBarKinds>;

QColor CostKindColor(int kind);
// Fills r with the colour and pattern of kind and outlines it. step: the
// distance of the pattern's lines in device units (about 1.2 mm on paper).
void FillCostKind(QPainter& p, const QRectF& r, int kind, double step);

// The scale several bars share: the least sum of negative amounts (low, at
// most 0) and the largest sum of positive ones (high, at least 0) among them.
struct CostBarScale {
    double low = 0;
    double high = 0;
    void Widen(const CostAmounts& amounts);
    bool Empty() const { return high - low <= 0; }
};

// The parts of one stacked bar in box: the positive amounts in kind order to
// the right of the zero line, the negative ones (差額 below the four costs)
// to its left; box's edges stand for scale.low and scale.high. An empty
// rectangle for an amount of 0.
std::array<QRectF, kCostBarKinds> CostBarParts(const QRectF& box, const CostAmounts& amounts,
                                               const CostBarScale& scale);
// Draws those parts (and the zero line when a part lies left of it).
void DrawCostBar(QPainter& p, const QRectF& box, const CostAmounts& amounts, const CostBarScale& scale, double step);
