// The end of a start measured by bench_structure_window: the program ends at
// the first paint of a widget of its main window, printing "painted_ns" and
// the monotonic clock then (the same clock in every process, so that the
// program that started it takes the time from the start). Qt only: the
// floor program includes it too.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!done_ && e->type() == QEvent::Paint && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window() == window_) {
            done_ = true;
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::printf("painted_ns %lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget* window_;
    bool done_ = false;
};
