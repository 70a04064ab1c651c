/*
 * Moves the four selection lists and six item captions between the settings file and the settings
 * dialog. Each list's section, caption and character limit are looked up by SelectionListId; the
 * limit is the width of the matching MasItem column in VelmoSchema. clsSelectionList edits one
 * list in memory, keeping Entries, Selected and EditText consistent, and clsEnvSettings loads all
 * lists and captions and saves them back in one write per section.
 */
#include "core/master/selectionlists.h"

#include <algorithm>
#include <string_view>

#include "common/settings.h"
#include "common/ucommon.h"
#include "core/master/masterwrite.h"
#include "core/records/usersettings.h"
#include "datastore/udaoment.h"

const char* SelectionListSection(SelectionListId id) {
    static const char* const sections[kSelectionListCount] = {"TANI", "SOUKO", "FLOW", "LINEN"};
    // Indexed by the enum's value, so the array order must match Tani, Souko, Flow, Linen.
    return sections[static_cast<int>(id)];
}

const char* SelectionListCaption(SelectionListId id) {
    static const char* const captions[kSelectionListCount] = {"単位", "倉庫", "工程", "ライン"};
    return captions[static_cast<int>(id)];
}

size_t SelectionListMaxLength(SelectionListId id) {
    // The item columns the entries go to, from the one definition of the
    // data file's layout.
    static const char* const columns[kSelectionListCount] = {"TANI", "SOUKO", "FLOW", "LINE"};
    // The schema is scanned on every call; a column not found gives 0, which clsSelectionList
    // treats as no limit.
    for (const SchemaTable& t : VelmoSchema())
        if (std::string_view(t.name) == "MasItem")
            for (const SchemaColumn& c : t.columns)
                if (std::string_view(c.name) == columns[static_cast<int>(id)]) return static_cast<size_t>(c.size);
    return 0;
}

std::string SelectionListTooLongMessage(SelectionListId id) {
    return TooLongMessage(SelectionListCaption(id), SelectionListMaxLength(id));
}

EntryEdit JudgeEntryEdit(SelectionListId id, const std::string& before, const std::string& after) {
    // Example with limit 4: "ABCD" to "ABCDE" is one character more, so Stop; "AB" to "ABCDEF" is
    // Refuse; "ABCDEF" to "ABCDE" is over the limit but shorter, so Take.
    size_t limit = SelectionListMaxLength(id), was = CharCount(before), now = CharCount(after);
    if (now <= limit || now <= was) return EntryEdit::Take;
    return now == was + 1 ? EntryEdit::Stop : EntryEdit::Refuse;
}

std::vector<std::string> ReadSelectionList(SelectionListId id, bool skipEmpty) {
    IniFile ini = AppSettings();
    const std::string section = SelectionListSection(id);
    // A CNT of 0 or less reads nothing.
    int n = ini.ReadInteger(section, "CNT", 0);
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
        std::string v = ini.ReadString(section, std::to_string(i), "");
        if (skipEmpty && v.empty()) continue;
        out.push_back(std::move(v));
    }
    return out;
}

void WriteSelectionList(SelectionListId id, const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(entries.size() + 1);
    // CNT goes first and keys count from 1, matching what ReadSelectionList expects.
    values.emplace_back("CNT", std::to_string(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) values.emplace_back(std::to_string(i + 1), entries[i]);
    AppSettings().WriteStrings(SelectionListSection(id), values);
}

void clsSelectionList::Load(std::vector<std::string> entries) {
    Entries = std::move(entries);
    // Any earlier selection is dropped, even when the new entries contain it.
    Selected = Entries.empty() ? -1 : 0;
    EditText = Entries.empty() ? std::string() : Entries[0];
}

bool clsSelectionList::Contains(const std::string& text) const {
    return std::find(Entries.begin(), Entries.end(), text) != Entries.end();
}

bool clsSelectionList::Select(int index) {
    if (index < 0 || index >= static_cast<int>(Entries.size())) return false;
    Selected = index;
    EditText = Entries[index];
    return true;
}

bool clsSelectionList::EditTextTooLong() const { return MaxLength > 0 && CharCount(Trim(EditText)) > MaxLength; }

bool clsSelectionList::Add() {
    std::string t = Trim(EditText);
    if (t.empty() || EditTextTooLong() || Contains(t)) return false;
    Entries.push_back(t);
    Selected = static_cast<int>(Entries.size()) - 1;
    return true;
}

bool clsSelectionList::Replace() {
    std::string t = Trim(EditText);
    // Replacing an entry with its own text is refused too, since Contains finds it.
    if (t.empty() || EditTextTooLong() || Contains(t)) return false;
    if (Selected < 0 || Selected >= static_cast<int>(Entries.size())) return false;
    Entries[Selected] = t;
    return true;
}

bool clsSelectionList::Delete() {
    if (Selected < 0 || Selected >= static_cast<int>(Entries.size())) return false;
    Entries.erase(Entries.begin() + Selected);
    if (Entries.empty()) {
        Selected = -1;
        return true;
    }
    // Example: with A, B, C and C selected, deleting leaves B selected; deleting A at index 0
    // selects the new first entry, B.
    Selected = Selected > 0 ? Selected - 1 : 0;
    EditText = Entries[Selected];
    return true;
}

bool clsSelectionList::Up() {
    // Moving the first entry up, or doing so with nothing selected, changes nothing.
    if (Selected <= 0 || Selected >= static_cast<int>(Entries.size())) return false;
    std::swap(Entries[Selected], Entries[Selected - 1]);
    --Selected;
    return true;
}

bool clsSelectionList::Down() {
    if (Selected < 0 || Selected + 1 >= static_cast<int>(Entries.size())) return false;
    std::swap(Entries[Selected], Entries[Selected + 1]);
    ++Selected;
    return true;
}

void clsEnvSettings::Load() {
    for (int i = 0; i < kSelectionListCount; ++i) {
        auto id = static_cast<SelectionListId>(i);
        Lists[i].Load(ReadSelectionList(id, true));
        // MaxLength is set after Load, which leaves it unchanged.
        Lists[i].MaxLength = SelectionListMaxLength(id);
    }
    for (int i = 0; i < 6; ++i) Captions[i] = ReadItemCaption(static_cast<ItemCaption>(i));
}

void clsEnvSettings::Save() const {
    for (int i = 0; i < kSelectionListCount; ++i) WriteSelectionList(static_cast<SelectionListId>(i), Lists[i].Entries);
    std::vector<std::pair<std::string, std::string>> captions;
    // Captions go to section MASITEM under ItemCaptionKey, all in one write.
    for (int i = 0; i < 6; ++i) captions.emplace_back(ItemCaptionKey(static_cast<ItemCaption>(i)), Trim(Captions[i]));
    AppSettings().WriteStrings("MASITEM", captions);
}
