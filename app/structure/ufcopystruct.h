// TfrmCopyStruct: 構成コピー. The direct lines of item A copied to item B, an
// item without lines of its own (typically one just made by ｱｲﾃﾑｺﾋﾟｰ追加):
// ﾌﾟﾚﾋﾞｭｰ lists A's lines and any that would close a loop below B, ｺﾋﾟｰ writes
// them all in one transaction. The rules are core's
// (core/structure/structcopy.h).
#pragma once
#include <QDialog>
#include <memory>

#include "core/structure/structcopy.h"

class QAction;
class QLabel;
class QLineEdit;
class QTreeWidget;

class TfrmCopyStruct : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCopyStruct(QWidget* parent = nullptr);
    ~TfrmCopyStruct() override;

    // The two codes (either may be empty); the preview is made at once when
    // both are given.
    void Prepare(const QString& from, const QString& to);

    void actPreviewExecute();
    void actCopyExecute();

    // True once lines were copied.
    bool Copied() const { return copied_; }

    QLineEdit* edtFrom = nullptr;
    QLineEdit* edtTo = nullptr;
    QLabel* lblFromName = nullptr;
    QLabel* lblToName = nullptr;
    QTreeWidget* lvLines = nullptr;
    QLabel* sbarCounts = nullptr;
    QAction* actPreview = nullptr;
    QAction* actCopy = nullptr;
    QAction* actClose = nullptr;

    const sCopyPreview* Preview() const { return preview_.get(); }

private:
    void Forget();
    void ShowPreview();
    // Previews without a message when a code is refused (Prepare).
    bool Try(bool quiet);

    std::unique_ptr<sCopyPreview> preview_;
    bool copied_ = false;
};
