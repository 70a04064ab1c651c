/*
 * Runs the structure comparison dialog from input to output. 比較 reads the two codes and, when a
 * data file is named for B, opens a second connection; it then keeps core's CompareStructures
 * result in result_. FillList turns that held result into list rows, with columns set by the level
 * mode and rows filtered by the 変更なしも表示 box, and writes the summary texts to the status bar.
 * Print, PDF and CSV work from the same held result and from whereA_/whereB_, which are saved at
 * the time of the comparison, so each refuses with kCompareFirst until a comparison has succeeded.
 */
#include "app/structure/ufcompare.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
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
#include "common/ucommon.h"
#include "core/shell/filecommands.h"
#include "core/structure/structtools.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

// Shown by HasResult when an output command is chosen while result_ is empty.
const char* const kCompareFirst = "比較を実行してから、もう一度選んでください。";

// The marks of the list, as pictures and colours: + added, - removed,
// ~ changed, = unchanged.
const char kMarks[] = "+-~=";
// The index follows the order of kMarks, so 0 is green for '+' and 3 is grey for '='; the caller
// has to pass 0 to 3.
QColor MarkColor(int i) {
    static const QColor colors[] = {QColor(0, 128, 0), QColor(200, 0, 0), QColor(190, 110, 0), QColor(110, 110, 110)};
    return colors[i];
}

// The first call draws all four 16x16 icons into the static cache, in kMarks order; later calls
// only index it. Each icon is a rounded square in the mark's colour with a white glyph. An index
// outside 0..3 returns an empty icon.
QIcon MarkImage(int i) {
    static std::vector<QIcon> cache;
    if (cache.empty())
        for (int k = 0; k < 4; ++k) {
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter g(&p);
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(Qt::NoPen);
            g.setBrush(MarkColor(k));
            g.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
            g.setPen(QPen(Qt::white, 2));
            // The glyph is chosen by the mark character; '=' reaches the default branch and gets
            // two horizontal bars.
            switch (kMarks[k]) {
                case '+':
                    g.drawLine(QPointF(4, 8), QPointF(12, 8));
                    g.drawLine(QPointF(8, 4), QPointF(8, 12));
                    break;
                case '-': g.drawLine(QPointF(4, 8), QPointF(12, 8)); break;
                case '~': {
                    QPainterPath wave(QPointF(3.5, 9));
                    wave.cubicTo(QPointF(5.5, 4), QPointF(8, 12), QPointF(12.5, 7));
                    // The brush is cleared before drawing so that the open wave path is stroked
                    // only, not filled in the mark colour.
                    g.setBrush(Qt::NoBrush);
                    g.drawPath(wave);
                    break;
                }
                default: g.drawLine(QPointF(4, 6.5), QPointF(12, 6.5)); g.drawLine(QPointF(4, 10), QPointF(12, 10));
            }
            // The painter is ended before the pixmap is wrapped in an icon, so the icon holds the
            // finished drawing.
            g.end();
            cache.push_back(QIcon(p));
        }
    return i >= 0 && i < 4 ? cache[static_cast<size_t>(i)] : QIcon();
}

// The dialog is given as parent, so Qt deletes each action with it.
QAction* MakeAction(QObject* parent, const QString& caption) {
    auto* a = new QAction(caption, parent);
    return a;
}

}  // namespace

TfrmCompare::TfrmCompare(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCompare"));
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [構成比較]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    actRun = MakeAction(this, QStringLiteral("比較(&C)"));
    actRefer = MakeAction(this, QStringLiteral("参照..."));
    actSameData = MakeAction(this, QStringLiteral("同じﾃﾞｰﾀ"));
    actPrint = MakeAction(this, QStringLiteral("印刷(&P)"));
    actPdf = MakeAction(this, QStringLiteral("PDF出力..."));
    actCsv = MakeAction(this, QStringLiteral("CSV出力(&V)..."));
    actClose = MakeAction(this, QStringLiteral("閉じる(&X)"));
    // Each command action calls its member function through RunCommand, so every command except
    // 閉じる goes through the same wrapper.
    auto command = [this](QAction* a, void (TfrmCompare::*execute)()) {
        connect(a, &QAction::triggered, this, [this, execute] { RunCommand([this, execute] { (this->*execute)(); }); });
    };
    command(actRun, &TfrmCompare::actRunExecute);
    command(actRefer, &TfrmCompare::actReferExecute);
    command(actSameData, &TfrmCompare::actSameDataExecute);
    command(actPrint, &TfrmCompare::actPrintExecute);
    command(actPdf, &TfrmCompare::actPdfExecute);
    command(actCsv, &TfrmCompare::actCsvExecute);
    connect(actClose, &QAction::triggered, this, &QDialog::close);

    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Only these four actions go on the toolbar; 比較, 参照 and 同じデータ appear as buttons in the grid
    // instead.
    for (QAction* a : {actClose, actPrint, actPdf, actCsv}) {
        KeepShortcutLetter(a);
        tools->addAction(a);
    }

    edtCodeA = new QLineEdit(this);
    edtCodeA->setObjectName(QStringLiteral("edtCodeA"));
    lblDataA = new QLabel(this);
    edtCodeB = new QLineEdit(this);
    edtCodeB->setObjectName(QStringLiteral("edtCodeB"));
    edtDataB = new QLineEdit(this);
    edtDataB->setObjectName(QStringLiteral("edtDataB"));
    edtDataB->setPlaceholderText(QStringLiteral("(Aと同じﾃﾞｰﾀ)"));
    // Each button copies the action's caption and triggers the action. Auto-default is off so that
    // Enter reaches the run button, which is made the default below.
    auto button = [this](QAction* a) {
        auto* b = new QPushButton(a->text(), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        return b;
    };
    rbOneLevel = new QRadioButton(QStringLiteral("一階層"), this);
    rbAllLevels = new QRadioButton(QStringLiteral("全階層"), this);
    rbOneLevel->setChecked(true);
    auto* levels = new QButtonGroup(this);
    levels->addButton(rbOneLevel);
    levels->addButton(rbAllLevels);
    chkUnchanged = new QCheckBox(QStringLiteral("変更なしも表示"), this);
    // Toggling the box only refills the list from the held result; the comparison does not run
    // again.
    connect(chkUnchanged, &QCheckBox::toggled, this, [this] { RunCommand([this] { FillList(); }); });
    QPushButton* run = button(actRun);
    run->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 6, 8, 4);
    grid->setHorizontalSpacing(8);
    grid->addWidget(new QLabel(QStringLiteral("A 品番"), this), 0, 0);
    grid->addWidget(edtCodeA, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ﾃﾞｰﾀ"), this), 0, 2);
    // A's data label spans columns 3 to 5, because on B's row those columns hold the data field
    // and the two buttons.
    grid->addWidget(lblDataA, 0, 3, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("B 品番"), this), 1, 0);
    grid->addWidget(edtCodeB, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ﾃﾞｰﾀ"), this), 1, 2);
    grid->addWidget(edtDataB, 1, 3);
    grid->addWidget(button(actRefer), 1, 4);
    grid->addWidget(button(actSameData), 1, 5);
    auto* options = new QHBoxLayout;
    options->addWidget(rbOneLevel);
    options->addWidget(rbAllLevels);
    options->addSpacing(16);
    options->addWidget(chkUnchanged);
    options->addStretch(1);
    options->addWidget(run);
    grid->addLayout(options, 2, 0, 1, 6);
    grid->setColumnStretch(3, 1);
    edtCodeA->setMinimumWidth(140);
    edtCodeB->setMinimumWidth(140);

    lvMain = new TListView(this);
    lvMain->setObjectName(QStringLiteral("lvMain"));
    lvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list asks MarkImage for each row's icon, using the index FillList stores in row.image.
    lvMain->Model()->SetIconProvider(MarkImage);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    sbarCounts = new QLabel(status);
    sbarCounts->setMinimumWidth(260);
    sbarCosts = new QLabel(status);
    status->addWidget(sbarCounts);
    status->addWidget(sbarCosts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addLayout(grid);
    layout->addWidget(lvMain, 1);
    layout->addWidget(status);
    resize(820, 520);
}

TfrmCompare::~TfrmCompare() = default;

// The held result is dropped and the mode is set back to one level before FillList runs, so the
// list shows only the one-level headers and an empty status bar.
void TfrmCompare::Prepare(const QString& codeA) {
    edtCodeA->setText(codeA);
    edtCodeB->setText(codeA);
    edtDataB->clear();
    lblDataA->setText(ToQ(WhereA()));
    rbOneLevel->setChecked(true);
    result_.reset();
    FillList();
}

std::string TfrmCompare::WhereA() const { return DisplayPath(MainDao().GetPath()); }

// An empty field gives an empty string, which means the same data as A. Otherwise the result is
// the trimmed text passed through DisplayPath.
std::string TfrmCompare::WhereB() const {
    std::string b = Trim(ToStd(edtDataB->text()));
    return b.empty() ? std::string() : DisplayPath(b);
}

void TfrmCompare::actRunExecute() {
    std::string a = Trim(ToStd(edtCodeA->text())), b = Trim(ToStd(edtCodeB->text()));
    if (a.empty() || b.empty()) {
        Platform().Info(QStringLiteral("比較する品番を入力してください。"));
        return;
    }
    std::string dataB = Trim(ToStd(edtDataB->text()));
    std::unique_ptr<clsDao> other;
    // Both sides read the main data and have no data name, unless a B data file is given.
    sCompareSide sideA{&MainDao(), a, ""}, sideB{&MainDao(), b, ""};
    if (!dataB.empty()) {
        // The connection reports why it cannot open the data.
        other = std::make_unique<clsDao>();
        // A nonzero result stops the command without a message here. The unique_ptr keeps the
        // second connection open until this method returns, which is after CompareStructures has
        // finished.
        if (other->OpenDatabase(dataB) != 0) return;
        // The data names are filled in only when the two sides read different data.
        sideA.where = WhereA();
        sideB = {other.get(), b, WhereB()};
    }
    bool all = rbAllLevels->isChecked();
    try {
        WaitCursor wait;
        // result_ is replaced only on success. When StructToolError is thrown, result_ is cleared
        // and the list is emptied, so the output commands refuse until a later run succeeds.
        result_ = std::make_unique<sCompareResult>(CompareStructures(sideA, sideB, all));
    } catch (const StructToolError& e) {
        result_.reset();
        FillList();
        Platform().Info(ToQ(e.what()));
        return;
    }
    // The names are stored only after a successful run, so printouts describe the data of the
    // comparison shown even if edtDataB is edited later. When both sides use the same data,
    // whereB_ repeats whereA_.
    whereA_ = WhereA();
    whereB_ = dataB.empty() ? whereA_ : WhereB();
    FillList();
}

void TfrmCompare::FillList() {
    TListModel* m = lvMain->Model();
    // With a result, the column set comes from the result rather than from the radio buttons.
    // Switching levels therefore changes the columns only after 比較 runs again.
    bool all = result_ ? result_->AllLevels : rbAllLevels->isChecked();
    QStringList captions{QStringLiteral("差異"), QStringLiteral("品番"), QStringLiteral("通称名"),
                         QStringLiteral("員数A"), QStringLiteral("員数B")};
    QList<int> widths{50, 130, 200, 70, 70};
    // The one-level mode adds four flag columns, 5 to 8, giving nine columns; the all-levels mode
    // shows five.
    if (!all) {
        captions << QStringLiteral("管理A") << QStringLiteral("ﾁｪｯｸA") << QStringLiteral("管理B")
                 << QStringLiteral("ﾁｪｯｸB");
        widths << 50 << 50 << 50 << 50;
    }
    m->Clear();
    m->SetColumns(captions);
    lvMain->SetColumnWidths(widths);
    for (int c : {3, 4}) m->SetColumnAlignment(c, Qt::AlignRight);
    // This loop only does work in the one-level mode, where columns 5 and up exist.
    for (int c = 5; c < captions.size(); ++c) m->SetColumnAlignment(c, Qt::AlignHCenter);
    sbarCounts->clear();
    sbarCosts->clear();
    // Without a result the list keeps its headers and no rows, and both status labels stay empty.
    if (!result_) return;
    std::vector<ListRow> rows;
    for (const sCompareRow* r : CompareShownRows(*result_, chkUnchanged->isChecked())) {
        ListRow row;
        std::vector<std::string> texts = CompareRowTexts(*r, all);
        // The flags as the structure printouts show them.
        for (size_t i = 5; i < texts.size(); ++i) texts[i] = texts[i] == "1" ? "○" : "";
        for (const auto& t : texts) row.texts << ToQ(t);
        // k is the position of the row's mark in "+-~=". For example, '~' gives 2, which selects
        // the orange colour and the wave icon.
        int k = static_cast<int>(std::string(kMarks).find(r->Mark));
        row.image = k;
        row.color = MarkColor(k);
        rows.push_back(std::move(row));
    }
    m->SetRows(std::move(rows));
    std::vector<std::string> summary = CompareSummaryTexts(*result_);
    // The first three summary texts are joined with full-width spaces into the counts label, and
    // the fourth fills the costs label; the vector must hold at least four entries.
    sbarCounts->setText(ToQ(summary[0] + "　" + summary[1] + "　" + summary[2]));
    sbarCosts->setText(ToQ(summary[3]));
}

void TfrmCompare::actReferExecute() {
    FileDialogOptions o;
    o.title = QStringLiteral("比較するﾃﾞｰﾀﾌｧｲﾙ");
    o.filter = ToQ(kDataFileFilter);
    // Only an existing file can be chosen. Cancelling leaves the field as it was.
    o.mustExist = true;
    QString name = Platform().OpenFileName(o);
    if (!name.isEmpty()) edtDataB->setText(name);
}

// An empty field means B is read from the same data as A, as the placeholder says.
void TfrmCompare::actSameDataExecute() { edtDataB->clear(); }

bool TfrmCompare::HasResult() {
    if (result_) return true;
    Platform().Info(ToQ(kCompareFirst));
    return false;
}

void TfrmCompare::actPrintExecute() {
    if (!HasResult()) return;
    // The report takes the checkbox state at print time, not the state at comparison time,
    // together with the data names stored for the comparison.
    Platform().PreviewReport(CompareReport(*result_, chkUnchanged->isChecked(), whereA_, whereB_), false);
}

void TfrmCompare::actPdfExecute() {
    if (!HasResult()) return;
    WriteReportPdfAsked(CompareReport(*result_, chkUnchanged->isChecked(), whereA_, whereB_));
}

void TfrmCompare::actCsvExecute() {
    if (!HasResult()) return;
    std::string bytes, error;
    // The CSV text is built before the save dialog opens, so a build error is shown without asking
    // for a path.
    if (!CompareCsvBytes(*result_, chkUnchanged->isChecked(), bytes, error)) {
        Platform().Info(ToQ(error));
        return;
    }
    QString path =
        AskSaveFile(QStringLiteral("CSV出力"), QStringLiteral("CSVﾌｧｲﾙ|*.csv|全てのﾌｧｲﾙ|*.*"), QStringLiteral("csv"));
    // An empty path means the save dialog was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    // Written beside the old file and renamed over it: a failed write leaves
    // an existing file as it was.
    if (!WriteFileAtomic(ToStd(path), bytes)) {
        Platform().Info(QStringLiteral("CSVﾌｧｲﾙを書き込めませんでした。\n") + path);
        return;
    }
    // The confirmation is shown only after the atomic write has succeeded.
    Platform().Info(QStringLiteral("CSVﾃﾞｰﾀを出力しました。"));
}
