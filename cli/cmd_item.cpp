// item: one item's fields (the item layout's, then LEADDAYS), and a save of
// some of them as the item dialog saves them (core/master/itemmaster.h: the
// same checks and messages; LEADDAYS or 手配日数 the lead time), followed by
// "# 保存: 1件".
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/ucommon.h"
#include "common/verror.h"
#include "core/master/itemmaster.h"
#include "core/planning/leadtime.h"
#include "core/records/reading.h"
#include "core/shell/itemsearch.h"
#include "datastore/engine.h"
#include "datastore/udao.h"
#include "datastore/uvelmodb.h"

namespace {

const char* kItemUsage = "item FILE CODE [FIELD=VALUE ...] [--new]";

// Parses a whole number for the named column. A value that is no integer fails with both the
// column and the value in the message.
int Number(const std::string& field, const std::string& value) {
    auto v = ParseInt(value);
    if (!v) throw CliFailure{"velmo-cli: " + field + ": '" + value + "' は正しい整数ではありません。"};
    return static_cast<int>(*v);
}

// Sets the dialog's control of the column to value, as typed into it.
void SetFormField(sItemForm& f, const std::string& column, const std::string& value) {
    // The text columns are mapped to pointers to sItemForm members. The keys are upper case
    // because Item upper-cases each column name before calling this.
    static const std::map<std::string, std::string sItemForm::*> texts = {
        {"CD", &sItemForm::Cd},           {"NAME", &sItemForm::Name},       {"KANA", &sItemForm::Kana},
        {"KEITAI", &sItemForm::Keitai},   {"KIKAKU", &sItemForm::Kikaku},   {"HINBAN", &sItemForm::Hinban},
        {"MCODE", &sItemForm::Mcode},     {"JANCODE", &sItemForm::Jancode}, {"TANI", &sItemForm::Tani},
        {"TEHAICD", &sItemForm::Tehaicd}, {"TEHAINI", &sItemForm::Tehaini}, {"TEHAINISU", &sItemForm::Tehainisu},
        {"SOUKO", &sItemForm::Souko},     {"FLOW", &sItemForm::Flow},       {"LINE", &sItemForm::Line},
        {"MEMO", &sItemForm::Memo}};
    if (auto it = texts.find(column); it != texts.end()) {
        f.*(it->second) = value;
        return;
    }
    // The four costs are stored as the text given, in the same column order as in cmd_cost's
    // ApplyCostOption.
    const char* costs[] = {"SYUZAIHI", "KAKOUHI", "GAICHUUHI", "ETCHI"};
    for (int i = 0; i < 4; ++i)
        if (column == costs[i]) {
            f.Costs[static_cast<size_t>(i)] = value;
            return;
        }
    // YOBI1, YOBI2 and YOBI3 go to Yobi[0], Yobi[1] and Yobi[2].
    for (int i = 0; i < 3; ++i)
        if (column == "YOBI" + std::to_string(i + 1)) {
            f.Yobi[static_cast<size_t>(i)] = value;
            return;
        }
    if (column == "LEADDAYS" || column == "手配日数") {
        f.LeadDays = value;
    } else if (column == "KBN") {
        // The number is turned into the dialog's index for KBN. A negative index means the number
        // is not one of the kinds.
        int index = ItemIndexFromKbn(Number(column, value));
        if (index < 0) throw CliFailure{"velmo-cli: KBN: '" + value + "' は区分 (0～3) ではありません。"};
        f.KbnIndex = index;
    } else if (column == "JANKBN") {
        // JANKBN, like TEHAIKBN below, is taken directly as the control's index, with no range
        // check here.
        f.JanIndex = Number(column, value);
    } else if (column == "TEHAIKBN") {
        f.TehaiIndex = Number(column, value);
    } else if (column == "TANKA") {
        // TANKA is refused outright because the saved price comes from the four costs.
        throw CliFailure{
            "velmo-cli: TANKA (基準単価) は SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI の合計です。原価を指定してください。"};
    } else {
        throw CliFailure{"velmo-cli: 品目の項目 '" + column + "' はありません。"};
    }
}

int Item(const CliArgs& a) {
    if (a.positional.size() < 2) throw CliFailure{std::string("usage: velmo-cli ") + kItemUsage};
    const std::string& code = a.positional[1];
    auto dao = OpenDataStore(a.positional[0]);
    clsItemMaster master(*dao);
    std::optional<sItemForm> form = master.LoadItem(code);
    // With only FILE and CODE and no --new, the item's fields are listed. ItemFields is only
    // called when LoadItem found the item.
    if (a.positional.size() == 2 && !a.Has("--new")) {
        auto fields = form ? master.ItemFields(code) : std::nullopt;
        if (!fields) throw CliFailure{"velmo-cli: 品番 " + code + " はありません。"};
        for (const auto& [name, value] : *fields) PrintLine({name, value});
        return 0;
    }
    // mode is 0 for --new. For an existing item it is 1 when the code is used in the structure and
    // 3 when it is not. SaveItem receives this value.
    int mode = 0;
    if (a.Has("--new")) {
        if (form) throw CliFailure{"velmo-cli: 既に同一の品番が存在します。"};
        form = sItemForm{};
        form->Cd = code;
    } else {
        if (!form)
            throw CliFailure{"velmo-cli: 品番 " + code + " はありません。(追加するときは --new を付けてください)"};
        mode = UsedInStructure(dao->GetDatabase(), code) ? 1 : 3;
    }
    for (size_t i = 2; i < a.positional.size(); ++i) {
        const std::string& p = a.positional[i];
        size_t eq = p.find('=');
        // An argument with no '=' or with nothing before it, such as "=x", is a usage error.
        if (eq == std::string::npos || eq == 0) throw CliFailure{std::string("usage: velmo-cli ") + kItemUsage};
        std::string column = p.substr(0, eq);
        // Only the column name is upper-cased, so name=… matches NAME. The value keeps its case.
        for (auto& ch : column) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // For an item used in the structure, CD may only be restated unchanged. A different code
        // is refused before any field is set.
        if (column == "CD" && mode == 1 && p.substr(eq + 1) != code)
            throw CliFailure{"velmo-cli: 品番: " + code + "\n" + kMsgUsedInStructure};
        SetFormField(*form, column, p.substr(eq + 1));
    }
    std::string message, saved;
    // The first callback keeps the latest message for the failure text. The second answers every
    // call with false.
    sItemSaveUi ui{[&](const std::string& m) { message = m; }, [](const std::string&) { return false; }};
    // rc starts at 1, so a VelmoError thrown by SaveItem counts as a failure and reports its text.
    int rc = 1;
    try {
        rc = master.SaveItem(mode, code, *form, ui, saved);
    } catch (const VelmoError& e) {
        message = e.what();
    }
    if (rc != 0) {
        // Removes the line break the message box would end with.
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // A failed save with no message still ends with a fixed "not saved" text.
        throw CliFailure{"velmo-cli: " + (message.empty() ? std::string("保存していません。") : message)};
    }
    PrintLine({"# 保存: 1件"});
    return 0;
}

CliRegistrar r({"item", kItemUsage, {}, Item});

}  // namespace
