/*
 * Shows what a new item price would do to the items above it, without saving anything. Prepare
 * loads a new clsCostImpact for the code, fills the current costs and the four editable cost
 * fields, then runs 計算. actCalcExecute sums the fields with CostTotal into a new price, asks
 * impact_->Rows for the affected items and lists them. Editing a field only updates the new price
 * label; the list is rebuilt on Enter or 計算.
 */
#include "app/structure/ufimpact.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/master/masterwidgets.h"
#include "app/platform/platform.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/exactsum.h"
#include "common/ucommon.h"
#include "core/master/itemmaster.h"
#include "core/structure/costbreakdown.h"
#include "core/structure/costimpact.h"

namespace {

// Builds a sunken, right-aligned panel label at least 110 pixels wide, used for money values.
QLabel* RightLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(110);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// The sum the item dialog saves as the price; nothing while a field does
// not hold a number yet.
std::optional<double> NewPrice(QLineEdit* const (&fields)[4]) {
    // The field texts are passed on exactly as typed, and CostTotal alone decides whether they
    // form a number.
    std::array<std::string, 4> texts;
    for (size_t k = 0; k < 4; ++k) texts[k] = ToStd(fields[k]->text());
    return CostTotal(texts);
}

}  // namespace

TfrmImpact::TfrmImpact(QWidget* parent) : QDialog(parent) { BuildForm(); }

TfrmImpact::~TfrmImpact() = default;

void TfrmImpact::BuildForm() {
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [単価変更の影響]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);
    auto* root = new QVBoxLayout(this);
    lblItem = new QLabel(this);
    QFont bold = lblItem->font();
    bold.setBold(true);
    lblItem->setFont(bold);
    root->addWidget(lblItem);

    auto* costs = new QHBoxLayout;
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("現在"), this), 0, 1, Qt::AlignRight);
    g->addWidget(new QLabel(QStringLiteral("変更後"), this), 0, 2, Qt::AlignRight);
    // There are five caption rows, but only the first four get an edit field. Row 5 (k = 4) is
    // 基準単価, and lblNewPrice fills its third column.
    for (int k = 0; k < 5; ++k) {
        lblCaption[k] = new QLabel(this);
        lblOld[k] = RightLabel(this);
        g->addWidget(lblCaption[k], k + 1, 0);
        g->addWidget(lblOld[k], k + 1, 1);
        if (k < 4) {
            numNew[k] = NewEdit(this, 14, ImeMode::Number, 120);
            numNew[k]->setAlignment(Qt::AlignRight);
            InstallNumKeyFilter(numNew[k]);
            // The label changes only when all four fields give a sum; otherwise it keeps the last
            // price shown.
            connect(numNew[k], &QLineEdit::textChanged, this, [this] {
                auto p = NewPrice(numNew);
                if (p) lblNewPrice->setText(ToQ(FormatMoney(*p)));
            });
            connect(numNew[k], &QLineEdit::returnPressed, this, [this] { RunCommand([this] { actCalcExecute(); }); });
            g->addWidget(numNew[k], k + 1, 2);
        }
    }
    lblCaption[4]->setText(QStringLiteral("基準単価"));
    lblCaption[4]->setFont(bold);
    lblNewPrice = RightLabel(this);
    lblNewPrice->setFont(bold);
    g->addWidget(lblNewPrice, 5, 2);
    costs->addLayout(g);
    btnCalc = new QPushButton(QStringLiteral("計算(&C)"), this);
    btnCalc->setAutoDefault(false);
    connect(btnCalc, &QPushButton::clicked, this, [this] { RunCommand([this] { actCalcExecute(); }); });
    auto* side = new QVBoxLayout;
    side->addStretch(1);
    side->addWidget(btnCalc);
    costs->addSpacing(12);
    costs->addLayout(side);
    costs->addStretch(1);
    root->addLayout(costs);

    lvMain = new TListView(this);
    lvMain->setObjectName(QStringLiteral("lvMain"));
    lvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMain->Model()->SetColumns({QStringLiteral("品番"), QStringLiteral("通称名"), QStringLiteral("費用計(現在)"),
                                 QStringLiteral("費用計(変更後)"), QStringLiteral("増減")});
    for (int c = 2; c < 5; ++c) lvMain->Model()->SetColumnAlignment(c, Qt::AlignRight);
    lvMain->SetColumnWidths({120, 180, 110, 110, 100});
    root->addWidget(lvMain, 1);

    auto* bottom = new QHBoxLayout;
    lblCount = new QLabel(this);
    bottom->addWidget(lblCount);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(QStringLiteral("ここでは保存しません。単価は品目の画面で保存します。"), this));
    bottom->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setAutoDefault(false);
    // 閉じる rejects the dialog, consistent with nothing being saved here.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    resize(700, 480);
}

void TfrmImpact::Prepare(const QString& code, const std::optional<std::array<QString, 4>>& costs) {
    WaitCursor wait;
    // A fresh clsCostImpact replaces any earlier one, so each Prepare reads the data again.
    impact_ = std::make_unique<clsCostImpact>(&MainDao());
    impact_->Load(ToStd(code));
    const auto& item = impact_->Item();
    lblItem->setText(QStringLiteral("品番: ") + code + (item ? QStringLiteral("　") + ToQ(item->Name) : QString()));
    std::array<std::string, kCostKinds> captions = CostKindCaptions();
    std::array<double, 4> stored{};
    // Without an item record, all four stored costs stay 0.
    if (item) stored = {item->Syuzaihi, item->Kakouhi, item->Gaichuuhi, item->Etchi};
    for (size_t k = 0; k < 4; ++k) {
        lblCaption[k]->setText(ToQ(captions[k]));
        lblOld[k]->setText(ToQ(FormatMoney(stored[k])));
        // Given texts are used as they are, otherwise the stored values are converted with
        // FloatToStr. Each setText fires textChanged, which updates lblNewPrice as the fields
        // fill.
        numNew[k]->setText(costs ? (*costs)[k] : ToQ(FloatToStr(stored[k])));
    }
    lblOld[4]->setText(ToQ(FormatMoney(impact_->OldPrice())));
    std::string loops = impact_->LoopMessage();
    // A non-empty loop message is shown before the first calculation.
    if (!loops.empty()) Platform().Info(ToQ(loops));
    actCalcExecute();
}

void TfrmImpact::actCalcExecute() {
    // Before Prepare has run there is no impact object, and 計算 does nothing.
    if (!impact_) return;
    lvMain->Model()->Clear();
    lblCount->clear();
    std::optional<double> price = NewPrice(numNew);
    // If any field does not form a number, the list and count stay cleared and the price label is
    // left as it was.
    if (!price) return;
    lblNewPrice->setText(ToQ(FormatMoney(*price)));
    std::vector<sImpactRow> rows = impact_->Rows(*price);
    // When Rows reports quantities out of range, a message is shown and the list stays empty.
    if (!impact_->OutOfRange.empty()) {
        Platform().Info(ToQ(ExactRangeMessage(impact_->OutOfRange, "員数")));
        return;
    }
    std::vector<ListRow> shown;
    shown.reserve(rows.size());
    for (const sImpactRow& r : rows) {
        ListRow row;
        row.texts = {ToQ(r.Code), ToQ(r.Name), ToQ(FormatMoney(r.Before)), ToQ(FormatMoney(r.After)),
                     ToQ(FormatMoney(r.Diff))};
        shown.push_back(std::move(row));
    }
    lvMain->Model()->SetRows(std::move(shown));
    lblCount->setText(QStringLiteral("影響: ") + QString::number(rows.size()) + QStringLiteral("件"));
}
