// The planning inputs of the data: lead-time (手配日数 of an item), yield
// (歩留まり of a structure line) and settings (生産開始日 of the data). Each
// with a value sets it (every exploded month then out of date) and prints
// what is stored; without one it prints what is stored.
#include "cli/cli.h"
#include "core/planning/leadtime.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

// The value typed on the command line, checked as the windows check it.
int Value(const std::string& text, std::string (*check)(const std::string&)) {
    std::string m = text.empty() ? check("x") : check(text);
    if (!m.empty()) throw CliFailure{"velmo-cli: " + m + " (" + text + ")"};
    return std::stoi(text);
}

template <class Write>
void Run(Write write) {
    try {
        write();
    } catch (const PlanningInputError& e) {
        throw CliFailure{std::string("velmo-cli: ") + e.what()};
    }
}

const char* kLeadUsage = "lead-time FILE CODE [DAYS]";

int LeadTime(const CliArgs& a) {
    if (a.positional.size() < 2 || a.positional.size() > 3)
        throw CliFailure{std::string("usage: velmo-cli ") + kLeadUsage};
    const std::string& code = a.positional[1];
    int days = a.positional.size() == 3 ? Value(a.positional[2], LeadDaysTextMessage) : -1;
    auto dao = OpenDataStore(a.positional[0]);
    Database& db = *dao->GetDatabase();
    if (days >= 0) Run([&] { WriteLeadTime(db, code, days); });
    PrintLine({code, std::to_string(ReadLeadTime(db, code))});
    return 0;
}

const char* kYieldUsage = "yield FILE PARENT CHILD [PERCENT]";

int Yield(const CliArgs& a) {
    if (a.positional.size() < 3 || a.positional.size() > 4)
        throw CliFailure{std::string("usage: velmo-cli ") + kYieldUsage};
    const std::string &parent = a.positional[1], &child = a.positional[2];
    int percent = a.positional.size() == 4 ? Value(a.positional[3], YieldTextMessage) : -1;
    auto dao = OpenDataStore(a.positional[0]);
    Database& db = *dao->GetDatabase();
    if (percent >= 0) Run([&] { WriteYield(db, parent, child, percent); });
    PrintLine({parent, child, std::to_string(ReadYield(db, parent, child))});
    return 0;
}

const char* kSettingsUsage = "settings FILE [--start-day D]";

int Settings(const CliArgs& a) {
    if (a.positional.size() != 1) throw CliFailure{std::string("usage: velmo-cli ") + kSettingsUsage};
    int day = a.Has("--start-day") ? Value(a.Get("--start-day"), StartDayTextMessage) : -1;
    auto dao = OpenDataStore(a.positional[0]);
    Database& db = *dao->GetDatabase();
    if (day >= 0) Run([&] { WriteStartDay(db, day); });
    PrintLine({"start-day", std::to_string(ReadStartDay(db))});
    return 0;
}

CliRegistrar r1({"lead-time", kLeadUsage, {}, LeadTime});
CliRegistrar r2({"yield", kYieldUsage, {}, Yield});
CliRegistrar r3({"settings", kSettingsUsage, {"--start-day"}, Settings});

}  // namespace
