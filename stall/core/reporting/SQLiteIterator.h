#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to a statement's "?" parameter: a text or an integer. Outside text never becomes SQL.
using SqlValue = std::variant<std::string, int64_t>;

// Binds values to parameters 1..n; the first SQLite error code, or 0.
int BindSqlValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values);

// A forward cursor over one prepared statement: construct, Prepare, then while HasRow: GetText, Next.
class CSQLiteIterator {
public:
    // The connection is not owned; values are bound when the statement is prepared.
    CSQLiteIterator(sqlite3* connection, std::string sql, std::vector<SqlValue> values = {});
    ~CSQLiteIterator();
    CSQLiteIterator(const CSQLiteIterator&) = delete;
    CSQLiteIterator& operator=(const CSQLiteIterator&) = delete;

    // Prepares once and steps to the first row.
    void Prepare();
    void Next();
    bool HasRow() const;
    // The column of the current row as text; "" for NULL.
    std::string GetText(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_connection = nullptr;
    int m_result = 0;
    bool m_prepared = false;
    std::string m_sql;
    std::vector<SqlValue> m_values;
};
