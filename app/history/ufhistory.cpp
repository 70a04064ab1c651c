/*
 * Shows the change history. Filter fields for period, user, host, kind and code select rows, read
 * through MainDao's database into a list where the rows of one change are selected together. From
 * the list the user can undo the selected change, prune history before a day chosen in
 * TfrmHistoryPrune, preview or write a PDF report, or save the rows as CSV or xlsx. rows_ holds
 * the rows of the last accepted search and shown_ holds its filter. The list reads rows_ by
 * reference through HistoryListSource, so the model is cleared before rows_ is replaced or
 * destroyed.
 */
#include "app/history/ufhistory.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "app/platform/platform.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/fileutil.h"
#include "common/formats/xlsxreader.h"
#include "common/formats/xlsxwriter.h"
#include "common/ucommon.h"
#include "core/history/historylist.h"
#include "datastore/history.h"
#include "datastore/udao.h"

namespace {

// The rows of the list made when shown: a history can be long.
class HistoryListSource : public ListRowSource {
public:
    // Holds a reference, not a copy, so the rows must outlive the source. FillList and the
    // destructor ensure this by clearing the model first.
    explicit HistoryListSource(const std::vector<sHistoryRow>& rows) : rows_(rows) {}
    int Count() const override { return static_cast<int>(rows_.size()); }
    QString Text(int row, int column) const override {
        // Builds the texts for the whole row on every cell request, then picks one column. A
        // column outside that row's texts gives an empty string.
        std::vector<std::string> texts = HistoryListRowTexts(rows_, static_cast<size_t>(row));
        return column >= 0 && column < static_cast<int>(texts.size()) ? ToQ(texts[static_cast<size_t>(column)])
                                                                      : QString();
    }
    ListRow Look(int row) const override {
        ListRow r;
        // The change number is carried along as the row's data.
        r.data = static_cast<qlonglong>(rows_[static_cast<size_t>(row)].change);
        return r;
    }
    // The rows keep the order of the changes: grouped, oldest first.
    std::vector<size_t> Sort(int) override {
        // The identity order is returned for any column. View rows therefore stay equal to indices
        // into rows_, which SelectWholeChange and SelectedChange rely on.
        std::vector<size_t> order(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        return order;
    }

private:
    const std::vector<sHistoryRow>& rows_;
};

const char* const kNoChangeSelected = "元に戻す変更を選択してください。";

}  // namespace

TfrmHistory::TfrmHistory(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [変更履歴]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    // Each action's handler runs through RunCommand and calls the member passed by pointer. Close
    // is connected directly, without RunCommand.
    auto action = [this](const QString& caption, const char* name, void (TfrmHistory::*execute)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, execute] { RunCommand([this, execute] { (this->*execute)(); }); });
        return a;
    };
    actSearch = action(QStringLiteral("検索(&S)"), "actSearch", &TfrmHistory::actSearchExecute);
    actUndo = action(QStringLiteral("元に戻す(&U)"), "actUndo", &TfrmHistory::actUndoExecute);
    actPrune = action(QStringLiteral("履歴の削除(&D)..."), "actPrune", &TfrmHistory::actPruneExecute);
    actPrint = action(QStringLiteral("印刷(&P)"), "actPrint", &TfrmHistory::actPrintExecute);
    actPdf = action(QStringLiteral("PDF出力..."), "actPdf", &TfrmHistory::actPdfExecute);
    actCsv = action(QStringLiteral("CSV出力(&V)..."), "actCsv", &TfrmHistory::actCsvExecute);
    actClose = new QAction(QStringLiteral("閉じる(&X)"), this);
    connect(actClose, &QAction::triggered, this, &QDialog::close);

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addActions({actPrint, actPdf, actCsv});
    file->addSeparator();
    file->addAction(actClose);
    QMenu* edit = menu->addMenu(QStringLiteral("編集(&E)"));
    edit->addAction(actUndo);
    edit->addSeparator();
    edit->addAction(actPrune);

    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : {actClose, actPrint, actCsv}) {
        KeepShortcutLetter(a);
        tools->addAction(a);
    }
    tools->addSeparator();
    KeepShortcutLetter(actUndo);
    tools->addAction(actUndo);

    auto field = [this](const char* name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(width);
        return e;
    };
    edtSince = field("edtSince", 90);
    edtUntil = field("edtUntil", 90);
    for (QLineEdit* e : {edtSince, edtUntil}) {
        e->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        // Ten characters, the length of a YYYY-MM-DD date.
        e->setMaxLength(10);
    }
    edtUser = field("edtUser", 100);
    edtHost = field("edtHost", 100);
    edtCode = field("edtCode", 140);
    cmbKind = new QComboBox(this);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    for (const auto& k : HistoryKindChoices()) cmbKind->addItem(ToQ(k));
    auto* search = new QPushButton(actSearch->text(), this);
    // Search is the default button, so Enter in any filter field runs a search.
    search->setDefault(true);
    connect(search, &QPushButton::clicked, actSearch, &QAction::trigger);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 6, 8, 4);
    grid->setHorizontalSpacing(8);
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    auto* period = new QHBoxLayout;
    period->addWidget(edtSince);
    period->addWidget(label("～"));
    period->addWidget(edtUntil);
    grid->addWidget(label("期間"), 0, 0);
    grid->addLayout(period, 0, 1);
    grid->addWidget(label("ユーザー"), 0, 2);
    grid->addWidget(edtUser, 0, 3);
    grid->addWidget(label("ホスト"), 0, 4);
    grid->addWidget(edtHost, 0, 5);
    grid->addWidget(label("種類"), 1, 0);
    grid->addWidget(cmbKind, 1, 1, Qt::AlignLeft);
    grid->addWidget(label("品番"), 1, 2);
    grid->addWidget(edtCode, 1, 3);
    grid->addWidget(search, 1, 5, Qt::AlignRight);
    grid->setColumnStretch(6, 1);

    lvMain = new TListView(this);
    lvMain->setObjectName(QStringLiteral("lvMain"));
    TListModel* m = lvMain->Model();
    QStringList captions;
    for (const auto& h : HistoryHeadings()) captions << ToQ(h);
    m->SetColumns(captions);
    m->SetColumnAlignment(0, Qt::AlignRight);
    lvMain->SetColumnWidths({50, 150, 80, 90, 130, 60, 180, 90, 120, 120});
    // Every selection change is widened to the whole change; see SelectWholeChange.
    connect(lvMain, &TListView::selectionChangedRows, this, [this] { SelectWholeChange(); });

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    sbarCounts = new QLabel(status);
    status->addWidget(sbarCounts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(tools);
    layout->addLayout(grid);
    layout->addWidget(lvMain, 1);
    layout->addWidget(status);
    resize(1120, 560);
}

TfrmHistory::~TfrmHistory() {
    // The list's source reads rows_: gone before them.
    lvMain->Model()->Clear();
}

void TfrmHistory::Prepare(const QString& code) {
    // Resets every filter except the code, which the caller supplies, then searches at once.
    for (QLineEdit* e : {edtSince, edtUntil, edtUser, edtHost}) e->clear();
    cmbKind->setCurrentIndex(0);
    edtCode->setText(code);
    FillList();
}

sHistoryFilter TfrmHistory::Filter() const {
    sHistoryFilter f;
    f.code = Trim(ToStd(edtCode->text()));
    f.kind = HistoryKindOfChoice(cmbKind->currentIndex());
    f.since = Trim(ToStd(edtSince->text()));
    f.until = Trim(ToStd(edtUntil->text()));
    f.user = Trim(ToStd(edtUser->text()));
    f.host = Trim(ToStd(edtHost->text()));
    return f;
}

bool TfrmHistory::FillList() {
    sHistoryFilter f = Filter();
    // A non-empty message means the filter is refused. The message is shown, and the list, rows_
    // and shown_ stay as they were.
    std::string refused = HistoryFilterMessage(f);
    if (!refused.empty()) {
        Platform().Info(ToQ(refused));
        return false;
    }
    std::vector<sHistoryRow> rows;
    {
        // The rows are read into a local vector, so a read that throws leaves rows_ and the list
        // untouched.
        WaitCursor wait;
        rows = ReadHistory(*MainDao().GetDatabase(), f);
    }
    TListModel* m = lvMain->Model();
    // Clearing drops the old source before rows_ is overwritten, because the source reads rows_ by
    // reference.
    m->Clear();
    rows_ = std::move(rows);
    // shown_ keeps the filter behind the rows now listed, so the print and PDF reports match what
    // is shown even after the fields are edited.
    shown_ = f;
    m->SetSource(std::make_unique<HistoryListSource>(rows_));
    sbarCounts->setText(ToQ(HistoryCountText(rows_)));
    // The newest change in view.
    if (!rows_.empty()) lvMain->scrollToBottom();
    return true;
}

void TfrmHistory::SelectWholeChange() {
    // selecting_ blocks re-entry: the select call below changes the selection and emits
    // selectionChangedRows again.
    if (selecting_) return;
    QModelIndex current = lvMain->currentIndex();
    QList<int> selected = lvMain->SelectedRows();
    if (selected.isEmpty()) return;
    // The anchor is the current row when it is selected; otherwise it is the first selected row.
    int row = current.isValid() && selected.contains(current.row()) ? current.row() : selected.front();
    long long change = rows_[static_cast<size_t>(row)].change;
    // The range grows from the anchor over neighbouring rows with the same change number. Example:
    // changes 7, 7, 8, 8, 8 with row 3 clicked give first 2 and last 4.
    int first = row, last = row;
    while (first > 0 && rows_[static_cast<size_t>(first - 1)].change == change) --first;
    while (last + 1 < static_cast<int>(rows_.size()) && rows_[static_cast<size_t>(last + 1)].change == change) ++last;
    // When the selection already matches that range, nothing is reselected, which also ends the
    // signal loop.
    if (selected.size() == last - first + 1 && selected.front() == first && selected.back() == last) return;
    selecting_ = true;
    QItemSelection s(lvMain->Model()->index(first, 0),
                     lvMain->Model()->index(last, lvMain->Model()->columnCount() - 1));
    // ClearAndSelect with Rows replaces any other selection with the change's rows across all
    // columns.
    lvMain->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selecting_ = false;
}

long long TfrmHistory::SelectedChange() const {
    QModelIndex current = lvMain->currentIndex();
    QList<int> selected = lvMain->SelectedRows();
    // 0 means nothing is selected; actUndoExecute checks for it.
    if (selected.isEmpty()) return 0;
    int row = current.isValid() && selected.contains(current.row()) ? current.row() : selected.front();
    return rows_[static_cast<size_t>(row)].change;
}

void TfrmHistory::actSearchExecute() { FillList(); }

void TfrmHistory::actUndoExecute() {
    long long change = SelectedChange();
    if (change == 0) {
        Platform().Info(ToQ(kNoChangeSelected));
        return;
    }
    // The first row of the change is the one the confirmation question describes.
    const sHistoryRow* first = nullptr;
    for (const auto& r : rows_)
        if (r.change == change) {
            first = &r;
            break;
        }
    if (!Platform().Question(ToQ(HistoryUndoQuestion(*first)), QStringLiteral("確認"), false)) return;
    sUndoResult r;
    {
        WaitCursor wait;
        // A HistoryProgram is held for the undo call only.
        HistoryProgram program("Velmo 変更履歴");
        r = UndoChange(MainDao(), change);
    }
    // The list again either way: a refusal may come of another desk's change.
    FillList();
    // On success the message names the undone change; otherwise it shows the reason UndoChange
    // gave.
    Platform().Info(ToQ(r.saved ? HistoryUndoneMessage(change) : r.message));
}

void TfrmHistory::actPruneExecute() {
    TfrmHistoryPrune ask(this);
    // Cancelling either the day dialog or the confirmation leaves the history untouched.
    if (Platform().ShowModal(&ask) != QDialog::Accepted) return;
    std::string day = ask.Day();
    if (!Platform().Question(ToQ(HistoryPruneQuestion(day)), QStringLiteral("確認"), false)) return;
    long long n = 0;
    {
        WaitCursor wait;
        // The count returned by PruneHistory goes into the closing message.
        n = PruneHistory(*MainDao().GetDatabase(), day);
    }
    FillList();
    Platform().Info(ToQ(HistoryPrunedMessage(n)));
}

// Print and PDF use rows_ and shown_ from the last accepted search, not the current contents of
// the fields.
void TfrmHistory::actPrintExecute() { Platform().PreviewReport(HistoryReport(rows_, shown_), false); }

void TfrmHistory::actPdfExecute() { WriteReportPdfAsked(HistoryReport(rows_, shown_)); }

void TfrmHistory::actCsvExecute() {
    QString path = AskSaveFile(QStringLiteral("CSV出力"),
                               QStringLiteral("CSVﾌｧｲﾙ|*.csv|Excelﾌｧｲﾙ|*.xlsx|全てのﾌｧｲﾙ|*.*"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    // A name ending in .xlsx gets a workbook of the same columns.
    std::string bytes, error;
    // The whole file is built in memory first. On failure its error is shown and nothing is
    // written.
    if (!HistoryFileBytes(rows_, ToStd(path), bytes, error)) {
        Platform().Info(ToQ(error));
        return;
    }
    // Written beside the old file and renamed over it: a failed write leaves
    // an existing file as it was.
    if (!WriteFileAtomic(ToStd(path), bytes)) {
        // The message names the file kind by the path's extension and adds the system's text for
        // errno.
        Platform().Info(ToQ(std::string(OutputFileKind(IsXlsxPath(ToStd(path)))) + "を書き込めませんでした。\n") +
                        path + " (" + QString::fromLocal8Bit(std::strerror(errno)) + ")");
        return;
    }
    Platform().Info(QStringLiteral("CSVﾃﾞｰﾀを出力しました。"));
}

TfrmHistoryPrune::TfrmHistoryPrune(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHistoryPrune"));
    setWindowTitle(QStringLiteral("履歴の削除"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    // The day starts one year before today.
    edtDay = new QDateEdit(QDate::currentDate().addYears(-1), this);
    edtDay->setObjectName(QStringLiteral("edtDay"));
    edtDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtDay->setCalendarPopup(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("この日より前の変更を削除します:"), this));
    row->addWidget(edtDay);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

// The day is returned as yyyy-MM-dd.
std::string TfrmHistoryPrune::Day() const { return ToStd(edtDay->date().toString(QStringLiteral("yyyy-MM-dd"))); }
