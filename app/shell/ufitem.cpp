/*
 * The main window: menus, a tool band and a search band above the list of items found in the open
 * data file, with the hit count in the status bar. Every command is an action whose handler runs
 * inside RunCommand. Most handlers first check through HasDataFile that a file is open and still
 * present. Searches fill the list from the database, and selection, printing and labels then work
 * from the list's rows. Other windows are reached through the slots of globals.h or built on the
 * stack. Settings are read in the constructor and written by the destructor.
 */
#include "app/shell/ufitem.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

#include "app/dialogs/ufconnect.h"
#include "app/dialogs/ufmsg.h"
#include "app/dialogs/ufprint.h"
#include "app/dialogs/ufversion.h"
#include "app/exchange/ufinpexp.h"
#include "app/master/ufiment.h"
#include "app/master/ufset.h"
#include "app/master/uftori.h"
#include "app/planning/uforder.h"
#include "app/planning/ufsup.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/structure/ufcompare.h"
#include "app/structure/ufcopystruct.h"
#include "app/structure/ufparts.h"
#include "app/structure/ufreplace.h"
#include "app/widgets/fracommon.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/installpaths.h"
#include "core/labels/labelitems.h"
#include "core/records/listsort.h"
#include "core/shell/filecommands.h"
#include "core/shell/itemsearch.h"
#include "core/shell/mainsettings.h"
#include "datastore/history.h"

namespace {

// Repainting of a widget suspended for the lifetime of the object (also when
// the work in between ends with an error).
class UpdatesSuspended {
public:
    // Not copyable: a copy would enable repainting again when the first of the two is destroyed.
    explicit UpdatesSuspended(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~UpdatesSuspended() { w_->setUpdatesEnabled(true); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* w_;
};

// The literals in this file are UTF-8 text and are converted here.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A rule that refuses a command gives its message: shown, and true (the
// command stops). The empty text lets the command go on.
bool Refused(const std::string& message) {
    // An empty message means no rule refused the command.
    if (message.empty()) return false;
    Platform().Info(ToQ(message));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and settings

TfrmItem::TfrmItem(QWidget* parent, bool reopenLast) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmItem"));
    // Owned by this window and deleted in the destructor, after the settings have read its path.
    Dao = new clsDao();
    setWindowTitle(Q(kDesignCaption));
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(12);
    setFont(f);

    // The actions come first because the menus and bands add them. The bands and list must exist
    // before ApplySettings sets their check boxes and arranges them.
    BuildActions();
    BuildMenus();
    BuildBands();
    BuildList();
    sMainSettings settings = LoadMainSettings(AppSettings());
    ApplySettings(settings);

    // Set before InitList, which shows the sort mark of this column.
    SortColumn = 1;
    // Only here are the columns built and their saved widths applied; later calls keep them.
    InitList(true);
    // A version-1 file is closed again without a message; the caption then
    // names no file.
    if (reopenLast && ReopenAtStart(*Dao, settings.path)) SetCaptionFor(Dao->GetPath());
}

TfrmItem::~TfrmItem() {
    // Must run before Dao is deleted, since it records the open file's path.
    SaveSettings();
    delete Dao;
    Dao = nullptr;
}

QAction* TfrmItem::MakeAction(const QString& caption, int image, bool enabled, void (TfrmItem::*handler)()) {
    auto* a = new QAction(caption, this);
    // An image of -1 gives an action without an icon, as the menu-only commands have.
    if (image >= 0) a->setIcon(TframeCommon::ToolbarIcon(image));
    a->setEnabled(enabled);
    // The action's handler goes through RunCommand, as main.cpp runs the start-up. An error from
    // the command is handled there instead of escaping the Qt event loop.
    connect(a, &QAction::triggered, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
    return a;
}

void TfrmItem::BuildActions() {
    FileNewAct = MakeAction(Q("新規作成(&N)"), 12, true, &TfrmItem::FileNewActExecute);
    FileOpenAct = MakeAction(Q("ﾌｧｲﾙを開く(&O)"), 6, true, &TfrmItem::FileOpenActExecute);
    FileConnectAct = MakeAction(Q("ｻｰﾊﾞｰに接続(&V)..."), -1, true, &TfrmItem::FileConnectActExecute);
    FileSaveAct = MakeAction(Q("名前をつけて保存(&S)"), 5, true, &TfrmItem::FileSaveActExecute);
    FileCompactAct = MakeAction(Q("MDBﾌｧｲﾙ最適化(&C)"), -1, true, &TfrmItem::FileCompactActExecute);
    PrintAct = MakeAction(Q("印刷(&P)"), 3, true, &TfrmItem::PrintActExecute);
    LabelPrintAct = MakeAction(Q("ラベル印刷(&L)..."), -1, true, &TfrmItem::LabelPrintActExecute);
    ProgramEndAct = MakeAction(Q("終了(&X)"), 10, true, &TfrmItem::ProgramEndActExecute);
    // The four actions that need a selected row start disabled. lvMainSelectItem enables them from
    // the selection.
    PartsFormCallAct = MakeAction(Q("構成表(&P)"), 11, false, &TfrmItem::PartsFormCallActExecute);
    ItemEditAct = MakeAction(Q("ｱｲﾃﾑ編集(&E)"), 14, false, &TfrmItem::ItemEditActExecute);
    ItemAddAct = MakeAction(Q("ｱｲﾃﾑ追加(&A)"), 1, true, &TfrmItem::ItemAddActExecute);
    ItemDelAct = MakeAction(Q("ｱｲﾃﾑ削除(&D)"), 13, false, &TfrmItem::ItemDelActExecute);
    ItemCopyAddAct = MakeAction(Q("ｱｲﾃﾑｺﾋﾟｰ追加(&C)"), 8, false, &TfrmItem::ItemCopyAddActExecute);
    KankyoSetAct = MakeAction(Q("環境設定(&S)"), 18, true, &TfrmItem::KankyoSetActExecute);
    TMastaSetAct = MakeAction(Q("取引先設定(&T)"), 19, true, &TfrmItem::TMastaSetActExecute);
    OrderAct = MakeAction(Q("生産計画(&O)"), 20, true, &TfrmItem::OrderActExecute);
    SupAct = MakeAction(Q("発注支援(&S)"), 21, true, &TfrmItem::SupActExecute);
    ImportFileAct = MakeAction(Q("ｲﾝﾎﾟｰﾄ(&I)"), 16, true, &TfrmItem::ImportFileActExecute);
    ExportFileAct = MakeAction(Q("ｴｸｽﾎﾟｰﾄ(&E)"), 17, true, &TfrmItem::ExportFileActExecute);
    HelpAct = MakeAction(Q("ヘルプ(&H)"), 9, true, &TfrmItem::HelpActExecute);
    VersionDspAct = MakeAction(Q("ﾊﾞｰｼﾞｮﾝ情報(&A)"), -1, true, &TfrmItem::VersionDspActExecute);
    ItemListFindAct = MakeAction(Q("検索(&S)"), 0, true, &TfrmItem::ItemListFindActExecute);
    ItemListFindAct->setToolTip(Q("検索"));
    CompareAct = MakeAction(Q("構成比較(&M)..."), -1, true, &TfrmItem::CompareActExecute);
    ReplaceAct = MakeAction(Q("一括置換(&R)..."), -1, true, &TfrmItem::ReplaceActExecute);
    CopyStructAct = MakeAction(Q("構成コピー(&Y)..."), -1, true, &TfrmItem::CopyStructActExecute);
    HistoryAct = MakeAction(Q("変更履歴(&H)..."), -1, true, &TfrmItem::HistoryActExecute);
}

void TfrmItem::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(Q("ﾌｧｲﾙ(&F)"));
    file->addActions({FileNewAct, FileOpenAct, FileConnectAct, FileSaveAct});
    file->addSeparator();
    file->addAction(FileCompactAct);
    file->addSeparator();
    file->addActions({PrintAct, LabelPrintAct});
    file->addSeparator();
    file->addAction(ProgramEndAct);

    QMenu* edit = bar->addMenu(Q("編集(&E)"));
    edit->addAction(PartsFormCallAct);
    edit->addSeparator();
    edit->addActions({ItemEditAct, ItemAddAct, ItemDelAct, ItemCopyAddAct});
    edit->addSeparator();
    edit->addActions({CompareAct, ReplaceAct, CopyStructAct});

    QMenu* tools = bar->addMenu(Q("ﾂｰﾙ(&T)"));
    tools->addActions({KankyoSetAct, TMastaSetAct, OrderAct, SupAct});
    tools->addSeparator();
    tools->addActions({ImportFileAct, ExportFileAct});
    tools->addSeparator();
    tools->addAction(HistoryAct);

    QMenu* help = bar->addMenu(Q("ﾍﾙﾌﾟ(&H)"));
    help->addAction(HelpAct);
    help->addSeparator();
    help->addAction(VersionDspAct);

    // The list's context menu shares the actions of the menu bar. Enabling or disabling one
    // therefore changes it in every place it appears.
    mnuListView = new QMenu(this);
    mnuListView->setObjectName(QStringLiteral("mnuListView"));
    mnuListView->addActions({ItemAddAct, ItemCopyAddAct, ItemEditAct, ItemDelAct});
    mnuListView->addSeparator();
    mnuListView->addAction(PartsFormCallAct);
    mnuListView->addSeparator();
    mnuListView->addActions({CompareAct, ReplaceAct, CopyStructAct});
    mnuListView->addSeparator();
    mnuListView->addAction(LabelPrintAct);
}

void TfrmItem::BuildBands() {
    tbarTool = new TCoolBand(Q("ｺﾏﾝﾄﾞ"), kToolBandDesignWidth, this);
    tbarTool->setObjectName(QStringLiteral("tbarTool"));
    tbarTool->setMinimumSize(300, 31);
    struct Button {
        QAction* action;  // nullptr: separator
        const char* hint;
    };
    // An entry with a null action stands for a separator.
    const Button buttons[] = {
        {ProgramEndAct, "終了"},      {PrintAct, "印刷"},         {nullptr, nullptr},
        {PartsFormCallAct, "構成表"}, {nullptr, nullptr},         {ItemEditAct, "ｱｲﾃﾑ編集"},
        {ItemAddAct, "ｱｲﾃﾑ追加"},     {ItemDelAct, "ｱｲﾃﾑ削除"},   {ItemCopyAddAct, "ｱｲﾃﾑｺﾋﾟｰして追加"},
        {nullptr, nullptr},           {KankyoSetAct, "環境設定"}, {TMastaSetAct, "取引先設定"},
        {OrderAct, "生産計画"},       {SupAct, "発注支援"},       {nullptr, nullptr},
        {HelpAct, "ヘルプ"},
    };
    for (const auto& b : buttons) {
        if (!b.action) {
            tbarTool->addSeparator();
            continue;
        }
        // The hint is the action's tool tip; menus do not show it.
        b.action->setToolTip(Q(b.hint));
        tbarTool->addAction(b.action);
        // Every button has the same narrow width of 25 pixels.
        if (QWidget* w = tbarTool->widgetForAction(b.action)) w->setFixedWidth(25);
    }

    pnlSearch = new TCoolBand(Q("検索"), kSearchBandDesignWidth, this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setMinimumHeight(29);
    edtFind = new QLineEdit(pnlSearch);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setMinimumWidth(60);
    edtFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pnlSearch->addWidget(edtFind);
    auto makeCheck = [&](const char* caption, const char* name) {
        auto* c = new QCheckBox(Q(caption), pnlSearch);
        c->setObjectName(QString::fromLatin1(name));
        pnlSearch->addWidget(c);
        return c;
    };
    chkSet = makeCheck("ｾｯﾄ", "chkSet");
    chkHontai = makeCheck("本体", "chkHontai");
    chkUnit = makeCheck("ﾕﾆｯﾄ", "chkUnit");
    chkParts = makeCheck("ﾊﾟｰﾂ", "chkParts");
    btnFind = new QToolButton(pnlSearch);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    KeepShortcutLetter(ItemListFindAct);
    btnFind->setDefaultAction(ItemListFindAct);
    btnFind->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnFind->setFixedWidth(25);
    pnlSearch->addWidget(btnFind);
    // Return in the text box searches as the button does.
    connect(edtFind, &QLineEdit::returnPressed, ItemListFindAct, &QAction::trigger);
}

void TfrmItem::BuildList() {
    lvMain = new TListView(this);
    lvMain->setObjectName(QStringLiteral("lvMain"));
    // The selection stays visible when the list loses the focus.
    QPalette p = lvMain->palette();
    // The inactive highlight colours are copied from the active ones.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    lvMain->setPalette(p);
    lvMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuListView->popup(lvMain->viewport()->mapToGlobal(pos)); });
    // A click gives the column's position, which lvMainColumnClick turns into the next sort
    // column.
    connect(lvMain, &TListView::columnClicked, this, [this](int position) { lvMainColumnClick(position); });
    connect(lvMain, &TListView::selectionChangedRows, this, [this] { lvMainSelectItem(); });
    setCentralWidget(lvMain);

    // The first panel has a fixed width. The second takes the rest of the bar and holds the hit
    // count, right-aligned.
    sbarPanel0 = new QLabel(this);
    sbarPanel0->setFixedWidth(200);
    sbarPanel1 = new QLabel(this);
    sbarPanel1->setObjectName(QStringLiteral("sbarPanel1"));
    sbarPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->setObjectName(QStringLiteral("sbarMain"));
    statusBar()->addWidget(sbarPanel0);
    statusBar()->addWidget(sbarPanel1, 1);
    statusBar()->setSizeGripEnabled(true);
}

void TfrmItem::ApplySettings(const sMainSettings& s) {
    chkHontai->setChecked(s.chkBody);
    chkUnit->setChecked(s.chkUnit);
    chkParts->setChecked(s.chkParts);
    chkSet->setChecked(s.chkSet);
    // The first band always begins a row, so COOL_1B changes nothing.
    ArrangeBands(this, s.toolBarFirst ? tbarTool : pnlSearch, s.toolBarFirst ? pnlSearch : tbarTool, s.break2, s.width1,
                 s.width2);
    // The same "FM_" prefix SaveSettings writes under.
    LoadFormGeometry(this, QStringLiteral("FM_"), kMainDesignWidth, kMainDesignHeight);
}

bool TfrmItem::SaveSettings() {
    // Everything is collected from the widgets first. Only the writing runs inside
    // SaveSettingsAtExit.
    sMainSettings s;
    s.path = Dao ? Dao->GetPath() : std::string();
    s.chkBody = chkHontai->isChecked();
    s.chkUnit = chkUnit->isChecked();
    s.chkParts = chkParts->isChecked();
    s.chkSet = chkSet->isChecked();
    TCoolBand* first = nullptr;
    TCoolBand* second = nullptr;
    BandLayout(this, tbarTool, pnlSearch, &first, &second, &s.break2);
    s.toolBarFirst = first == tbarTool;
    // Always written as true, matching ApplySettings, which ignores it.
    s.break1 = true;
    s.width1 = first->width();
    s.width2 = second->width();
    QList<int> widths = lvMain->ColumnWidths();
    // At most four widths are kept, and fewer if the list reports fewer columns.
    for (int i = 0; i < 4 && i < widths.size(); ++i) s.columns[i] = widths[i];
    return SaveSettingsAtExit([&] {
        IniFile ini = AppSettings();
        SaveMainSettings(ini, s);
        SaveFormGeometry(this, QStringLiteral("FM_"));
    });
}

// ---------------------------------------------------------------------------
// The list

void TfrmItem::InitList(bool rebuildColumns) {
    TListModel* m = lvMain->Model();
    // The rows and the hit count are cleared together, so a count never describes rows that are
    // not shown.
    m->Clear();
    // The count belongs to the rows shown.
    sbarPanel1->clear();
    if (rebuildColumns) {
        m->SetColumns({Q("品番"), Q("通称名"), Q("形態"), Q("規格")});
        auto w = LoadListColumnWidths(AppSettings());
        lvMain->SetColumnWidths({w[0], w[1], w[2], w[3]});
    }
    m->SetSortMark(SortColumn);
    // With the list now empty, printing is disabled until a search finds rows.
    UpdatePrintAction();
}

// When selectCode is not empty, the first row whose code equals it is selected after the search. A
// code the current filters exclude selects nothing.
void TfrmItem::SearchItem(const QString& selectCode) {
    std::vector<int> categories =
        CheckedCategories(chkHontai->isChecked(), chkUnit->isChecked(), chkParts->isChecked(), chkSet->isChecked());
    // With no category checked the list is left as it was, and no search runs.
    if (categories.empty()) {
        Platform().Info(Q(kMsgNoCategory));
        return;
    }
    // A search that ends with an engine error leaves an empty list without a
    // count; the cursor and the painting come back on their own.
    InitList(false);
    {
        WaitCursor wait;
        UpdatesSuspended suspended(lvMain);
        // The search uses the checked categories and the text of the search box as they are now.
        std::vector<sItemRow> found =
            RunItemSearch(Dao->GetDatabase(), ItemSearchSql(categories, ToStd(edtFind->text())));
        // The count is taken before sorting; sorting does not change it.
        sbarPanel1->setText(ToQ(HitCountText(static_cast<long long>(found.size()))));
        // Sorted once, before the rows go into the list.
        SortItemRows(found, SortColumn);
        std::vector<ListRow> rows;
        rows.reserve(found.size());
        for (auto& r : found) {
            ListRow row;
            row.texts = QStringList{ToQ(r.cd), ToQ(r.name), ToQ(r.keitai), ToQ(r.kikaku)};
            row.image = r.image;
            rows.push_back(std::move(row));
        }
        lvMain->Model()->SetRows(std::move(rows));
    }
    if (!selectCode.isEmpty()) {
        for (int i = 0; i < lvMain->Model()->Count(); ++i) {
            if (lvMain->Model()->Row(i).texts.value(0) == selectCode) {
                lvMain->SelectRow(i);
                break;
            }
        }
    }
    UpdatePrintAction();
}

void TfrmItem::UpdatePrintAction() {
    // Labels follow printing, so both are available exactly when the list has rows.
    PrintAct->setEnabled(lvMain->Model()->Count() > 0);
    LabelPrintAct->setEnabled(PrintAct->isEnabled());
}

void TfrmItem::lvMainColumnClick(int position) {
    // NextSortColumn decides from the current column and the clicked position. The rows are then
    // re-sorted in place, without a new search.
    SortColumn = NextSortColumn(SortColumn, position);
    lvMain->Model()->Sort(SortColumn);
    lvMain->Model()->SetSortMark(SortColumn);
}

void TfrmItem::lvMainSelectItem() {
    std::vector<int> images;
    // Only the image values of the selected rows decide which actions are enabled.
    for (int r : lvMain->SelectedRows()) images.push_back(lvMain->Model()->Row(r).image);
    sItemActionState s = ItemActionState(images);
    ItemEditAct->setEnabled(s.edit);
    // Edit, delete and copy-add share one state; the structure window has a state of its own.
    ItemDelAct->setEnabled(s.edit);
    ItemCopyAddAct->setEnabled(s.edit);
    PartsFormCallAct->setEnabled(s.parts);
}

// Built from the list's texts, not read again from the database. A missing text yields an empty
// string.
std::vector<sItemRow> TfrmItem::SelectedItems() const {
    std::vector<sItemRow> out;
    for (int r : lvMain->SelectedRows()) {
        const ListRow& row = lvMain->Model()->Row(r);
        sItemRow item;
        item.cd = ToStd(row.texts.value(0));
        item.name = ToStd(row.texts.value(1));
        item.keitai = ToStd(row.texts.value(2));
        item.kikaku = ToStd(row.texts.value(3));
        item.image = row.image;
        out.push_back(std::move(item));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Data file commands

bool TfrmItem::HasDataFile(bool search) {
    // The search flag chooses which of the two no-file messages is shown.
    if (Dao->GetPath().empty()) {
        Platform().Info(ToQ(NoDataFileMessage(search)));
        return false;
    }
    if (DataFileMissing(*Dao)) {
        // Working on a file that is gone would write into nothing: drop it.
        Platform().Info(ToQ(MissingDataFileMessage(Dao->GetPath())));
        // The file is closed first, and FileLost then resets the caption and empties the list.
        Dao->Close();
        FileLost();
        return false;
    }
    return true;
}

void TfrmItem::SetCaptionFor(const std::string& path) { setWindowTitle(ToQ(DataFileCaption(path))); }

void TfrmItem::FileLost() {
    setWindowTitle(Q(kDesignCaption));
    InitList(false);
}

namespace {

FileDialogOptions DataFileDialog(const char* title, bool save) {
    FileDialogOptions o;
    o.title = Q(title);
    o.filter = Q(kDataFileFilter);
    // Saving appends "mdb" when no extension is typed, and asks before writing over a file.
    // Opening accepts only an existing file.
    o.defaultExt = save ? QStringLiteral("mdb") : QString();
    o.overwritePrompt = save;
    o.mustExist = !save;
    return o;
}

// The save dialog of 新規作成 and 名前をつけて保存: the chosen name, or "" when
// cancelled or when the file may not be written over (the dialog refuses
// read-only files).
std::string AskTargetFile(const char* title) {
    QString name = Platform().SaveFileName(DataFileDialog(title, true));
    if (name.isEmpty()) return std::string();
    std::string n = ToStd(name);
    // The rule's message is shown and the name dropped, so the caller sees the same empty result
    // as a cancel.
    return Refused(TargetFileMessage(n)) ? std::string() : n;
}

}  // namespace

void TfrmItem::FileNewActExecute() {
    std::string n = AskTargetFile("新規作成");
    if (n.empty()) return;
    // A failed creation ends as a lost file: the caption is reset and the list emptied.
    if (NewDataFile(*Dao, n)) {
        InitList(false);
        SetCaptionFor(n);
    } else {
        FileLost();
    }
}

void TfrmItem::FileOpenActExecute() {
    QString name = Platform().OpenFileName(DataFileDialog("ﾌｧｲﾙを開く", false));
    if (name.isEmpty()) return;
    OpenNamed(ToStd(name));
}

void TfrmItem::FileConnectActExecute() {
    TfrmConnect dialog(this);
    if (Platform().ShowModal(&dialog) != QDialog::Accepted) return;
    // The server address from the dialog goes the same way as a file name.
    OpenNamed(dialog.Uri());
}

void TfrmItem::OpenNamed(const std::string& n) {
    // The caption and list are reset only when a file was open before and none is open after. With
    // none open before, they already show the no-file state.
    bool hadFile = !Dao->GetPath().empty();
    switch (OpenDataFile(*Dao, n)) {
        case OpenResult::Opened:
            InitList(false);
            SetCaptionFor(n);
            return;
        case OpenResult::OldVersion: Platform().Info(Q(kMsgOldVersion)); break;
        case OpenResult::Failed: break;
    }
    if (hadFile && Dao->GetPath().empty()) FileLost();
}

// The new name is asked for only after the open file is known to exist.
void TfrmItem::FileSaveActExecute() {
    // With no file open there is nothing to copy.
    if (!HasDataFile(false)) return;
    std::string n = AskTargetFile("名前をつけて保存");
    if (n.empty()) return;
    std::string error;
    switch (SaveDataFileAs(*Dao, n, &error)) {
        // After a successful copy the caption names the new file.
        case SaveAsResult::Saved: SetCaptionFor(n); return;
        case SaveAsResult::CopyFailed: Platform().Info(ToQ(error)); break;
        // No message here for OpenFailed.
        case SaveAsResult::OpenFailed: break;
    }
    // Whatever failed, when no file remains open the window shows the no-file state.
    if (Dao->GetPath().empty()) FileLost();
}

void TfrmItem::FileCompactActExecute() {
    if (!HasDataFile(true)) return;
    // A read-only file is refused before the question is asked.
    if (DataFileReadOnly(*Dao)) {
        Platform().Info(Q(kMsgCompactReadOnly));
        return;
    }
    if (!Platform().Question(Q(kMsgCompactQuestion))) return;
    std::string note;
    {
        WaitCursor wait;
        note = CompactDataFile(*Dao);
    }
    // When compaction leaves no file open, the lost-file state replaces the done message.
    if (Dao->GetPath().empty()) {
        FileLost();
        return;
    }
    // Any note from the compaction follows the done message on a line of its own.
    Platform().Info(note.empty() ? Q(kMsgCompactDone) : ToQ(std::string(kMsgCompactDone) + "\n" + note));
}

// ---------------------------------------------------------------------------
// Item commands

void TfrmItem::ItemListFindActExecute() {
    if (!HasDataFile(true)) return;
    SearchItem(QString());
}

void TfrmItem::PartsFormCallActExecute() {
    if (!HasDataFile(false)) return;
    std::vector<sItemRow> rows = SelectedItems();
    if (Refused(SelectionMessage(ItemCommand::PartsForm, static_cast<int>(rows.size())))) return;
    int n = static_cast<int>(rows.size());
    // The window's code list is sized first and then filled with indices 1 to n, one per selected
    // row in list order.
    frmParts->CdListInit(n);
    for (int k = 1; k <= n; ++k) frmParts->CdListAdd(k, ToQ(rows[static_cast<size_t>(k - 1)].cd));
    {
        WaitCursor wait;
        frmParts->LoadStructure();
    }
    // Repainted before the modal loop starts, so it never shows stale contents.
    frmParts->repaint();
    Platform().ShowModal(frmParts);
}

// After an accepted edit, the list is searched again and the code the item window returns is
// selected. A new or renamed item thus appears selected, if the current filters include it.
void TfrmItem::EditItem(int mode, const QString& code) {
    frmMasItem->SetMode(mode);
    frmMasItem->Prepare(code);
    Platform().ShowModal(frmMasItem);
    if (!frmMasItem->IsCancelled()) SearchItem(frmMasItem->GetCode());
}

void TfrmItem::ItemEditActExecute() {
    if (!HasDataFile(false)) return;
    std::vector<sItemRow> rows = SelectedItems();
    if (Refused(SelectionMessage(ItemCommand::Edit, static_cast<int>(rows.size())))) return;
    const std::string& code = rows.front().cd;
    // Mode 1 for an item used in a structure, otherwise mode 3.
    EditItem(UsedInStructure(Dao->GetDatabase(), code) ? 1 : 3, ToQ(code));
}

void TfrmItem::ItemAddActExecute() {
    if (!HasDataFile(false)) return;
    // Adding and copy-adding both use mode 0; only copy-adding passes a code to start from.
    EditItem(0, QString());
}

void TfrmItem::ItemCopyAddActExecute() {
    if (!HasDataFile(false)) return;
    std::vector<sItemRow> rows = SelectedItems();
    if (Refused(SelectionMessage(ItemCommand::CopyAdd, static_cast<int>(rows.size())))) return;
    EditItem(0, ToQ(rows.front().cd));
    // Kept only when the copy was accepted; a cancel leaves the previous pair for
    // CopyStructActExecute.
    if (!frmMasItem->IsCancelled()) {
        copySource_ = rows.front().cd;
        copyTarget_ = ToStd(frmMasItem->GetCode());
    }
}

void TfrmItem::ItemDelActExecute() { DeleteItems(); }

void TfrmItem::DeleteItems() {
    if (!HasDataFile(false)) return;
    std::vector<sItemRow> rows = SelectedItems();
    if (Refused(SelectionMessage(ItemCommand::Delete, static_cast<int>(rows.size())))) return;
    // A single selected item used in a structure refuses the whole deletion, before any question
    // is asked.
    for (const auto& r : rows) {
        if (UsedInStructure(Dao->GetDatabase(), r.cd)) {
            Platform().Info(Q(kMsgUsedInStructure));
            return;
        }
    }
    sDeleteQuestion q = DeleteQuestion(rows);
    frmMsg->lbl01->setText(ToQ(q.lbl01));
    frmMsg->lbl02->setText(ToQ(q.lbl02));
    frmMsg->lbl03->setText(ToQ(q.lbl03));
    // Reset before showing, so a dialog closed without an answer counts as no. Only an answer of 1
    // deletes.
    frmMsg->SetAnswer(0);
    Platform().ShowModal(frmMsg);
    if (frmMsg->GetAnswer() != 1) return;
    std::vector<std::string> codes;
    for (const auto& r : rows) codes.push_back(r.cd);
    // All or none; a refused deletion (read-only file) leaves the list as it is.
    HistoryProgram program("Velmo 品目");
    // The list is searched again, with no selection, only when DeleteItemRecords returns 0.
    if (DeleteItemRecords(*Dao, codes) == 0) SearchItem(QString());
}

// Works from the rows shown, in list order, without reading the database.
void TfrmItem::PrintActExecute() {
    int n = lvMain->Model()->Count();
    if (n == 0) {
        Platform().Info(Q(kMsgPrintFirstSearch));
        return;
    }
    std::vector<sItemRow> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ListRow& row = lvMain->Model()->Row(i);
        rows.push_back({ToStd(row.texts.value(0)), ToStd(row.texts.value(1)), ToStd(row.texts.value(2)),
                        ToStd(row.texts.value(3)), row.image});
    }
    frmPrint->InitItemList(n);
    for (const auto& l : ItemListLines(rows))
        frmPrint->AddItemLine(ToQ(l[0]), ToQ(l[1]), ToQ(l[2]), ToQ(l[3]), ToQ(l[4]));
    // The print window receives the lines first and then opens the item report's preview.
    frmPrint->Preview(ReportId::Item);
}

void TfrmItem::LabelPrintActExecute() {
    // Labels need the data file: their contents are read from the database for each code.
    if (!HasDataFile(false)) return;
    int n = lvMain->Model()->Count();
    if (n == 0) {
        Platform().Info(Q(kMsgPrintFirstSearch));
        return;
    }
    // The selected rows, or the whole search result, in list order.
    std::vector<std::string> codes;
    for (const auto& r : SelectedItems()) codes.push_back(r.cd);
    if (codes.empty())
        for (int i = 0; i < n; ++i) codes.push_back(ToStd(lvMain->Model()->Row(i).texts.value(0)));
    std::vector<sLabelItem> items;
    {
        WaitCursor wait;
        items = ReadLabelItems(Dao, codes);
    }
    // The wait cursor ends before printing starts.
    PrintLabels(items, false);
}

// ---------------------------------------------------------------------------
// Other windows

void TfrmItem::KankyoSetActExecute() {
    // The settings are loaded again before each showing, and the partner list is cleared before
    // each showing of its window.
    frmSet->LoadSettings();
    Platform().ShowModal(frmSet);
}

void TfrmItem::TMastaSetActExecute() {
    frmTori->ClearList();
    Platform().ShowModal(frmTori);
}

void TfrmItem::OrderActExecute() {
    if (!HasDataFile(false)) return;
    frmOrder->ResetWindow();
    Platform().ShowModal(frmOrder);
    // The grid widths are saved after each showing, once the window closes.
    frmOrder->SaveGridWidths();
}

void TfrmItem::SupActExecute() {
    if (!HasDataFile(false)) return;
    frmSup->ResetWindow();
    Platform().ShowModal(frmSup);
    frmSup->SaveGridWidths();
}

void TfrmItem::RunInpExp(int mode) {
    // The CSV dialog opens the data file with a connection of its own.
    std::string path = Dao->GetPath();
    // When no file is open, nothing is closed, and the destructor below reopens nothing.
    if (!path.empty()) Dao->Close();
    struct Reopen {
        TfrmItem* w;
        std::string path;
        // Runs when RunInpExp leaves, also on an exception from the dialog. A nonzero result from
        // OpenDatabase leaves the window in the lost-file state.
        ~Reopen() {
            if (!path.empty() && w->Dao->OpenDatabase(path) != 0) w->FileLost();
        }
    } reopen{this, path};
    // Mode 0 is import and mode 1 is export, as the two handlers below pass.
    frmInpExp->SetMode(mode);
    frmInpExp->Prepare();
    Platform().ShowModal(frmInpExp);
}

void TfrmItem::ImportFileActExecute() { RunInpExp(0); }
void TfrmItem::ExportFileActExecute() { RunInpExp(1); }

void TfrmItem::HelpActExecute() { OpenHelpPage(); }

void TfrmItem::VersionDspActExecute() { Platform().ShowModal(frmVersion); }

// Closing the main window ends app.exec in main, after which DestroyWindows runs.
void TfrmItem::ProgramEndActExecute() { close(); }

// ---------------------------------------------------------------------------
// The structure tools: windows of their own, opened with the selected item.

namespace {
// A code is passed only when exactly one row is selected. With none or several, the tool opens
// without one.
QString SelectedCode(const std::vector<sItemRow>& rows) { return rows.size() == 1 ? ToQ(rows.front().cd) : QString(); }
}  // namespace

void TfrmItem::CompareActExecute() {
    if (!HasDataFile(false)) return;
    // The structure tools are made on the stack and destroyed when the handler returns.
    TfrmCompare w(this);
    w.Prepare(SelectedCode(SelectedItems()));
    Platform().ShowModal(&w);
}

void TfrmItem::ReplaceActExecute() {
    if (!HasDataFile(false)) return;
    TfrmReplace w(this);
    w.Prepare(SelectedCode(SelectedItems()));
    Platform().ShowModal(&w);
}

void TfrmItem::HistoryActExecute() {
    if (!HasDataFile(false)) return;
    // The empty code asks for the history without narrowing it to one item.
    ShowHistory(QString());
}

void TfrmItem::CopyStructActExecute() {
    if (!HasDataFile(false)) return;
    // Compared with copyTarget_, which only an accepted ｱｲﾃﾑｺﾋﾟｰ追加 sets.
    QString selected = SelectedCode(SelectedItems());
    TfrmCopyStruct w(this);
    // The item just made by ｱｲﾃﾑｺﾋﾟｰ追加 receives its source's structure;
    // any other item is the source.
    if (!selected.isEmpty() && ToStd(selected) == copyTarget_)
        w.Prepare(ToQ(copySource_), selected);
    else
        w.Prepare(selected, QString());
    Platform().ShowModal(&w);
}
