#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace testing_support {

// A second connection to the same file, as an outside reader or writer would have.
class OutsideConnection {
public:
    // A reader only never creates the file when the program has not written it yet.
    explicit OutsideConnection(const std::string& path, bool readOnly = false)
    {
        sqlite3_open_v2(path.c_str(), &m_db,
                        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~OutsideConnection() { sqlite3_close(m_db); }

    bool Run(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The rows of a query, each column as text ("<null>" for NULL) joined with "|".
    std::vector<std::string> Rows(const std::string& sql)
    {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row += (column ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "<null>");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace testing_support
