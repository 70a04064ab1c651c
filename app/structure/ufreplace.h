// TfrmReplace: 一括置換. The child OLD replaced by NEW (or removed) in every
// line that holds it, after a preview: ﾌﾟﾚﾋﾞｭｰ lists every line with what will
// happen to it, and the lines that cannot change with why; the user unticks
// the parents to leave alone and runs 実行, which writes nothing while a
// refused line is still ticked. The rules are core's
// (core/structure/structreplace.h); a window that shows the structure hears
// of the lines written through Written.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "core/structure/structreplace.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

class TfrmReplace : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReplace(QWidget* parent = nullptr);
    ~TfrmReplace() override;

    // OLD is the code given; the rest is empty, replace chosen.
    void Prepare(const QString& oldCode);

    void actPreviewExecute();
    void actRunExecute();
    void actTickAllExecute();
    void actUntickAllExecute();

    // The lines written, after each write.
    std::function<void(const sReplacePreview& preview, const sReplaceResult& result)> Written;

    QLineEdit* edtOld = nullptr;
    QRadioButton* rbReplace = nullptr;
    QRadioButton* rbRemove = nullptr;
    QLineEdit* edtNew = nullptr;
    QLineEdit* numInzu = nullptr;  // empty: each line keeps its quantity
    QCheckBox* chkMerge = nullptr;
    QTreeWidget* lvLines = nullptr;  // one row per parent, ticked to be written
    QLabel* sbarCounts = nullptr;
    QAction* actPreview = nullptr;
    QAction* actRun = nullptr;
    QAction* actTickAll = nullptr;
    QAction* actUntickAll = nullptr;
    QAction* actClose = nullptr;

    const sReplacePreview* Preview() const { return preview_.get(); }

private:
    // What the fields ask for; false (after the message) when they cannot.
    bool Request(sReplaceRequest& r);
    void ShowPreview();
    void ShowCounts();
    void Forget();  // a field changed: the preview no longer stands
    void EnableFields();

    std::unique_ptr<sReplacePreview> preview_;
};
