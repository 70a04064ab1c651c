/*
 * Routes the data store's messages through one process-wide notifier in a function-local static:
 * each Notify function calls the installed callback, else writes to stderr.
 * DataStoreErrorCollector installs a copy of the current notifier whose error callback appends to
 * its own buffer, and restores the saved one when destroyed, so nested collectors must end in
 * reverse order.
 */
#include "datastore/notify.h"

#include <cstdio>
#include <cstdlib>

namespace {
DataStoreNotifier& Current() {
    static DataStoreNotifier n;
    return n;
}
}  // namespace

void SetDataStoreNotifier(DataStoreNotifier n) { Current() = std::move(n); }

void NotifyInfo(const std::string& text) {
    if (Current().info)
        Current().info(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void NotifyError(const std::string& kind, const std::string& message) {
    if (Current().error)
        Current().error(kind, message);
    else
        std::fprintf(stderr, "%s: %s\n", kind.c_str(), message.c_str());
}

void NotifyDebug(const std::string& text) {
    if (Current().debug) {
        Current().debug(text);
        return;
    }
    const char* on = std::getenv("VELMO_DEBUG");
    if (on && *on) std::fprintf(stderr, "debug: %s\n", text.c_str());
}

DataStoreErrorCollector::DataStoreErrorCollector() : saved_(Current()) {
    DataStoreNotifier n = saved_;
    // Captures this, so the notifier is only valid while the collector lives; info and debug stay
    // those of the saved notifier.
    n.error = [this](const std::string&, const std::string& message) {
        if (!messages_.empty()) messages_ += "\n";
        messages_ += message;
    };
    Current() = std::move(n);
}

DataStoreErrorCollector::~DataStoreErrorCollector() { Current() = std::move(saved_); }

std::string DataStoreErrorCollector::Take() {
    std::string m;
    // Swapping hands back the text and leaves messages_ empty for later reports.
    m.swap(messages_);
    return m;
}
