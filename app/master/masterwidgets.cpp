/*
 * Shared building blocks for the master dialogs. It provides a captioned radio-button group laid
 * out in a grid, a line-edit factory with length limits and input-method hints, and key filters
 * that swallow unwanted typed characters. It also provides a dialog base that restores and
 * remembers its position under the PREFORM keys, a standard page grid, and a bottom row holding a
 * message, OK and Cancel. NewEdit records each edit's designed length so that ClearEdit can
 * restore it after SetEditText has widened the limit for a longer loaded value.
 */
#include "app/master/masterwidgets.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/platform/platform.h"
#include "app/widgets/winutil.h"
#include "common/settings.h"
#include "common/ucommon.h"

// Each button's id is its item index, and buttons fill the grid row by row; with 4 columns, item 5
// lands at row 1, column 1.
TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(16);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
    }
    // Equal stretch makes the columns share the box's width evenly.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    // clicked carries the button id, which is the item index.
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::clicked);
}

// Returns -1 while no button is checked.
int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    // An index with no button leaves the current choice as it is.
    if (auto* b = group_->button(index)) b->setChecked(true);
}

int TRadioGroup::Count() const { return static_cast<int>(group_->buttons().size()); }

namespace {

// Property name under which NewEdit stores the length limit set at creation, read back by
// ClearEdit.
const char* kDesignLimit = "designMaxLength";

// Swallows typed characters outside the allowed set. Control characters
// (shortcuts such as Ctrl+C) and keys without text pass, as do pasted texts.
class KeyCharFilter : public QObject {
public:
    KeyCharFilter(QObject* parent, bool numeric) : QObject(parent), numeric_(numeric) {}
    // Returning true consumes the key press, so one rejected character drops the whole event.
    // Numeric edits ask NumKeyFilter (zero means reject); the others accept only '0' to '9'.
    // Characters above 127 are rejected in both modes.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent*>(e)->text();
            for (QChar ch : t) {
                char16_t c = ch.unicode();
                if (c < 32 || c == 127) continue;
                if (c > 127) return true;
                if (numeric_ ? NumKeyFilter(static_cast<char>(c)) == 0 : (c < '0' || c > '9')) return true;
            }
        }
        // Text composed by an input method is never a plain digit.
        if (e->type() == QEvent::InputMethod && !static_cast<QInputMethodEvent*>(e)->commitString().isEmpty())
            return true;
        return QObject::eventFilter(o, e);
    }

private:
    bool numeric_;
};

}  // namespace

// A zero or negative width or maxLength keeps Qt's default. Hiragana, HalfKatakana and Default set
// no hints.
QLineEdit* NewEdit(QWidget* parent, int maxLength, ImeMode ime, int width) {
    auto* e = new QLineEdit(parent);
    if (width > 0) e->setFixedWidth(width);
    if (maxLength > 0) {
        e->setMaxLength(maxLength);
        e->setProperty(kDesignLimit, maxLength);
    }
    switch (ime) {
        case ImeMode::Off: e->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText); break;
        case ImeMode::Digits: e->setInputMethodHints(Qt::ImhDigitsOnly); break;
        case ImeMode::Number: e->setInputMethodHints(Qt::ImhFormattedNumbersOnly); break;
        case ImeMode::Hiragana:
        case ImeMode::HalfKatakana:
        case ImeMode::Default: break;  // the input method stays as the user has it
    }
    return e;
}

void SetEditText(QLineEdit* e, const QString& text) {
    // setText would cut text longer than the limit, so the limit grows to fit: with a limit of 10,
    // a 12-character value raises it to 12 until ClearEdit resets it.
    if (text.size() > e->maxLength()) e->setMaxLength(static_cast<int>(text.size()));
    e->setText(text);
}

void ClearEdit(QLineEdit* e) {
    e->clear();
    QVariant limit = e->property(kDesignLimit);
    // Edits created without a designed limit keep whatever limit they last had.
    if (limit.isValid()) e->setMaxLength(limit.toInt());
}

void InstallNumKeyFilter(QLineEdit* e) {
    // The filter is parented to the edit, so it is deleted with it.
    e->installEventFilter(new KeyCharFilter(e, true));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void SetDigitsOnly(QLineEdit* e) { e->installEventFilter(new KeyCharFilter(e, false)); }

TPositionedDialog::TPositionedDialog(QWidget* parent, const char* topKey, const char* leftKey)
    : QDialog(parent), topKey_(topKey), leftKey_(leftKey) {
    IniFile ini = AppSettings();
    // A position is restored only when both keys exist; otherwise known_ stays false and the first
    // show centres the dialog.
    if (!ini.KeyExists("PREFORM", topKey_) || !ini.KeyExists("PREFORM", leftKey_)) return;
    top_ = ini.ReadInteger("PREFORM", topKey_, 0);
    left_ = ini.ReadInteger("PREFORM", leftKey_, 0);
    known_ = true;
    move(left_, top_);
}

TPositionedDialog::~TPositionedDialog() {
    if (!known_) return;  // never shown, nothing stored: nothing to remember
    SaveSettingsAtExit([this] {
        AppSettings().WriteStrings("PREFORM", {{topKey_, std::to_string(top_)}, {leftKey_, std::to_string(left_)}});
    });
}

void TPositionedDialog::showEvent(QShowEvent* e) {
    // The first show without a stored position centres the window; from then on the destructor
    // writes the position back.
    if (!known_) {
        CenterWindow(this);
        known_ = true;
    }
    // The position is recorded at every show, so a dialog shown but never moved still saves where
    // it appeared.
    top_ = y();
    left_ = x();
    QDialog::showEvent(e);
}

void TPositionedDialog::moveEvent(QMoveEvent* e) {
    // Moves made while hidden, such as the one in the constructor, are not recorded.
    if (isVisible()) {
        top_ = y();
        left_ = x();
    }
    QDialog::moveEvent(e);
}

QGridLayout* NewPageGrid(QWidget* page) {
    auto* g = new QGridLayout(page);
    g->setContentsMargins(14, 12, 14, 12);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(7);
    g->setColumnMinimumWidth(0, 90);
    return g;
}

// save returns 0 to close the dialog with accept; any other value keeps it open.
sBottomPanel AddBottomPanel(QDialog* dialog, QBoxLayout* root, std::function<int()> save) {
    sBottomPanel p;
    p.message = new QLabel(dialog);
    QFont bold = p.message->font();
    bold.setBold(true);
    p.message->setFont(bold);
    p.ok = new QPushButton(QStringLiteral("OK"), dialog);
    p.ok->setDefault(true);
    p.cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), dialog);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(p.message, 1);
    bottom->addWidget(p.ok);
    bottom->addWidget(p.cancel);
    root->addLayout(bottom);
    // save is moved into the lambda, so it lives as long as the connection does.
    QObject::connect(p.ok, &QPushButton::clicked, dialog, [dialog, save = std::move(save)] {
        RunCommand([&] {
            if (save() == 0) dialog->accept();
        });
    });
    QObject::connect(p.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return p;
}
