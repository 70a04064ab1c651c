/*
 * Looks up items by code for the structure tools. It either takes the first row for a single code
 * or builds a map of many codes keyed by their folded code. Both read the rows through
 * SelectItemsByCode and clsItemReader.
 */
#include "core/structure/structtools.h"

#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/structure.h"
#include "datastore/engine.h"

std::optional<sToolItem> FindToolItem(clsDao* dao, const std::string& code) {
    std::optional<sToolItem> found;
    SelectItemsByCode(dao, {code}, [&](Statement& st) {
        // SelectItemsByCode may pass more than one row; only the first one becomes the result, and
        // every later row is skipped.
        if (found) return;
        clsStructure::sMstData m = clsItemReader(st).Read(st);
        found = sToolItem{m.Code, m.Name, m.Kbn};
    });
    return found;
}

sToolItem RequireToolItem(clsDao* dao, const std::string& code) {
    std::optional<sToolItem> item = FindToolItem(dao, code);
    if (!item) throw StructToolError("品番[" + code + "]は登録されていません。");
    return *item;
}

ToolItems ToolItemsByCode(clsDao* dao, const std::vector<std::string>& codes) {
    ToolItems items;
    SelectItemsByCode(dao, codes, [&](Statement& st) {
        clsStructure::sMstData m = clsItemReader(st).Read(st);
        // emplace never overwrites, so when two rows fold to the same key, the first row read
        // stays in the map.
        std::string key = FoldCode(m.Code);
        items.emplace(std::move(key), sToolItem{m.Code, m.Name, m.Kbn});
    });
    return items;
}

int ToolItemKbn(const ToolItems& items, const std::string& code) {
    auto it = items.find(FoldCode(code));
    return it == items.end() ? -1 : it->second.Kbn;
}
