/*
 * Draws the cost bars of 原価内訳表 and the legend swatches, each kind of cost a fill colour with its
 * own pattern. Every line's amounts widen one shared CostBarScale before any bar is drawn, so all
 * bars of a report share one zero position and one unit. CostBarParts stacks a line's positive
 * amounts rightwards from zero and its negative ones leftwards, and DrawCostBar fills each part
 * through FillCostKind, marking zero when a part lies left of it.
 */
#include "app/render/costchart.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Okabe-Ito: blue, orange, bluish green, reddish purple; 差額 in grey.
const QColor kColors[kCostBarKinds] = {QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73),
                                       QColor(0xCC, 0x79, 0xA7), QColor(0xBB, 0xBB, 0xBB)};

enum class Pattern { Plain, Rising, Falling, Cross, Dots };
const Pattern kPatterns[kCostBarKinds] = {Pattern::Plain, Pattern::Rising, Pattern::Falling, Pattern::Cross,
                                          Pattern::Dots};

// Lines at 45 degrees across r, step apart; rising: from the lower left.
void Hatch(QPainter& p, const QRectF& r, double step, bool rising) {
    // d runs along the top edge extended by the height, so lines starting left of r still cover
    // its lower left; r 10 by 4, step 2 gives d = 1, 3 … 13, seven lines, and FillCostKind's clip
    // trims what leaves r.
    for (double d = step / 2; d < r.width() + r.height(); d += step) {
        if (rising)
            p.drawLine(QPointF(r.left() + d - r.height(), r.bottom()), QPointF(r.left() + d, r.top()));
        else
            p.drawLine(QPointF(r.left() + d - r.height(), r.top()), QPointF(r.left() + d, r.bottom()));
    }
}

}  // namespace

// A kind out of range is filled white.
QColor CostKindColor(int kind) { return kind >= 0 && kind < kCostBarKinds ? kColors[kind] : QColor(Qt::white); }

void FillCostKind(QPainter& p, const QRectF& r, int kind, double step) {
    // Empty parts (a zero amount, an empty scale) draw nothing, not even an outline.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.save();
    p.fillRect(r, CostKindColor(kind));
    p.setClipRect(r, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths follow step, never under 0.5 device units.
    QPen pen(QColor(0, 0, 0, 150), std::max(step / 7, 0.5));
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A kind out of range falls back to the plain pattern.
    switch (kPatterns[kind >= 0 && kind < kCostBarKinds ? kind : 0]) {
        case Pattern::Plain: break;
        case Pattern::Rising: Hatch(p, r, step, true); break;
        case Pattern::Falling: Hatch(p, r, step, false); break;
        case Pattern::Cross:
            Hatch(p, r, step * 1.4, true);
            Hatch(p, r, step * 1.4, false);
            break;
        case Pattern::Dots: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 170));
            double radius = std::max(step / 6, 0.6);
            for (double y = r.top() + step / 2; y < r.bottom(); y += step)
                for (double x = r.left() + step / 2; x < r.right(); x += step)
                    p.drawEllipse(QPointF(x, y), radius, radius);
            break;
        }
    }
    // The outline is drawn unclipped so its whole pen shows around r.
    p.setClipping(false);
    QPen outline(Qt::black, std::max(step / 10, 0.5));
    outline.setJoinStyle(Qt::MiterJoin);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.restore();
}

void CostBarScale::Widen(const CostAmounts& amounts) {
    double plus = 0, minus = 0;
    // Zero and negative amounts go to minus, non-finite ones count 0; high and low only move
    // outwards. {5, 3, 0, 0, -2} gives plus 8, minus -2.
    for (double v : amounts) (v > 0 ? plus : minus) += std::isfinite(v) ? v : 0;
    high = std::max(high, plus);
    low = std::min(low, minus);
}

std::array<QRectF, kCostBarKinds> CostBarParts(const QRectF& box, const CostAmounts& amounts,
                                               const CostBarScale& scale) {
    std::array<QRectF, kCostBarKinds> parts{};
    if (scale.Empty()) return parts;
    // With box left 0, width 100, high 8, low -2: unit 10 and zero at 20; amounts 5 and 3 take
    // 20–70 and 70–100, -2 takes 0–20.
    const double unit = box.width() / (scale.high - scale.low);
    double right = box.left() - scale.low * unit, left = right;
    for (size_t k = 0; k < parts.size(); ++k) {
        double v = amounts[k];
        if (!std::isfinite(v) || v == 0) continue;
        double w = std::fabs(v) * unit;
        if (v > 0) {
            parts[k] = QRectF(right, box.top(), w, box.height());
            right += w;
        } else {
            left -= w;
            parts[k] = QRectF(left, box.top(), w, box.height());
        }
    }
    return parts;
}

void DrawCostBar(QPainter& p, const QRectF& box, const CostAmounts& amounts, const CostBarScale& scale, double step) {
    std::array<QRectF, kCostBarKinds> parts = CostBarParts(box, amounts, scale);
    bool negative = false;
    for (int k = 0; k < kCostBarKinds; ++k) {
        FillCostKind(p, parts[static_cast<size_t>(k)], k, step);
        negative = negative || amounts[static_cast<size_t>(k)] < 0;
    }
    // Without a part left of zero there is no line to mark.
    if (!negative || scale.Empty()) return;
    // A part left of the zero line (差額 below the four costs) takes off from
    // the bar: the line shows where it starts.
    double zero = box.left() - scale.low * box.width() / (scale.high - scale.low);
    p.save();
    p.setPen(QPen(Qt::black, std::max(step / 5, 1.0)));
    p.drawLine(QPointF(zero, box.top() - step / 3), QPointF(zero, box.bottom() + step / 3));
    p.restore();
}
