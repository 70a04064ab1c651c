// The fifteen windows of the program, reached through these names until the
// program ends. The main window is made at start-up; each other window when
// it is first reached, so that a start-up pays only for the windows used.
#pragma once

class TfrmItem;
class TfrmMasItem;
class TfrmParts;
class TfrmSet;
class TfrmTori;
class TfrmStrEdit;
class TfrmMasTori;
class TfrmParentSe;
class TfrmInpExp;
class TfrmPrint;
class TfrmPrg;
class TfrmMsg;
class TfrmVersion;
class TfrmOrder;
class TfrmSup;

extern TfrmItem* frmItem;

// True between CreateWindows and DestroyWindows.
bool WindowsMade();

// One window other than the main one: made by its maker when first reached
// after CreateWindows, destroyed by DestroyWindows. Before CreateWindows (a
// test building only the windows it needs) it is a plain pointer that is
// set and deleted by hand.
template <class T>
class WindowSlot {
public:
    constexpr explicit WindowSlot(T* (*make)()) : make_(make) {}
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;
    WindowSlot& operator=(T* w) {
        w_ = w;
        return *this;
    }
    T* Get() {
        if (!w_ && WindowsMade()) w_ = make_();
        return w_;
    }
    operator T*() { return Get(); }
    T* operator->() { return Get(); }
    // The window when it was made, else nullptr (never makes it).
    T* IfMade() const { return w_; }
    void Destroy() {
        delete w_;
        w_ = nullptr;
    }

private:
    T* (*make_)();
    T* w_ = nullptr;
};

extern WindowSlot<TfrmMasItem> frmMasItem;
extern WindowSlot<TfrmParts> frmParts;
extern WindowSlot<TfrmSet> frmSet;
extern WindowSlot<TfrmTori> frmTori;
extern WindowSlot<TfrmStrEdit> frmStrEdit;
extern WindowSlot<TfrmMasTori> frmMasTori;
extern WindowSlot<TfrmParentSe> frmParentSe;
extern WindowSlot<TfrmInpExp> frmInpExp;
extern WindowSlot<TfrmPrint> frmPrint;
extern WindowSlot<TfrmPrg> frmPrg;
extern WindowSlot<TfrmMsg> frmMsg;
extern WindowSlot<TfrmVersion> frmVersion;
extern WindowSlot<TfrmOrder> frmOrder;
extern WindowSlot<TfrmSup> frmSup;

// Creates the main window (its constructor may already open the remembered
// data file, unless reopenLast is false because the program was given a file
// to open instead); the others are made when first reached.
void CreateWindows(bool reopenLast = true);
// Destroys the windows made in reverse order of the list above; the main
// window last, so its destructor writes its settings after every other
// window has written its own.
void DestroyWindows();
