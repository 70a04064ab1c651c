/*
 * Shows a non-modal, always-on-top progress window with a drawn animation while a long load runs.
 * TAnimate paints one of two looping animations: a tree whose nodes light up one by one, or a
 * sheet moving between two folders. A timer repaints every 100 ms, and the frame number comes from
 * the elapsed time, not from counting ticks. TfrmPrg chooses the animation and the layout at
 * construction, by whether TREE.avi exists in the program folder. StartAnimation and StopAnimation
 * switch the animation on and off, and showing the window first processes pending non-input
 * events.
 */
#include "app/dialogs/ufprg.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/render/fonts.h"
#include "app/widgets/winutil.h"
#include "common/fileutil.h"

namespace {
// Frame length in milliseconds. It is both the repaint interval and the divisor that turns elapsed
// time into a frame number.
constexpr int kFrameMs = 100;
}

TAnimate::TAnimate(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kFrameMs);
    // Each timeout only schedules a repaint; paintEvent works out which frame to draw.
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TAnimate::SetKind(Kind kind) {
    kind_ = kind;
    update();
}

int TAnimate::Frame() const {
    // An inactive or never-started animation shows frame 1: only the root node lit, or the sheet
    // at the left folder.
    if (!active_ || !clock_.isValid()) return 1;
    // Frames run from 1 to FrameCount and wrap. Example with a FrameCount of 12: 1350 ms elapsed
    // gives 13 % 12 = 1, plus 1, so frame 2.
    return static_cast<int>(clock_.elapsed() / kFrameMs % FrameCount()) + 1;
}

void TAnimate::SetActive(bool active) {
    active_ = active;
    if (active) {
        // Restarting the clock on each activation starts the loop again at frame 1.
        clock_.start();
        timer_.start();
    } else {
        timer_.stop();
    }
    update();
}

void TAnimate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind_ == Kind::Tree)
        PaintTree(p, Frame());
    else
        PaintFileCopy(p, Frame());
}

// A structure tree in 32 by 32: the root box on top, three children and
// their parts below; one more node lights up per frame.
void TAnimate::PaintTree(QPainter& p, int frame) {
    struct Node {
        QRectF box;
        int parent;
    };
    static const Node nodes[] = {
        {{12, 1, 8, 6}, -1}, {{2, 12, 7, 5}, 0},    {{12.5, 12, 7, 5}, 0}, {{23, 12, 7, 5}, 0}, {{0, 23, 5, 4}, 1},
        {{6, 23, 5, 4}, 1},  {{13.5, 23, 5, 4}, 2}, {{21, 23, 5, 4}, 3},   {{27, 23, 5, 4}, 3},
    };
    const int count = static_cast<int>(sizeof nodes / sizeof nodes[0]);
    const int lit = frame <= count ? frame : count;  // the last frames hold the full tree
    p.setPen(QPen(QColor(90, 90, 90), 1));
    for (int i = 1; i < count; ++i) {
        // Each edge is an elbow: from the bottom centre of the parent down to half height, across,
        // then down to the top centre of the child. The loop starts at 1 because node 0 is the
        // root and has no parent.
        QPointF from(nodes[nodes[i].parent].box.center().x(), nodes[nodes[i].parent].box.bottom());
        QPointF to(nodes[i].box.center().x(), nodes[i].box.top());
        p.drawLine(from, QPointF(from.x(), (from.y() + to.y()) / 2));
        p.drawLine(QPointF(from.x(), (from.y() + to.y()) / 2), QPointF(to.x(), (from.y() + to.y()) / 2));
        p.drawLine(QPointF(to.x(), (from.y() + to.y()) / 2), to);
    }
    for (int i = 0; i < count; ++i) {
        // Nodes before lit are blue, the newest lit node is orange and the rest are grey. For
        // example, frame 3 gives nodes 0 and 1 blue and node 2 orange.
        p.setBrush(i < lit ? (i == lit - 1 ? QColor(230, 120, 20) : QColor(40, 110, 200)) : QColor(230, 230, 230));
        p.drawRect(nodes[i].box);
    }
}

// Two folders and a sheet travelling along an arc from the left one to the
// right one.
void TAnimate::PaintFileCopy(QPainter& p, int frame) {
    const double w = width(), h = height();
    auto folder = [&](double x) {
        QRectF body(x, h - 26, 36, 22);
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(245, 205, 90));
        p.drawRect(QRectF(x, h - 30, 14, 5));
        p.drawRect(body);
    };
    const double leftX = 18, rightX = w - 54;
    folder(leftX);
    folder(rightX);
    // t runs from 0 on frame 1 to 1 on the last frame.
    const double t = (frame - 1) / double(FrameCount() - 1);
    const double startX = leftX + 10, endX = rightX + 10;
    const double x = startX + (endX - startX) * t;
    // The arc is a parabola. 4t(1-t) is 0 at both ends and 1 at t = 0.5, so the sheet starts and
    // ends at h - 34 and peaks 0.9·(h - 40) higher at mid-run. With h = 60 the peak is 18 pixels
    // higher.
    const double y = (h - 34) - 4 * (h - 40) * t * (1 - t) * 0.9;
    p.save();
    p.translate(x + 8, y + 10);
    // The sheet tilts from -25° to +25° over the run and turns about its own centre, because the
    // origin was moved there.
    p.rotate(-25 + 50 * t);
    QRectF sheet(-8, -10, 16, 20);
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 120, 200), 1));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(-5, -6 + 4 * i), QPointF(5, -6 + 4 * i));
    p.restore();
}

TfrmPrg::TfrmPrg(QWidget* parent, const QString& programDir)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmPrg"));
    setWindowTitle(QStringLiteral("構造ﾃﾞｰﾀを読み込んでいます...."));
    setFont(DesignPixelFont(12, false));
    setModal(false);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1 = new QLabel(QStringLiteral("しばらくお待ちください・・・"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(DesignPixelFont(12, true));
    Animate1 = new TAnimate(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));

    // With TREE.avi beside the program the window shows the small tree
    // animation beside the text; without it the wide file-copy animation
    // across the top. The tree is drawn by the program: the AVI file only
    // chooses the layout.
    QString dir = programDir.isEmpty() ? QString::fromStdString(ProgramDir()) : programDir;
    // Both layouts share this width; only the height and the placement of the animation and the
    // labels differ.
    const int width = 269;
    if (QFileInfo::exists(dir + QStringLiteral("/TREE.avi"))) {
        Animate1->SetKind(TAnimate::Kind::Tree);
        Animate1->setGeometry(24, 9, 32, 32);
        Label1->setGeometry(81, 17, width - 81, 16);
        lblMsg->setGeometry(6, 47, 257, 16);
        setFixedSize(width, 97);
    } else {
        Animate1->SetKind(TAnimate::Kind::FileCopy);
        Animate1->setGeometry(0, 0, width, 60);
        Label1->setGeometry(65, 80, width - 65, 16);
        lblMsg->setGeometry(6, 64, 257, 16);
        setFixedSize(width, 123);
    }
}

void TfrmPrg::StartAnimation() { Animate1->SetActive(true); }
void TfrmPrg::StopAnimation() { Animate1->SetActive(false); }

void TfrmPrg::setVisible(bool visible) {
    bool appearing = visible && !isVisible();
    QDialog::setVisible(visible);
    // Pending events are processed once, when the window first appears, so it gets drawn even if
    // the caller then keeps the thread busy. User input is excluded, so no clicks or keys are
    // handled during this call.
    if (appearing) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmPrg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CenterWindow(this);
}

// The window has no close button; Escape must not close it either while the
// caller is still working.
void TfrmPrg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(e);
}
