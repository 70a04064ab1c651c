// What only a database on a server needs as a whole: the layout made in an
// empty database.
#pragma once
#include <vector>

class Database;
struct SchemaTable;

// Makes the tables and the indexes of the layout in an empty database on a
// server, inside the caller's transaction (the server's DDL is
// transactional: an interrupted run leaves the database as it was). Refuses,
// unchanged, a database that has one of this program's tables already, one
// with another program's tables, and one whose encoding is not UTF8 or whose
// LC_CTYPE is not "C", saying how to create one that will do.
void MakeServerTables(Database& db, const std::vector<SchemaTable>& tables);
