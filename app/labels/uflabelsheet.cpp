/*
 * Edits the user's own label sheets, kept in the application settings. sheets_ mirrors the stored
 * list and lvSheets shows it in the same order; choosing a row copies that sheet into the field
 * edits. Add, change and delete each build a new list from the typed fields and hand it to Store,
 * which writes the settings first and only then replaces sheets_ and the list. chosen_ keeps the
 * name of the last sheet added or changed, for the caller to select afterwards.
 */
#include "app/labels/uflabelsheet.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/platform/platform.h"
#include "app/widgets/winutil.h"
#include "common/settings.h"
#include "common/verror.h"

TfrmLabelSheets::TfrmLabelSheets(const sLabelSheet& sheet, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLabelSheets"));
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [ユーザーシート]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));

    actAdd = CommandAction(this, QStringLiteral("追加(&A)"), [this] { actAddExecute(); });
    actChange = CommandAction(this, QStringLiteral("変更(&C)"), [this] { actChangeExecute(); });
    actDelete = CommandAction(this, QStringLiteral("削除(&D)"), [this] { actDeleteExecute(); });
    actClose = new QAction(QStringLiteral("閉じる(&X)"), this);
    connect(actClose, &QAction::triggered, this, &QDialog::close);

    lvSheets = new QListWidget(this);
    lvSheets->setObjectName(QStringLiteral("lvSheets"));
    // Row -1 comes when the list is cleared; it and other rows outside sheets_ leave the fields as
    // they are.
    connect(lvSheets, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(sheets_.size())) ShowSheet(sheets_[static_cast<size_t>(row)]);
    });
    auto* fields = new QFormLayout;
    // One suffix per field index, nine in LabelSheetField order, read for every f below
    // kLabelSheetFieldCount.
    const char* const units[] = {
        "", " (mm)", " (mm)", "", "", " (mm)", " (mm)", " (mm、空欄は幅)", " (mm、空欄は高さ)"};
    for (int f = 0; f < kLabelSheetFieldCount; ++f) {
        edt[f] = new QLineEdit(this);
        edt[f]->setObjectName(QStringLiteral("edtField%1").arg(f));
        fields->addRow(
            QString::fromUtf8(LabelSheetFieldCaption(static_cast<LabelSheetField>(f))) + QString::fromUtf8(units[f]),
            edt[f]);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QAction* a : {actAdd, actChange, actDelete, actClose}) buttons->addWidget(ActionButton(this, a));
    auto* body = new QHBoxLayout;
    body->addWidget(lvSheets, 1);
    body->addLayout(fields, 1);
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("用紙は A4 縦 (210×297 mm)。余白は用紙の端から最初のラベルの端まで、"
                                             "ピッチはラベルの端から次のラベルの同じ端までです。"),
                              this));
    top->addLayout(body, 1);
    top->addLayout(buttons);

    // The caller's current sheet fills the fields as a pattern. A preset's name is cleared, so
    // only its measures are offered for a new user sheet.
    sheets_ = ReadUserSheets(AppSettings());
    FillList();
    sLabelSheet pattern = sheet;
    for (const auto& p : LabelSheetPresets())
        if (p.name == pattern.name) pattern.name.clear();
    ShowSheet(pattern);
    resize(560, 320);
}

// Signals are blocked so clearing and refilling do not fire currentRowChanged and overwrite what
// the user has typed.
void TfrmLabelSheets::FillList() {
    lvSheets->blockSignals(true);
    lvSheets->clear();
    for (const auto& s : sheets_) lvSheets->addItem(ToQ(LabelSheetCaption(s)));
    lvSheets->blockSignals(false);
}

void TfrmLabelSheets::ShowSheet(const sLabelSheet& sheet) {
    std::vector<std::string> texts = LabelSheetTexts(sheet);
    for (int f = 0; f < kLabelSheetFieldCount; ++f) edt[f]->setText(ToQ(texts[static_cast<size_t>(f)]));
}

// The texts are parsed first and then checked against sheets_. replacing is the row being changed,
// or -1 when adding.
bool TfrmLabelSheets::TypedSheet(int replacing, sLabelSheet& sheet) {
    std::vector<std::string> texts;
    for (auto* e : edt) texts.push_back(ToStd(e->text()));
    std::string m = LabelSheetFromTexts(texts, sheet);
    if (m.empty()) m = CheckUserSheet(sheet, sheets_, replacing);
    if (m.empty()) return true;
    Platform().Info(ToQ(m));
    return false;
}

// The list is written before sheets_ and lvSheets change, so on a settings error both stay as they
// were and false is returned.
bool TfrmLabelSheets::Store(std::vector<sLabelSheet> sheets) {
    try {
        IniFile ini = AppSettings();
        WriteUserSheets(ini, sheets);
    } catch (const SettingsError& e) {
        Platform().Info(QString::fromUtf8(e.what()));
        return false;
    }
    sheets_ = std::move(sheets);
    FillList();
    return true;
}

void TfrmLabelSheets::actAddExecute() {
    sLabelSheet sheet;
    if (!TypedSheet(-1, sheet)) return;
    std::vector<sLabelSheet> sheets = sheets_;
    sheets.push_back(sheet);
    if (!Store(sheets)) return;
    chosen_ = sheet.name;
    // FillList blocked signals, so this selection fires currentRowChanged afresh and shows the new
    // last sheet.
    lvSheets->setCurrentRow(static_cast<int>(sheets_.size()) - 1);
}

void TfrmLabelSheets::actChangeExecute() {
    int row = lvSheets->currentRow();
    if (row < 0) {
        Platform().Info(QStringLiteral("変更するシートを選んでください。"));
        return;
    }
    sLabelSheet sheet;
    if (!TypedSheet(row, sheet)) return;
    std::vector<sLabelSheet> sheets = sheets_;
    sheets[static_cast<size_t>(row)] = sheet;
    if (!Store(sheets)) return;
    chosen_ = sheet.name;
    lvSheets->setCurrentRow(row);
}

void TfrmLabelSheets::actDeleteExecute() {
    int row = lvSheets->currentRow();
    if (row < 0) {
        Platform().Info(QStringLiteral("削除するシートを選んでください。"));
        return;
    }
    const std::string name = sheets_[static_cast<size_t>(row)].name;
    if (!Platform().Question(ToQ("シート「" + name + "」を削除しますか？"), QStringLiteral("情報"), false)) return;
    std::vector<sLabelSheet> sheets = sheets_;
    sheets.erase(sheets.begin() + row);
    // Deleting the chosen sheet clears chosen_, so the caller falls back to its own current sheet.
    if (Store(sheets) && chosen_ == name) chosen_.clear();
}
