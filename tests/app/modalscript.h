// Plays the user on real modal windows (the Qt platform, offscreen): one step
// per modal window, in the order they come up, so no test waits on a dialog.
#pragma once
#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// A step runs inside the event loop that shows its window. Work that opens a
// further modal window (a question) is queued with Later, so that the step
// returns first and the next step can answer that window.
class ModalScript {
public:
    explicit ModalScript(std::deque<std::function<void(QWidget*)>> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }
    ~ModalScript() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " expected window(s) never came up"; }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    size_t Left() const { return steps_.size(); }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_) return;
        last_ = w;
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected modal window " << w->metaObject()->className();
            w->close();
            return;
        }
        auto step = steps_.front();
        steps_.pop_front();
        step(w);
    }

    std::deque<std::function<void(QWidget*)>> steps_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Runs f from the event loop once the current step has returned.
inline void Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }
