/*
 * Builds the 原価内訳 pane: a grid of swatch, caption, amount and share per cost kind plus a total
 * row, a note, and a scrolling chart of stacked bars. Show turns an sCostBreakdown into texts
 * through CostTexts, fills the grid and passes one bar per child, plus an optional own-item bar,
 * to TCostChart::SetBars. SetBars rebuilds the shared scale, the column widths and the minimum
 * height. Painting, RowAt hit tests and tooltips all share the row geometry set by kMargin and
 * kRowHeight. A left click on a child row makes it current and emits barClicked; clicks on the
 * own-item row are ignored.
 */
#include "app/structure/costpane.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/widgets/winutil.h"

namespace {

// Pixel geometry: with a row of 22 and a bar of 14, each bar has 4 px free above and below.
constexpr int kMargin = 4, kRowHeight = 22, kBarHeight = 14, kGap = 8;
// The same pattern step is used for the legend swatches and the bars, so their hatching matches.
constexpr double kPatternStep = 6;

// The fill rectangle is inset by half a pixel and sized 23x12, so its outline stays inside the
// 24x13 pixmap.
QPixmap Swatch(int kind) {
    QPixmap p(24, 13);
    p.fill(Qt::transparent);
    QPainter g(&p);
    FillCostKind(g, QRectF(0.5, 0.5, 23, 12), kind, kPatternStep);
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// The bars

TCostChart::TCostChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartCost"));
    setMouseTracking(false);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void TCostChart::SetBars(std::vector<Bar> bars) {
    bars_ = std::move(bars);
    // The scale starts empty and is widened with every bar's amounts, so all rows are drawn to one
    // common scale.
    scale_ = {};
    // The labels and the totals as wide as they need (a label at most 160).
    QFont italic = font();
    italic.setItalic(true);
    labelWidth_ = totalWidth_ = 0;
    for (const Bar& b : bars_) {
        scale_.Widen(b.amounts);
        labelWidth_ = std::max(labelWidth_, QFontMetrics(b.own ? italic : font()).horizontalAdvance(b.label));
        totalWidth_ = std::max(totalWidth_, fontMetrics().horizontalAdvance(b.total));
    }
    // A cap on the label column: labels of 100 and 220 px give a column of 160, and the longer
    // label is elided when painted.
    labelWidth_ = std::min(labelWidth_, 160);
    // The old current index would point into the replaced bars, so no row stays chosen.
    current_ = -1;
    // For example, 5 bars need at least 2*4 + 5*22 = 118 px; the scroll area then scrolls instead
    // of squeezing rows.
    setMinimumHeight(2 * kMargin + static_cast<int>(bars_.size()) * kRowHeight);
    updateGeometry();
    update();
}

QSize TCostChart::sizeHint() const {
    // The label and total columns with their margins and gaps, plus 200 px for the bars
    // themselves.
    return {labelWidth_ + totalWidth_ + 2 * kMargin + 2 * kGap + 200,
            2 * kMargin + static_cast<int>(bars_.size()) * kRowHeight};
}

QRect TCostChart::RowRect(int i) const { return {0, kMargin + i * kRowHeight, width(), kRowHeight}; }

QRectF TCostChart::BarBox(int i) const {
    // The bar fills the space between the label column and the total column. It keeps a width of
    // 10 even when the widget is too narrow. For row 2 its top is 4 + 44 + 4 = 52.
    double left = kMargin + labelWidth_ + kGap, right = width() - kMargin - totalWidth_ - kGap;
    double top = kMargin + i * kRowHeight + (kRowHeight - kBarHeight) / 2.0;
    return {left, top, std::max(10.0, right - left), static_cast<double>(kBarHeight)};
}

std::array<QRectF, kCostBarKinds> TCostChart::PartRects(int i) const {
    // An index out of range gives every part an empty rectangle.
    if (i < 0 || i >= static_cast<int>(bars_.size())) return {};
    return CostBarParts(BarBox(i), bars_[static_cast<size_t>(i)].amounts, scale_);
}

void TCostChart::SetCurrent(int i) {
    current_ = i;
    update();
}

int TCostChart::RowAt(int y) const {
    // Integer rows: y = 30 gives (30 - 4) / 22 = 1. y above the top margin, or below the last row,
    // gives -1.
    if (y < kMargin) return -1;
    int i = (y - kMargin) / kRowHeight;
    return i < static_cast<int>(bars_.size()) ? i : -1;
}

void TCostChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFontMetrics fm(font());
    for (int i = 0; i < static_cast<int>(bars_.size()); ++i) {
        const Bar& b = bars_[static_cast<size_t>(i)];
        QRect row = RowRect(i);
        // The chosen row is filled with a light tint of the highlight color, drawn before its text
        // and bar.
        if (i == current_) p.fillRect(row, palette().color(QPalette::Highlight).lighter(170));
        QFont f = font();
        f.setItalic(b.own);
        p.setFont(f);
        p.setPen(palette().color(QPalette::Text));
        QRect label(kMargin, row.top(), labelWidth_, row.height());
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(b.label, Qt::ElideRight, labelWidth_));
        QRect total(width() - kMargin - totalWidth_, row.top(), totalWidth_, row.height());
        p.drawText(total, Qt::AlignRight | Qt::AlignVCenter, b.total);
        DrawCostBar(p, BarBox(i), b.amounts, scale_, kPatternStep);
    }
    // An empty chart shows a placeholder message instead of rows.
    if (bars_.empty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("下位の構成はありません"));
    }
}

void TCostChart::mousePressEvent(QMouseEvent* event) {
    int i = RowAt(static_cast<int>(event->position().y()));
    // RowAt is checked before the vector is indexed. The own-item row and any button other than
    // the left one leave the choice unchanged.
    if (i < 0 || bars_[static_cast<size_t>(i)].own || event->button() != Qt::LeftButton) return;
    SetCurrent(i);
    emit barClicked(i);
}

bool TCostChart::event(QEvent* event) {
    // Passing the row rectangle makes the tip close when the mouse leaves that row. Returning true
    // keeps the base class from handling the event again.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int i = RowAt(help->pos().y());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), bars_[static_cast<size_t>(i)].tip, this, RowRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// The pane

TCostPane::TCostPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paneCost"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    lblHead = new QLabel(this);
    QFont bold = lblHead->font();
    bold.setBold(true);
    lblHead->setFont(bold);
    root->addWidget(lblHead);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // The loop runs kCostKinds + 1 times. The last pass is the total row, which has no swatch and
    // is bold.
    for (int k = 0; k <= kCostKinds; ++k) {
        if (k < kCostKinds) {
            auto* swatch = new QLabel(this);
            swatch->setPixmap(Swatch(k));
            grid->addWidget(swatch, k, 0);
        }
        lblCaption[k] = new QLabel(this);
        lblAmount[k] = new QLabel(this);
        lblShare[k] = new QLabel(this);
        lblAmount[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblShare[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (k == kCostKinds)
            for (QLabel* l : {lblCaption[k], lblAmount[k], lblShare[k]}) l->setFont(bold);
        grid->addWidget(lblCaption[k], k, 1);
        grid->addWidget(lblAmount[k], k, 2);
        grid->addWidget(lblShare[k], k, 3);
    }
    // Only the total caption is fixed here; the kind captions are filled in by Show.
    lblCaption[kCostKinds]->setText(QStringLiteral("費用計"));
    grid->setColumnMinimumWidth(2, 80);
    grid->setColumnMinimumWidth(3, 56);
    left->addLayout(grid);
    // A fixed width lets the note wrap onto several lines instead of widening the left column.
    lblNote = new QLabel(ToQ(kCostDiffNote), this);
    lblNote->setWordWrap(true);
    lblNote->setFixedWidth(250);
    left->addWidget(lblNote);
    left->addStretch(1);
    row->addLayout(left);

    chart = new TCostChart(this);
    scroll = new QScrollArea(this);
    scroll->setWidget(chart);
    // The chart follows the viewport's width. Its minimum height, set in SetBars, is what brings
    // in a vertical scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(300);
    row->addWidget(scroll, 1);
    root->addLayout(row, 1);
}

// Captions stay in place. The chart gets no bars, so it shows its placeholder.
void TCostPane::Clear() {
    lblHead->clear();
    for (int k = 0; k <= kCostKinds; ++k) {
        lblAmount[k]->clear();
        lblShare[k]->clear();
    }
    chart->SetBars({});
}

void TCostPane::Show(const sCostBreakdown& b, const QString& name) {
    std::array<std::string, kCostKinds> captions = CostKindCaptions();
    sCostTexts total = CostTexts(b.Total);
    lblHead->setText(QStringLiteral("原価内訳: ") + ToQ(b.Code) +
                     (name.isEmpty() ? QString() : QStringLiteral("　") + name) +
                     (b.AllLevels ? QStringLiteral("　(全階層)") : QStringLiteral("　(1階層)")));
    for (size_t k = 0; k < kCostKinds; ++k) {
        lblCaption[k]->setText(ToQ(captions[k]));
        lblAmount[k]->setText(ToQ(total.Amounts[k]));
        lblShare[k]->setText(ToQ(total.Shares[k]));
    }
    lblAmount[kCostKinds]->setText(ToQ(total.Total));
    // The total row reads 100% unless the total is zero, in which case it shows "-".
    lblShare[kCostKinds]->setText(b.Total.Total != 0 ? QStringLiteral("100%") : QStringLiteral("-"));

    // Shown becomes the drawn amounts, while the tooltip lists the formatted Amounts of each kind
    // and the total.
    auto bar = [&](const QString& code, const QString& label, const sCostSplit& split, bool own) {
        sCostTexts t = CostTexts(split);
        TCostChart::Bar r;
        r.code = code;
        r.label = label;
        r.own = own;
        std::copy(t.Shown.begin(), t.Shown.end(), r.amounts.begin());
        r.total = ToQ(t.Total);
        r.tip = label;
        for (size_t k = 0; k < kCostKinds; ++k)
            r.tip += QStringLiteral("\n") + ToQ(captions[k]) + QStringLiteral(": ") + ToQ(t.Amounts[k]);
        r.tip += QStringLiteral("\n費用計: ") + r.total;
        return r;
    };
    std::vector<TCostChart::Bar> bars;
    for (const sChildCost& c : b.Children) {
        QString code = ToQ(c.Code);
        // A child with code A100 and quantity 3 is labelled "A100 ×3", while its code stays bare
        // for the click handler.
        bars.push_back(bar(code, code + QStringLiteral(" ×") + QString::number(c.Quantity), c.Cost, false));
    }
    // The own-item bar is added last and only when HasOwn holds; its code is the item's own.
    if (b.HasOwn()) bars.push_back(bar(ToQ(b.Code), QStringLiteral("(自品目)"), b.Own, true));
    chart->SetBars(std::move(bars));
}
