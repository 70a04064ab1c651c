// Export and import of lead times and yields, each in its own small layout
// beside the three tables': lead times "CD,LEADDAYS", yields
// "CD1,CD2,YIELD". A file whose name ends in .xlsx is a workbook (one sheet),
// any other a CSV file (Shift-JIS written; Shift-JIS or UTF-8 read), with an
// optional heading line. Only the values other than the defaults are
// exported (lead time 0 and yield 100 have no row); an import sets the values
// of its rows (0 and 100 remove one) and leaves the others as they are.
#pragma once
#include <string>

class Database;

enum class PlanningLayout { LeadTimes, Yields };

// Writes the file (whole, or not at all). "" when written, else the message.
std::string ExportPlanning(Database& db, PlanningLayout layout, const std::string& path, bool header, bool xlsx);

// Reads every record and checks it before anything is written, then writes
// them all in one structure write (every exploded month out of date). The
// first record in error refuses the whole import, naming its line (and
// value), with nothing written. *count: the records written. "" when
// written, else the message.
std::string ImportPlanning(Database& db, PlanningLayout layout, const std::string& path, bool header, bool nameFiles,
                           long long* count = nullptr);
