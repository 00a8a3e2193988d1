/*
 * Runs one SQL statement and hands out its result rows one at a time as text. Prepare compiles the
 * statement, binds the values and steps once, so a row may be ready at once; Next and GetText then
 * work from the last step's result code.
 */
#include "stall/core/reporting/SQLiteIterator.h"

#include "utilities/log_manager/Log_Manager.h"

#include <sqlite3.h>

namespace {

constexpr const char* kSQLiteIteratorCategory = "CSQLiteIterator";

}  // namespace

int BindSqlValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values)
{
    for (size_t index = 0; index < values.size(); ++index) {
        const int parameter = static_cast<int>(index) + 1;
        const SqlValue& value = values[index];
        // SQLITE_TRANSIENT makes SQLite copy the text, so the values need not outlive this call.
        const int result =
            std::holds_alternative<int64_t>(value)
                ? sqlite3_bind_int64(statement, parameter, std::get<int64_t>(value))
                : sqlite3_bind_text(statement, parameter, std::get<std::string>(value).data(),
                                    static_cast<int>(std::get<std::string>(value).size()), SQLITE_TRANSIENT);
        if (result != SQLITE_OK) {
            return result;
        }
    }
    return SQLITE_OK;
}

CSQLiteIterator::CSQLiteIterator(sqlite3* connection, std::string sql, std::vector<SqlValue> values)
    : m_connection(connection)
    , m_sql(std::move(sql))
    , m_values(std::move(values))
{}

// Finalizing null does nothing, so a cursor never prepared may be destroyed too.
CSQLiteIterator::~CSQLiteIterator() { sqlite3_finalize(m_statement); }

void CSQLiteIterator::Prepare()
{
    if (m_prepared) {
        return;
    }
    int result = sqlite3_prepare_v2(m_connection, m_sql.c_str(), -1, &m_statement, nullptr);
    if (result == SQLITE_OK) {
        result = BindSqlValues(m_statement, m_values);
    }
    if (result != SQLITE_OK) {
        LOG_ERROR(kSQLiteIteratorCategory, "%s", sqlite3_errmsg(m_connection));
        // Without a statement the step below fails too, so the cursor has no row.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    // Must be set before Next, which calls Prepare while it is false and would recurse without
    // end.
    m_prepared = true;
    Next();
}

void CSQLiteIterator::Next()
{
    if (!m_prepared) {
        Prepare();
        return;
    }
    if (!m_statement) {
        m_result = SQLITE_MISUSE;
        return;
    }
    // Step only while HasRow: after SQLITE_DONE another step starts the query over.
    m_result = sqlite3_step(m_statement);
    // An error ends the caller's loop just as the last row does; only the log tells them apart.
    if (m_result != SQLITE_ROW && m_result != SQLITE_DONE) {
        LOG_ERROR(kSQLiteIteratorCategory, "%s", sqlite3_errmsg(m_connection));
    }
}

bool CSQLiteIterator::HasRow() const { return m_result == SQLITE_ROW; }

std::string CSQLiteIterator::GetText(int column) const
{
    if (!HasRow()) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(m_statement, column);
    if (!text) {
        return {};
    }
    // The byte count is asked for after the text, so it measures the converted text and keeps
    // embedded zeros.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}
