/*
 * Drives the structure copy dialog around a single preview held in preview_. ﾌﾟﾚﾋﾞｭｰ asks
 * clsStructCopy::Preview for the lines of the source code, and ShowPreview lists them, with
 * refused lines in red. ｺﾋﾟｰ applies that preview only when no line is refused and the user
 * confirms. Forget drops the preview and clears the view; it runs whenever either code is edited
 * by hand and after a successful copy, so ｺﾋﾟｰ always needs a fresh preview. copied_ records
 * success for the caller.
 */
#include "app/structure/ufcopystruct.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/platform/platform.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/winutil.h"
#include "common/ucommon.h"
#include "core/structure/structtools.h"
#include "datastore/history.h"

TfrmCopyStruct::TfrmCopyStruct(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCopyStruct"));
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [構成コピー]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    actPreview = new QAction(QStringLiteral("ﾌﾟﾚﾋﾞｭｰ(&V)"), this);
    actCopy = new QAction(QStringLiteral("ｺﾋﾟｰ(&O)"), this);
    actClose = new QAction(QStringLiteral("閉じる(&X)"), this);
    // Both commands run through RunCommand; 閉じる closes the dialog directly.
    connect(actPreview, &QAction::triggered, this, [this] { RunCommand([this] { actPreviewExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { RunCommand([this] { actCopyExecute(); }); });
    connect(actClose, &QAction::triggered, this, &QDialog::close);
    // Each button copies its action's caption and triggers the action. Auto-default is off so that
    // Enter goes to the preview button, which is made the default below.
    auto button = [this](QAction* a) {
        auto* b = new QPushButton(a->text(), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        return b;
    };

    edtFrom = new QLineEdit(this);
    edtFrom->setObjectName(QStringLiteral("edtFrom"));
    edtTo = new QLineEdit(this);
    edtTo->setObjectName(QStringLiteral("edtTo"));
    lblFromName = new QLabel(this);
    lblToName = new QLabel(this);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(new QLabel(QStringLiteral("ｺﾋﾟｰ元 品番"), this), 0, 0);
    grid->addWidget(edtFrom, 0, 1);
    grid->addWidget(lblFromName, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("ｺﾋﾟｰ先 品番"), this), 1, 0);
    grid->addWidget(edtTo, 1, 1);
    grid->addWidget(lblToName, 1, 2);
    QPushButton* preview = button(actPreview);
    preview->setDefault(true);
    grid->addWidget(preview, 1, 3);
    grid->setColumnStretch(2, 1);
    edtFrom->setMinimumWidth(160);
    edtTo->setMinimumWidth(160);

    lvLines = new QTreeWidget(this);
    lvLines->setObjectName(QStringLiteral("lvLines"));
    lvLines->setRootIsDecorated(false);
    lvLines->setHeaderLabels({QStringLiteral("子品番"), QStringLiteral("通称名"), QStringLiteral("員数"),
                              QStringLiteral("管理対象"), QStringLiteral("チェック済"), QStringLiteral("理由")});
    // The widths follow the six header labels in order.
    const int widths[] = {130, 200, 60, 60, 70, 240};
    for (int i = 0; i < 6; ++i) lvLines->setColumnWidth(i, widths[i]);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addStretch(1);
    buttons->addWidget(button(actCopy));
    buttons->addWidget(button(actClose));
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    sbarCounts = new QLabel(status);
    status->addWidget(sbarCounts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(grid);
    layout->addWidget(lvLines, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);
    resize(760, 420);
    // textEdited fires on typing but not on setText, so a hand edit throws away the preview. This
    // stops ｺﾋﾟｰ from applying lines made for other codes.
    for (QLineEdit* e : {edtFrom, edtTo}) connect(e, &QLineEdit::textEdited, this, [this] { Forget(); });
}

TfrmCopyStruct::~TfrmCopyStruct() = default;

void TfrmCopyStruct::Prepare(const QString& from, const QString& to) {
    edtFrom->setText(from);
    edtTo->setText(to);
    copied_ = false;
    Forget();
    // With both codes given, the preview runs in quiet mode, so a refusal shows in the status bar
    // instead of a message box.
    if (!from.isEmpty() && !to.isEmpty()) Try(true);
    (from.isEmpty() ? edtFrom : edtTo)->setFocus();
}

void TfrmCopyStruct::Forget() {
    preview_.reset();
    lvLines->clear();
    lblFromName->clear();
    lblToName->clear();
    sbarCounts->clear();
}

bool TfrmCopyStruct::Try(bool quiet) {
    // Forget runs first, so a failed preview leaves no earlier preview behind. Both codes are
    // trimmed before they are passed to Preview.
    Forget();
    try {
        WaitCursor wait;
        preview_ = std::make_unique<sCopyPreview>(
            clsStructCopy(&MainDao()).Preview(Trim(ToStd(edtFrom->text())), Trim(ToStd(edtTo->text()))));
    } catch (const StructToolError& e) {
        // Quiet mode keeps the error text in the status bar, which Forget cleared just before.
        if (!quiet)
            Platform().Info(ToQ(e.what()));
        else
            sbarCounts->setText(ToQ(e.what()));
        return false;
    }
    ShowPreview();
    return true;
}

void TfrmCopyStruct::actPreviewExecute() { Try(false); }

void TfrmCopyStruct::ShowPreview() {
    lvLines->clear();
    if (!preview_) return;
    lblFromName->setText(ToQ(preview_->fromName));
    lblToName->setText(ToQ(preview_->toName));
    for (const sCopyLine& l : preview_->lines) {
        auto* item = new QTreeWidgetItem(lvLines);
        item->setText(0, ToQ(l.child));
        item->setText(1, ToQ(l.childName));
        item->setText(2, QString::number(l.quantity));
        // A flag value of 1 shows as ○, and any other value shows blank.
        item->setText(3, l.kflg == 1 ? QStringLiteral("○") : QString());
        item->setText(4, l.cflg == 1 ? QStringLiteral("○") : QString());
        item->setText(5, ToQ(l.reason));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        for (int c : {3, 4}) item->setTextAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
        // A line with a reason is refused, and all six of its cells are drawn in red.
        if (!l.reason.empty())
            for (int c = 0; c < 6; ++c) item->setForeground(c, QColor(200, 0, 0));
    }
    // The first count is all lines in the preview; the second is the number Refused() reports.
    sbarCounts->setText(QStringLiteral("ｺﾋﾟｰする構成: %1件　不可: %2件")
                            .arg(static_cast<int>(preview_->lines.size()))
                            .arg(preview_->Refused()));
}

void TfrmCopyStruct::actCopyExecute() {
    if (!preview_) {
        Platform().Info(QStringLiteral("ﾌﾟﾚﾋﾞｭｰを行ってから、ｺﾋﾟｰしてください。"));
        return;
    }
    sCopyResult r;
    // The confirmation and Apply happen only when no line is refused. A HistoryProgram object
    // stays alive across the Apply call.
    if (preview_->Refused() == 0) {
        QString question = QStringLiteral("品番[") + ToQ(preview_->from) + QStringLiteral("]の構成 ") +
                           QString::number(static_cast<int>(preview_->lines.size())) + QStringLiteral("件を品番[") +
                           ToQ(preview_->to) + QStringLiteral("]にｺﾋﾟｰします。よろしいですか？");
        if (!Platform().Question(question, QStringLiteral("情報"), false)) return;
        WaitCursor wait;
        HistoryProgram program("Velmo 構成コピー");
        r = clsStructCopy(&MainDao()).Apply(*preview_);
    } else {
        // With refusals, no Apply runs; r collects just the refused lines for CopyRefusalMessage.
        for (const auto& l : preview_->lines)
            if (!l.reason.empty()) r.lines.push_back(l);
    }
    if (!r.written) {
        Platform().Info(ToQ(CopyRefusalMessage(r)));
        return;
    }
    copied_ = true;
    // The count reported is the number of lines in Apply's result. It is read from r, so it is
    // unaffected by the Forget that follows.
    size_t n = r.lines.size();
    // The preview is dropped after success, so pressing ｺﾋﾟｰ again needs a new preview.
    Forget();
    QString done = QString::number(static_cast<int>(n)) + QStringLiteral("件の構成をｺﾋﾟｰしました。");
    sbarCounts->setText(done);
    Platform().Info(done);
}
