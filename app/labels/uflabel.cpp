/*
 * The label printing dialog. The constructor builds the item table, the sheet and layout choices,
 * the start position, the count choice and the printer correction, then restores this desk's last
 * sheet, layout and correction from the application settings; the destructor writes them back.
 * Prepare loads the items, ApplyCounts writes each row's count from the chosen mode, and the user
 * may still edit any count in the table. CurrentJob reads every control into a job, and preview,
 * PDF and print each pass that job through PlannedJob before drawing. filling_ stops the table and
 * combo signals from recounting while the code fills them itself.
 */
#include "app/labels/uflabel.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/labels/uflabelsheet.h"
#include "app/platform/platform.h"
#include "app/render/labelpreview.h"
#include "app/render/labelrender.h"
#include "app/render/reportpdf.h"
#include "app/widgets/winutil.h"
#include "common/settings.h"
#include "common/verror.h"
#include "core/labels/labelsheet.h"

namespace {

// colCountOf is the number of columns and sizes the table. Prepare indexes its four texts by
// column, so colCode through colJan must stay 0 to 3 in that order.
enum Column { colCode, colName, colSpec, colJan, colCount, colCountOf };

// Two decimals; it is used both for the millimetre offsets and for the percent scales.
QDoubleSpinBox* MmBox(QWidget* parent, double low, double high, double step, const QString& suffix) {
    auto* b = new QDoubleSpinBox(parent);
    b->setRange(low, high);
    b->setDecimals(2);
    b->setSingleStep(step);
    b->setSuffix(suffix);
    return b;
}

}  // namespace

TfrmLabel::TfrmLabel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLabel"));
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [ラベル印刷]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    actPreview = CommandAction(this, QStringLiteral("ﾌﾟﾚﾋﾞｭｰ(&V)"), [this] { actPreviewExecute(); });
    actPdf = CommandAction(this, QStringLiteral("PDF出力..."), [this] { actPdfExecute(); });
    actPrint = CommandAction(this, QStringLiteral("印刷(&P)..."), [this] { actPrintExecute(); });
    actCalibrate = CommandAction(this, QStringLiteral("較正ページ(&K)..."), [this] { actCalibrateExecute(); });
    actSheets = CommandAction(this, QStringLiteral("ユーザーシート(&U)..."), [this] { actSheetsExecute(); });
    actClose = new QAction(QStringLiteral("閉じる(&X)"), this);
    connect(actClose, &QAction::triggered, this, &QDialog::close);
    auto button = [this](QAction* a) { return ActionButton(this, a); };

    lvItems = new QTableWidget(0, colCountOf, this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setHorizontalHeaderLabels({QStringLiteral("品番"), QStringLiteral("通称名"), QStringLiteral("規格"),
                                        QStringLiteral("JANｺｰﾄﾞ"), QStringLiteral("枚数")});
    lvItems->verticalHeader()->setDefaultSectionSize(20);
    lvItems->horizontalHeader()->setStretchLastSection(false);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any key starts an edit, but Prepare leaves ItemIsEditable off every cell except the count,
    // so only 枚数 can be typed into.
    lvItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    for (int c : {colCode, colName, colSpec, colJan}) lvItems->setColumnWidth(c, c == colName ? 200 : 130);
    lvItems->setColumnWidth(colCount, 60);
    // Prepare and ApplyCounts set cells and fire this signal for each one; filling_ skips the
    // recount then, and both call UpdateCount once when they finish.
    connect(lvItems, &QTableWidget::itemChanged, this, [this] {
        if (!filling_) UpdateCount();
    });

    cboSheet = new QComboBox(this);
    cboSheet->setObjectName(QStringLiteral("cboSheet"));
    cboLayout = new QComboBox(this);
    cboLayout->setObjectName(QStringLiteral("cboLayout"));
    // Combo index equals the LabelLayout value, which CurrentJob and the settings restore rely on
    // when they cast between the two.
    for (int l = 0; l < kLabelLayoutCount; ++l) cboLayout->addItem(ToQ(LabelLayoutName(static_cast<LabelLayout>(l))));
    spnStart = new QSpinBox(this);
    spnStart->setObjectName(QStringLiteral("spnStart"));
    rbPackages = new QRadioButton(QStringLiteral("発注数ごとに1枚"), this);
    rbPackages->setObjectName(QStringLiteral("rbPackages"));
    rbCopies = new QRadioButton(QStringLiteral("1品目に"), this);
    rbCopies->setObjectName(QStringLiteral("rbCopies"));
    auto* countGroup = new QButtonGroup(this);
    countGroup->addButton(rbPackages);
    countGroup->addButton(rbCopies);
    spnCopies = new QSpinBox(this);
    spnCopies->setObjectName(QStringLiteral("spnCopies"));
    spnCopies->setRange(1, 999);
    // Offsets run from -20 to 20 mm in steps of 0.1; scales run from 90 to 110 % in steps of 0.05.
    spnOffsetX = MmBox(this, -20, 20, 0.1, QStringLiteral(" mm"));
    spnOffsetX->setObjectName(QStringLiteral("spnOffsetX"));
    spnOffsetY = MmBox(this, -20, 20, 0.1, QStringLiteral(" mm"));
    spnOffsetY->setObjectName(QStringLiteral("spnOffsetY"));
    spnScaleX = MmBox(this, 90, 110, 0.05, QStringLiteral(" %"));
    spnScaleX->setObjectName(QStringLiteral("spnScaleX"));
    spnScaleY = MmBox(this, 90, 110, 0.05, QStringLiteral(" %"));
    spnScaleY->setObjectName(QStringLiteral("spnScaleY"));
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    auto* form = new QGridLayout;
    int row = 0;
    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(cboSheet, 1);
    sheetRow->addWidget(button(actSheets));
    form->addWidget(new QLabel(QStringLiteral("シート"), this), row, 0);
    form->addLayout(sheetRow, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("レイアウト"), this), row, 0);
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(cboLayout);
    layoutRow->addWidget(new QLabel(QStringLiteral("小: 品番とCode 128　標準: 品番・通称名・規格とJAN (EAN-13)　"
                                                   "QR: 品番のQRコード"),
                                    this),
                         1);
    form->addLayout(layoutRow, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("開始位置"), this), row, 0);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(spnStart);
    startRow->addWidget(new QLabel(QStringLiteral("枚目から (1 = 左上、左から右へ、上の行から)"), this), 1);
    form->addLayout(startRow, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("枚数"), this), row, 0);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(rbPackages);
    countRow->addWidget(rbCopies);
    countRow->addWidget(spnCopies);
    countRow->addWidget(new QLabel(QStringLiteral("枚 (行ごとに一覧の枚数も変えられます)"), this), 1);
    form->addLayout(countRow, row++, 1);

    auto* adjust = new QGroupBox(QStringLiteral("プリンタの補正 (この端末)"), this);
    auto* adjustRow = new QHBoxLayout(adjust);
    adjustRow->addWidget(new QLabel(QStringLiteral("ずれ 右"), adjust));
    adjustRow->addWidget(spnOffsetX);
    adjustRow->addWidget(new QLabel(QStringLiteral("下"), adjust));
    adjustRow->addWidget(spnOffsetY);
    adjustRow->addSpacing(16);
    adjustRow->addWidget(new QLabel(QStringLiteral("倍率 横"), adjust));
    adjustRow->addWidget(spnScaleX);
    adjustRow->addWidget(new QLabel(QStringLiteral("縦"), adjust));
    adjustRow->addWidget(spnScaleY);
    adjustRow->addSpacing(16);
    adjustRow->addWidget(button(actCalibrate));
    adjustRow->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount, 1);
    for (QAction* a : {actPreview, actPdf, actPrint, actClose}) buttons->addWidget(button(a));

    auto* top = new QVBoxLayout(this);
    top->addWidget(lvItems, 1);
    top->addLayout(form);
    top->addWidget(adjust);
    top->addLayout(buttons);

    // The desk's last sheet and layout, and its printer correction.
    IniFile ini = AppSettings();
    // These signals are connected only further down, so restoring the values here starts no
    // recount; FillSheets does one itself.
    sLabelDeskSettings desk = ReadLabelDeskSettings(ini);
    FillSheets(desk.sheet);
    cboLayout->setCurrentIndex(static_cast<int>(desk.layout));
    spnOffsetX->setValue(desk.adjust.offsetX);
    spnOffsetY->setValue(desk.adjust.offsetY);
    spnScaleX->setValue(desk.adjust.scaleX);
    spnScaleY->setValue(desk.adjust.scaleY);

    // The start position cannot pass the last label of one sheet. max(1, …) keeps the range valid
    // when the sheet gives 0 per page or none is selected.
    connect(cboSheet, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        int per = std::max(1, CurrentJob().sheet.PerPage());
        spnStart->setMaximum(per);
        UpdateCount();
    });
    connect(spnStart, &QSpinBox::valueChanged, this, [this] { UpdateCount(); });
    // The two radios are in one exclusive group, so rbPackages toggles whenever either changes and
    // this single connection covers both.
    connect(rbPackages, &QRadioButton::toggled, this, [this] { ApplyCounts(); });
    // Typing a count switches to the per-item mode. If rbPackages was checked, its toggle also
    // runs ApplyCounts, so the counts are simply applied twice.
    connect(spnCopies, &QSpinBox::valueChanged, this, [this] {
        rbCopies->setChecked(true);
        ApplyCounts();
    });
    resize(760, 560);
}

// The window is made for one print: when it goes, the sheet, the layout and
// the correction are kept for next time.
TfrmLabel::~TfrmLabel() { SaveDeskSettings(); }

// Rebuilds sheets_ from the presets followed by the user's sheets in the settings, in the same
// order as the combo. filling_ keeps the clear and the adds from running the combo's handler.
void TfrmLabel::FillSheets(const std::string& choose) {
    filling_ = true;
    sheets_ = LabelSheetPresets();
    for (const auto& s : ReadUserSheets(AppSettings())) sheets_.push_back(s);
    cboSheet->clear();
    // The sheet asked for; the desk's default when it is gone.
    int chosen = -1, usual = 0;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        cboSheet->addItem(ToQ(LabelSheetCaption(sheets_[i])));
        if (sheets_[i].name == choose && chosen < 0) chosen = static_cast<int>(i);
        if (sheets_[i].name == sLabelDeskSettings{}.sheet) usual = static_cast<int>(i);
    }
    if (chosen < 0) chosen = usual;
    cboSheet->setCurrentIndex(chosen);
    // Set here directly because the combo's handler was skipped while filling.
    spnStart->setRange(1, std::max(1, sheets_[static_cast<size_t>(chosen)].PerPage()));
    filling_ = false;
    UpdateCount();
}

// Rows follow items_ by index; ApplyCounts and CurrentJob pair row r with items_[r].
void TfrmLabel::Prepare(const std::vector<sLabelItem>& items, bool fromSupply) {
    items_ = items;
    filling_ = true;
    lvItems->setRowCount(static_cast<int>(items.size()));
    for (int r = 0; r < static_cast<int>(items.size()); ++r) {
        const sLabelItem& it = items[static_cast<size_t>(r)];
        const QString texts[] = {ToQ(it.code), ToQ(it.name), ToQ(it.spec), ToQ(it.jan)};
        for (int c = colCode; c <= colJan; ++c) {
            auto* cell = new QTableWidgetItem(texts[c]);
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            lvItems->setItem(r, c, cell);
        }
        auto* count = new QTableWidgetItem;
        // The count is stored as an int, so the edit role holds a number and CurrentJob can read
        // it back with toLongLong.
        count->setData(Qt::EditRole, static_cast<int>(it.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lvItems->setItem(r, colCount, count);
    }
    // The 発注数 choice is offered only when the items come from the procurement support list.
    rbPackages->setVisible(fromSupply);
    filling_ = false;
    (fromSupply ? rbPackages : rbCopies)->setChecked(true);
    // Every new set of items starts on the first label of the sheet.
    spnStart->setValue(1);
    // Called explicitly because setChecked emits toggled only when the state changes. When the
    // same radio was already checked, nothing else would apply the counts.
    ApplyCounts();
}

// Overwrites every row's count, including the user's edits. In the package mode it uses the item's
// own count, otherwise spnCopies. Each count is capped at kMaxLabels, so an item count of 5 gives
// 5, and copies of 3 give 3 on every row.
void TfrmLabel::ApplyCounts() {
    filling_ = true;
    for (int r = 0; r < lvItems->rowCount() && r < static_cast<int>(items_.size()); ++r) {
        long long n = rbPackages->isChecked() ? items_[static_cast<size_t>(r)].count : spnCopies->value();
        lvItems->item(r, colCount)->setData(Qt::EditRole, static_cast<int>(std::min<long long>(n, kMaxLabels)));
    }
    filling_ = false;
    UpdateCount();
}

// The whole job is built just to get the text, so the label also reflects sheet, start and per-row
// edits.
void TfrmLabel::UpdateCount() { lblCount->setText(ToQ(LabelCountText(CurrentJob()))); }

// With no valid sheet index the job keeps a default sheet; max(0, …) turns the index -1 of an
// empty combo into the first layout. Counts come from the table cells, so edits win, while items_
// keeps the counts as handed over for ApplyCounts to restore.
sLabelJob TfrmLabel::CurrentJob() const {
    sLabelJob job;
    int sheet = cboSheet->currentIndex();
    if (sheet >= 0 && sheet < static_cast<int>(sheets_.size())) job.sheet = sheets_[static_cast<size_t>(sheet)];
    job.layout = static_cast<LabelLayout>(std::max(0, cboLayout->currentIndex()));
    job.start = spnStart->value();
    job.adjust = {spnOffsetX->value(), spnOffsetY->value(), spnScaleX->value(), spnScaleY->value()};
    for (int r = 0; r < lvItems->rowCount() && r < static_cast<int>(items_.size()); ++r) {
        sLabelItem it = items_[static_cast<size_t>(r)];
        it.count = lvItems->item(r, colCount)->data(Qt::EditRole).toLongLong();
        job.items.push_back(it);
    }
    return job;
}

// The calibration page skips the JAN check. When JAN faults are found, the user is asked whether
// to print the rest, and those items are dropped by index. A non-empty string from PlanLabelJob is
// a refusal; it is shown and nothing is output.
bool TfrmLabel::PlannedJob(bool calibrate, sLabelJob& job, sLabelPlan& plan) {
    job = CurrentJob();
    job.calibrate = calibrate;
    if (!calibrate) {
        std::vector<size_t> faults = JanFaultItems(job);
        if (!faults.empty()) {
            if (!Platform().Question(ToQ(JanRefusal(job, faults) + "\n\n" + kJanPrintRestQuestion),
                                     QStringLiteral("情報"), false))
                return false;
            DropItems(job, faults);
        }
    }
    WaitCursor wait;
    std::string refused = PlanLabelJob(job, plan);
    if (refused.empty()) return true;
    Platform().Info(ToQ(refused));
    return false;
}

// The planned job and plan are moved into the preview; any printing happens from there.
void TfrmLabel::Preview(bool calibrate) {
    sLabelJob job;
    sLabelPlan plan;
    if (!PlannedJob(calibrate, job, plan)) return;
    LabelPreviewDialog preview(std::move(job), std::move(plan), this);
    Platform().ShowModal(&preview);
}

void TfrmLabel::actPreviewExecute() { Preview(false); }

void TfrmLabel::actCalibrateExecute() { Preview(true); }

// Planning comes before the file question, so a refused job never asks for a path. A cancelled
// save dialog gives an empty path and ends here.
void TfrmLabel::actPdfExecute() {
    sLabelJob job;
    sLabelPlan plan;
    if (!PlannedJob(false, job, plan)) return;
    QString path =
        AskSaveFile(QStringLiteral("PDF出力"), QStringLiteral("PDFﾌｧｲﾙ|*.pdf|全てのﾌｧｲﾙ|*.*"), QStringLiteral("pdf"));
    if (path.isEmpty()) return;
    std::string error;
    {
        // The wait cursor's scope ends before either message, so the user answers with the normal
        // cursor.
        WaitCursor wait;
        if (!RenderLabelsPdf(job, ToStd(path), nullptr, &error)) {
            Platform().Info(ToQ(error));
            return;
        }
    }
    Platform().Info(PdfWrittenMessage(path));
}

void TfrmLabel::actPrintExecute() {
    sLabelJob job;
    sLabelPlan plan;
    if (!PlannedJob(false, job, plan)) return;
    QPrinter printer(QPrinter::HighResolution);
    SetLabelPrinter(printer);
    printer.setDocName(QStringLiteral("ラベル"));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("ラベル印刷"));
    // Cancelling the print dialog prints nothing.
    if (Platform().ShowModal(&dialog) != QDialog::Accepted) return;
    // The dialog may have set paper and options of its own: the labels go on
    // the whole A4 paper at actual size whatever it chose.
    printer.setFullPage(true);
    SetLabelPageLayout(printer);
    AskActualSize(printer);
    WaitCursor wait;
    RenderLabels(job, plan, printer);
}

// The dialog may add, change or delete user sheets, so FillSheets rereads them from the settings.
// It selects the sheet last added or changed there, else the previous sheet by name, else the
// default when that one was deleted.
void TfrmLabel::actSheetsExecute() {
    const sLabelSheet current = CurrentJob().sheet;
    TfrmLabelSheets dialog(current, this);
    Platform().ShowModal(&dialog);
    FillSheets(dialog.Chosen().empty() ? current.name : dialog.Chosen());
}

// Only the sheet's name, the layout and the correction are kept. A settings write error is shown
// rather than thrown, which keeps the exception out of the destructor that calls this.
void TfrmLabel::SaveDeskSettings() const {
    sLabelJob job = CurrentJob();
    sLabelDeskSettings s;
    s.sheet = job.sheet.name;
    s.layout = job.layout;
    s.adjust = job.adjust;
    try {
        IniFile ini = AppSettings();
        WriteLabelDeskSettings(ini, s);
    } catch (const SettingsError& e) {
        Platform().Info(QString::fromUtf8(e.what()));
    }
}
