// The items of a label run, read from the data: by code (the rows of the
// main window's item list, velmo-cli's codes), or as the rows of the
// procurement support list with one label per package to order (発注数).
#pragma once
#include <string>
#include <vector>

#include "core/labels/labeljob.h"

class clsDao;

// The items of the codes in the order given, one label each, with name,
// specification and JAN code as stored; a code without an item is left out
// and put in missing (when given).
std::vector<sLabelItem> ReadLabelItems(clsDao* dao, const std::vector<std::string>& codes,
                                       std::vector<std::string>* missing = nullptr);

// The labels of a procurement support row: its packages to order (発注数,
// shown as "1,234"); 0 for none.
long long SupplyLabelCount(const std::vector<std::string>& row);

// The items of procurement support rows in the list's order, each with as
// many labels as packages to order.
std::vector<sLabelItem> SupplyLabelItems(clsDao* dao, const std::vector<std::vector<std::string>>& rows);
