// The pane 原価内訳 of the structure window: the five kinds of the selected
// item's 費用計 (主材費, 加工費, 外注費, the fourth cost under the user's
// caption, 差額) with their shares, and a stacked bar per direct child, the
// dearest first; a click on a bar asks the window to select that child in
// its list. The numbers come from core (core/structure/costbreakdown.h), the
// bars from the report renderer's drawing (app/render/costchart.h).
#pragma once
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "app/render/costchart.h"
#include "core/structure/costbreakdown.h"

class QGridLayout;
class QLabel;
class QScrollArea;

// The bars, one row each: the code, the bar to the scale of all rows, and
// the row's 費用計.
class TCostChart : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString code;   // the child (for the own item: the item's code)
        QString label;  // shown left of the bar
        CostAmounts amounts{};
        QString total;     // 費用計 as shown
        QString tip;       // the five amounts, shown when the mouse rests on the bar
        bool own = false;  // the item's own unit price, not a child
    };
    explicit TCostChart(QWidget* parent = nullptr);
    void SetBars(std::vector<Bar> bars);
    const std::vector<Bar>& Bars() const { return bars_; }
    // The parts of bar i as drawn (widget coordinates; empty for 0).
    std::array<QRectF, kCostBarKinds> PartRects(int i) const;
    // The row of bar i.
    QRect RowRect(int i) const;
    // The bar shown as chosen (-1 none).
    void SetCurrent(int i);
    int Current() const { return current_; }
    QSize sizeHint() const override;

signals:
    void barClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int RowAt(int y) const;
    QRectF BarBox(int i) const;
    std::vector<Bar> bars_;
    CostBarScale scale_;
    int current_ = -1;
    int labelWidth_ = 0, totalWidth_ = 0;
};

class TCostPane : public QWidget {
    Q_OBJECT
public:
    explicit TCostPane(QWidget* parent = nullptr);
    // Shows the breakdown of an item; name: its name ("" none).
    void Show(const sCostBreakdown& b, const QString& name);
    void Clear();

    QLabel* lblHead = nullptr;
    // Per kind (0-4) and the total (5): caption, amount, share.
    QLabel* lblCaption[kCostKinds + 1] = {};
    QLabel* lblAmount[kCostKinds + 1] = {};
    QLabel* lblShare[kCostKinds + 1] = {};
    QLabel* lblNote = nullptr;
    TCostChart* chart = nullptr;
    QScrollArea* scroll = nullptr;
};
