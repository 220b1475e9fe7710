// The row cursor over a database source: reading rows as text, inserting
// rows with the ODBC kind's number conversions, and statements of the
// caller's.
#include "hcdb.h"

#include "sys_deps.h"

#include <cstdlib>

namespace {

// The number that starts text, for a decimal column: its own digits when
// it is a plain decimal number (a double would lose digits beyond its
// fifteenth), else the double read the way strtod reads it.
DbkValue hcdb_decimalValue(const RWCString &text)
{
    // A plain number goes on as text cut where strtod stopped: "12345678901234567890.12 kg" is
    // sent as "12345678901234567890.12", all digits kept.
    const char *start = text.data();
    char *end = nullptr;
    double d = std::strtod(start, &end);
    while (*start == ' ' || *start == '\t')
        ++start;
    if (end > start) {
        // strtod also accepts forms such as "0x1F" or "inf", which are not decimal text. Any
        // character outside digits, point, signs and exponent sends those on as a double (31 for
        // "0x1F").
        bool plain = true;
        for (const char *p = start; p < end && plain; ++p)
            plain = (*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+' || *p == 'e' || *p == 'E';
        if (plain)
            return DbkValue::of(std::string(start, static_cast<const char *>(end)));
    }
    // When no number was found, strtod leaves end at the beginning of the text, and the value is
    // 0.
    return DbkValue::of(end == text.data() ? 0.0 : d);
}

} // namespace

HCDbAccessor::HCDbAccessor() = default;

HCDbAccessor::HCDbAccessor(HCDbDsr *source) : source_(source) {}

// The source is not owned, but close() still uses it to commit and disconnect, so it must outlive
// the cursor.
HCDbAccessor::~HCDbAccessor()
{
    close();
    source_ = nullptr;
}

void HCDbAccessor::setDsr(HCDbDsr *source)
{
    // setupInsertColumns makes an inserter without setting open_, so both are tested. The close
    // must come before the pointer changes because it commits and disconnects through the old
    // source.
    if (isOpen() || inserter_)
        close();
    source_ = source;
}

int HCDbAccessor::isOpen() const { return open_; }

long HCDbAccessor::open(openMode mode)
{
    if (!source_ || source_->getTableName().isNull())
        return -1;
    if (mode != Read && mode != Insert)
        return -1;
    if (!source_->isConnected()) {
        long rc = source_->connect();
        if (rc != 0)
            return rc;
    }
    if (!source_->hasTableHandle() || !source_->database())
        return -1;
    DbkDatabase &db = *source_->database();
    const std::string table = source_->getTableName().str();
    DbkStatus st;
    if (mode == Insert) {
        // An inserter made by setupInsertColumns, or kept by reset(), is used again with its
        // column list.
        if (!inserter_) {
            inserter_ = DbkInserter::open(db, table, insertColumns_, st);
            if (!inserter_)
                return -1;
        }
        if (!haveSchema_) {
            schema_ = inserter_->columns();
            haveSchema_ = 1;
        }
        // Rows are committed in batches (and at close), not one by one.
        db.setAutoCommit(false);
    } else {
        // An empty list stands for no selection.
        reader_ = DbkReader::open(db, table, hasSelector_ ? selectColumns_ : std::vector<std::string>(), st);
        if (!reader_)
            return -1;
        schema_ = reader_->columns();
        haveSchema_ = 1;
    }
    if (schema_.empty())
        return -1;
    // getNextRow and executeInsert size their rows by this count.
    columns_ = static_cast<int32_t>(schema_.size());
    open_ = 1;
    return 0;
}

// Commits the current batch. The list is emptied even when the commit fails, so those rows are not
// sent again.
long HCDbAccessor::flushInserts()
{
    if (!source_ || !source_->database() || pending_.empty())
        return 0;
    DbkStatus st = source_->database()->commit();
    pending_.clear();
    return st.ok() ? 0 : -1;
}

// The failed row is not in pending_, since executeInsert adds a row only after it went in. If the
// eighth row of a batch fails, the first seven are rolled back, inserted again and committed at
// once.
long HCDbAccessor::replayPending()
{
    // The database may have dropped the whole transaction with the failed
    // row: roll back and send the good rows of the batch again.
    DbkDatabase &db = *source_->database();
    db.rollback();
    for (const std::vector<DbkValue> &row : pending_)
        if (!inserter_->insert(row).ok()) {
            // A row that fails on its second sending gives up the whole batch.
            db.rollback();
            pending_.clear();
            return -1;
        }
    return flushInserts();
}

// The order matters: pending rows are committed first, then auto-commit is restored, and the
// reader and inserter are released before the connection they were opened on. Column choices end
// here too.
long HCDbAccessor::close()
{
    long rc = 0;
    if (inserter_ && source_ && source_->database()) {
        rc = flushInserts();
        source_->database()->setAutoCommit(true);
    }
    pending_.clear();
    schema_.clear();
    haveSchema_ = 0;
    open_ = 0;
    reader_.reset();
    inserter_.reset();
    hasSelector_ = 0;
    selectColumns_.clear();
    insertColumns_.clear();
    if (source_)
        source_->disconnect();
    return rc;
}

// Starts again on the same connection. Unlike close(), it keeps the column choices and the
// inserter, so open() works with the same columns.
long HCDbAccessor::reset()
{
    if (!source_)
        return -1;
    reader_.reset();
    schema_.clear();
    haveSchema_ = 0;
    columns_ = 0;
    open_ = 0;
    if (inserter_) {
        if (flushInserts() != 0)
            return -1;
        return open(Insert);
    }
    return open(Read);
}

// Takes the first count at hand, from the open cursor down to the chosen columns. Only when none
// is known does it ask the source for the table's columns; 0 means that failed too.
short HCDbAccessor::numberOfColumns()
{
    if (columns_ > 0)
        return static_cast<short>(columns_);
    if (haveSchema_ && !schema_.empty())
        return static_cast<short>(schema_.size());
    if (inserter_)
        return static_cast<short>(inserter_->columns().size());
    if (hasSelector_)
        return static_cast<short>(selectColumns_.size());
    if (source_) {
        HCColumnList cols;
        if (source_->getColumns(cols, 0) == 0)
            return static_cast<short>(cols.entries());
    }
    return 0;
}

// Without a reader, as on an insert cursor, the answer is 1.
int HCDbAccessor::atEnd() { return !reader_ || reader_->atEnd() ? 1 : 0; }

long HCDbAccessor::getNextRow(HCStringArray &row)
{
    if (!reader_)
        return -1;
    DbkStatus st;
    int rc = reader_->next(rowText_, rowNulls_, st);
    if (rc == 0)
        return HC_END;
    if (rc < 0)
        return -1;
    if (columns_ < 1)
        return -1;
    unsigned n = static_cast<unsigned>(columns_);
    row.reshape(n);
    for (unsigned i = 0; i < n; ++i)
        row(i) = i < rowText_.size() && !rowNulls_[i] ? RWCString(rowText_[i]) : RWCString();
    return 0;
}

// Values match columns by position. A row longer than the column count is refused, a shorter one
// is filled up with nulls.
long HCDbAccessor::executeInsert(const HCStringArray &row)
{
    if (!inserter_ || !source_ || !source_->database() || row.length() > static_cast<unsigned>(columns_))
        return -1;
    const bool odbc = source_->getType() == HCDsr::ODBC;
    std::vector<DbkValue> values;
    values.reserve(static_cast<size_t>(columns_));
    for (unsigned i = 0; i < row.length(); ++i) {
        const RWCString &text = row(i);
        if (text.isNull()) {
            values.push_back(DbkValue::null());
            continue;
        }
        // Only the ODBC kind looks at the column's type; for the others every value goes as text
        // and the database converts it.
        long type = odbc && i < schema_.size() ? hcdb_typeFromSql(schema_[i].sqlType) : HC_SQL_TEXT;
        if (type == HC_SQL_DECIMAL) {
            values.push_back(hcdb_decimalValue(text));
        } else if (type >= 11 && type <= 12) {
            double d = 0;
            sys_deps_strtod(text.data(), &d);
            values.push_back(DbkValue::of(d));
        } else if (type >= 5 && type <= 10) {
            // Read whole: a number too large for the column is the
            // database's error, never a wrapped value.
            values.push_back(DbkValue::of(static_cast<long long>(std::strtoll(text.data(), nullptr, 10))));
        } else {
            values.push_back(DbkValue::of(text.str()));
        }
    }
    while (values.size() < static_cast<size_t>(columns_))
        values.push_back(DbkValue::null());
    DbkStatus st = inserter_->insert(values);
    if (!st.ok()) {
        replayPending();
        return -1;
    }
    // Kept only after success, so a replay never repeats a bad row. The 500th row triggers the
    // commit.
    pending_.push_back(std::move(values));
    if (pending_.size() >= kCommitBatch)
        return flushInserts();
    return 0;
}

long HCDbAccessor::setSQLStmt(RWCString sql)
{
    if (sql.isNull() || !source_)
        return -1;
    // Only a connection made here is closed again; one already open stays for its user.
    const bool mine = !source_->isConnected();
    if (mine && source_->connect() != 0)
        return -1;
    DbkStatus st = source_->database()->execute(sql.str());
    // With an inserter, a commit here would also commit rows still listed in pending_, and a later
    // replay would then insert them twice.
    if (st.ok() && !inserter_)
        st = source_->database()->commit();
    if (mine)
        source_->disconnect();
    return st.ok() ? 0 : -1;
}

// Takes effect at the next open for reading or reset(); a reader already open keeps its columns.
long HCDbAccessor::setSelectStmt(HCStringArray columns)
{
    if (hasSelector_)
        return -1;
    selectColumns_.clear();
    for (unsigned i = 0; i < columns.length(); ++i)
        selectColumns_.push_back(columns(i).str());
    hasSelector_ = 1;
    return 0;
}

long HCDbAccessor::setupInsertColumns(HCStringArray columns)
{
    columns_ = static_cast<int32_t>(columns.length());
    if (!source_ || columns.length() == 0) {
        columns_ = 0;
        return -1;
    }
    if (!source_->isConnected() && source_->connect() != 0) {
        columns_ = 0;
        return -1;
    }
    if (!source_->hasTableHandle() || !source_->database()) {
        columns_ = 0;
        return -1;
    }
    // Pending rows fit the old column list, and a replay through the new inserter would put them
    // in the wrong columns, so they are committed first.
    if (inserter_)
        flushInserts();
    inserter_.reset();
    insertColumns_.clear();
    for (unsigned i = 0; i < columns.length(); ++i)
        insertColumns_.push_back(columns(i).str());
    DbkStatus st;
    inserter_ = DbkInserter::open(*source_->database(), source_->getTableName().str(), insertColumns_, st);
    if (!inserter_) {
        insertColumns_.clear();
        schema_.clear();
        haveSchema_ = 0;
        columns_ = 0;
        return -1;
    }
    schema_ = inserter_->columns();
    haveSchema_ = 1;
    return 0;
}
