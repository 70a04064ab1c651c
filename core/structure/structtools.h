// What the three structure tools share (構成比較 structcompare.h, 一括置換
// structreplace.h, 構成コピー structcopy.h): the refusal they raise and the
// reading of an item by its code.
#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/verror.h"

class clsDao;

// A structure tool refused its work before writing anything (an item that is
// not there, a stored loop, a value out of range, a line another desk changed
// meanwhile). The message is the one to show the user.
class StructToolError : public VelmoError {
public:
    explicit StructToolError(const std::string& message) : VelmoError("StructToolError", message) {}
};

// An item as the key column finds it (ASCII case folded): the code as the
// data holds it, its name and category.
struct sToolItem {
    std::string Code;
    std::string Name;
    int Kbn = 0;
};
std::optional<sToolItem> FindToolItem(clsDao* dao, const std::string& code);
// The item, or StructToolError "品番[CODE]は登録されていません。".
sToolItem RequireToolItem(clsDao* dao, const std::string& code);
// The items of these codes, read together, by their folded code (FoldCode);
// a code without an item is not in the map.
using ToolItems = std::unordered_map<std::string, sToolItem>;
ToolItems ToolItemsByCode(clsDao* dao, const std::vector<std::string>& codes);
// The category of code among items; -1 when it has no item.
int ToolItemKbn(const ToolItems& items, const std::string& code);
