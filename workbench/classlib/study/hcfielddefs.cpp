// The field definitions table: a tab-separated table of four text columns
// ("field_name", "attribute", "attribute_index", "value") with one row per
// property of a field, written from and read into a topic.
#include "hcascii.h"
#include "hcfield.h"
#include "hcsettings.h"

#include "sys_deps.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Writes the properties of a topic's fields as rows of text and builds fields again from such
// rows. One function creates or finds the table; saving and loading then each run their own cursor
// over it. Saving emits rows in an order that loading leans on: the rows of one field stand
// together, and its binning rows come before those of single bins. An empty index cell marks a
// property of the whole field, a filled one a limit or bin.
const char *const fd_columns[] = {"field_name", "attribute", "attribute_index", "value"};

// A new table and an opened one get the same four columns, so the cell order used for rows holds
// for both.
void fd_describe(HCColumnList &cols)
{
    for (const char *name : fd_columns)
        cols.insert(new HCColumn(name, 254, HC_SQL_TEXT, 0));
}

RWCString fd_number(long v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%ld", v);
    return buf;
}

RWCString fd_limit(double v)
{
    // The largest double has 309 digits before the point; a sign, the point and ten decimals bring
    // that to 321 characters, so the buffer holds any value.
    char buf[400];
    snprintf(buf, sizeof buf, "%.10lf", v);
    return buf;
}

const char *fd_usage(HCFieldUsage u)
{
    switch (u) {
    case HCUsageOutput: return "output";
    case HCUsageIgnored: return "ignored";
    case HCUsageIdentifier: return "identifier";
    default: return "input";
    }
}

// The loader takes any word but "string" and "number" as a date, so these words and its tests must
// change together.
const char *fd_type(HCFieldType t)
{
    switch (t) {
    case HCFieldNumber: return "number";
    case HCFieldDate: return "date";
    default: return "string";
    }
}

// Codes other than integer and date become SQL_CHAR. The loader has no branch for sql_type and
// passes over the row.
const char *fd_sqlType(long code)
{
    return code == HC_SQL_INTEGER ? "SQL_LONG" : code == HC_SQL_DATE ? "SQL_DATE" : "SQL_CHAR";
}

const char *fd_view(unsigned short v)
{
    return v == HC_VIEW_SOURCE ? "source" : v == HC_VIEW_GENERATED ? "generated" : "internal";
}

/* Writes the rows of one field; the first failing append's result. */
long fd_writeField(HCAsciiAccessor &cursor, HCField &f, long position)
{
    HCStringArray row(4);
    row(0) = f.getName();
    long rc = 0;
    auto put = [&](const RWCString &attr, const RWCString &index, const RWCString &value) {
        // After a failed append the later calls do nothing, so the rows below need no test of
        // their own and rc keeps the first failure.
        if (rc != 0)
            return;
        row(1) = attr;
        row(2) = index;
        row(3) = value;
        rc = cursor.executeInsert(row);
    };
    put("column_id", "", fd_number(position));
    put("usage", "", fd_usage(f.getUsage()));
    put("type", "", fd_type(f.getFieldType()));
    put("column_precision", "", fd_number(f.getPrecision()));
    if (f.getFieldType() == HCFieldNumber)
        put("column_scale", "", fd_number(f.getScale()));
    put("sql_type", "", fd_sqlType(f.getSQLType().getType()));
    put("view", "", fd_view(f.getView()));
    const HCNullTreatment treatment = f.getNuller().getTreatment();
    // A marker comes with a replacement text as well, so the flag covers both treatments and
    // null_translate is written for either.
    bool translate = treatment == 1 || treatment == HC_NULL_MARKER;
    put("null_treatment", "", treatment == HC_NULL_MARKER ? "marker" : translate ? "translate" : "unknown");
    if (translate)
        put("null_translate", "", f.getNuller().getNullValue());
    HCBinner *b = f.getBinner();
    put("is_binning", "", b ? "yes" : "no");
    if (!b)
        return rc;
    put("binning_strategy", "", b->getStrategy());
    put("strategy_param", "", b->getStrategyParameters());
    put("bin_for_zero", "", b->isBinZero() ? "yes" : "no");
    short n = b->getBinsNumber();
    put("bins_number", "", fd_number(n));
    // n bins have n + 1 limits, hence the <=. With 3 bins the rows run from 0 to 3; limit 3 closes
    // the last bin and names none, so it gets the HC_BINNER_NA text, which the loader drops
    // because 3 is not below the bin count.
    for (short j = 0; j <= n; ++j) {
        double limit = 0;
        HCLimitIncluded side = 0;
        RWCString name;
        b->getLimit(j, limit, side);
        if (j < n)
            b->getBinName(j, name);
        else
            name = HC_BINNER_NA;
        RWCString index = fd_number(j);
        put("bin_limit", index, fd_limit(limit));
        put("bin_side", index, side == 0 ? "low" : "high");
        put("bin_name", index, name);
    }
    return rc;
}

/* Opens a cursor over the table (a delimited text source); -1 for any
 * other kind of source. */
long fd_open(HCAsciiAccessor &cursor, HCAccessor::openMode mode)
{
    return cursor.getDsr() ? cursor.open(mode) : -1;
}

} // namespace

long HCTopic::createFieldsDefDrs(HCDsr *&out, RWCString path, int create)
{
    char dir[SYS_DEPS_MAX_PATH];
    char name[SYS_DEPS_MAX_PATH];
    short split = sys_deps_path_Split(path.data(), dir, name);
    if (split != 0)
        return split;
    auto *dsr = new HCAsciiDsr(dir, name, "\t", 1);
    HCColumnList cols;
    fd_describe(cols);
    long rc = 0;
    if (create) {
        rc = dsr->createWithColumns(cols);
    } else {
        int exists = 0;
        dsr->setColumns(cols);
        // The order counts: the file must exist before the source is asked, and exists is only
        // meaningful once isExist has returned 0.
        if (sys_deps_fio_Exist(dsr->getFullName().data()) != 0 || dsr->isExist(exists) != 0 || !exists)
            rc = -1;
    }
    if (rc != 0) {
        delete dsr;
        out = nullptr;
        return rc;
    }
    // From here the caller holds the source; on the failure path above it was deleted and out set
    // to null.
    out = dsr;
    return 0;
}

long HCTopic::saveFieldsDef(HCDsr *source, HCINT32Array &ids)
{
    auto *dsr = dynamic_cast<HCAsciiDsr *>(source);
    HCAsciiAccessor cursor(dsr);
    long rc = fd_open(cursor, HCAccessor::Insert);
    if (rc != 0)
        return rc;
    HCINT32Array list;
    // Given ids are written in their order, whatever their view. An empty list means every field
    // of the source view.
    if (ids.entries() > 0) {
        for (unsigned i = 0; i < ids.entries(); ++i)
            list.insert(ids(i));
    } else {
        for (unsigned i = 0; i < slotCount(); ++i)
            if (fields_(i) && fields_(i)->getView() == HC_VIEW_SOURCE)
                list.insert(static_cast<INT32>(i));
    }
    for (unsigned i = 0; i < list.entries() && rc == 0; ++i) {
        HCField *f = nullptr;
        if (getField(list(i), f) != 0)
            continue; // a free id
        // column_id is the place in the list, not the field's id: ids 7 and 3 become 0 and 1. A
        // free id still uses up its place, which leaves a gap in the numbers.
        rc = fd_writeField(cursor, *f, static_cast<long>(i));
    }
    // The cursor is closed after a failure too, and the earlier error wins over the result of
    // closing.
    long closed = cursor.close();
    return rc != 0 ? rc : closed;
}

// Makes a new field for each run of rows with the same name. map is indexed by column_id and
// receives the new field's id, so a caller can go from a column's place to its field.
long HCTopic::loadFieldsDef(HCDsr *source, HCINT32Array &map)
{
    auto *dsr = dynamic_cast<HCAsciiDsr *>(source);
    HCAsciiAccessor cursor(dsr);
    long rc = fd_open(cursor, HCAccessor::Read);
    if (rc != 0)
        return rc;
    HCStringArray row;
    RWCString current;
    HCField *field = nullptr;
    bool started = false, hadColumnId = false;
    // A field's bin names, precision and scale are given once all of its
    // rows are read, by the kind it ends with: a limit read after a name
    // would name the bin anew, and a precision read before the kind would
    // be checked against another kind, so the table's order of rows would
    // decide what the field holds.
    std::vector<std::pair<short, RWCString>> binNames;
    bool hasPrecision = false, hasScale = false;
    unsigned short precision = 0;
    short scale = 0;
    // Applies what was held back for the current field. It must run before field moves on and once
    // more after the last row; on the first call there is no field yet and it only clears.
    auto finishField = [&] {
        if (field) {
            HCBinner *b = field->getBinner();
            for (const auto &[j, text] : binNames)
                if (b && j < b->getBinsNumber())
                    b->setBinName(j, text);
            // Without a row the field's own value is checked the same way.
            unsigned short p = hasPrecision ? precision : field->getPrecision();
            short sc = hasScale ? scale : field->getScale();
            if (field->getFieldType() == HCFieldNumber) {
                // The precision is set first because the scale is checked against the one the
                // field then has. Precision 40 with scale 5 gives 22 and 5; precision 4 with scale
                // 4 gives 4 and 0. A negative number in the table wraps to a large unsigned short
                // here and so also falls back to 22.
                field->setPrecision(p < 1 || p > 38 ? 22 : p);
                field->setScale(sc < 0 || sc >= field->getPrecision() ? 0 : static_cast<unsigned short>(sc));
            } else {
                // Text and dates.
                field->setPrecision(p < 1 || p > 254 ? 254 : p);
            }
        }
        binNames.clear();
        hasPrecision = hasScale = false;
    };
    while (!cursor.atEnd()) {
        rc = cursor.getNextRow(row);
        if (rc != 0)
            break;
        // Short rows are padded with empty cells so that the four references below can be taken; a
        // missing index then reads as a property of the whole field.
        if (row.length() < 4) {
            unsigned n = row.length();
            row.reshape(4);
            for (unsigned i = n; i < 4; ++i)
                row(i) = RWCString();
        }
        const RWCString &name = row(0), &attr = row(1), &index = row(2), &value = row(3);
        if (name.isNull() || attr.isNull())
            continue;
        // Only a change of name starts a field, so a name that comes back after another one makes
        // a second field.
        if (!started || name != current) {
            // A field without a column_id row would have no entry in map, so the load stops when
            // the next field begins.
            if (started && !hadColumnId) {
                setErrorCode(1, HC_ERR_FIELDDEF_NO_COLUMN, 0, name.data());
                cursor.close();
                return -1;
            }
            finishField();
            started = true;
            hadColumnId = false;
            current = name;
            long id = -1;
            // Every field starts as a string field of the source view; its type and view rows
            // change that later. Whether it was made shows in the getField call that follows.
            generateStringField(id, name, 1, HC_VIEW_SOURCE);
            field = nullptr;
            if (getField(id, field) != 0) {
                cursor.close();
                return -1;
            }
            field->setAsUserDefined();
        }
        long number = hc_leadingLong(value.data());
        if (index.isNull()) {
            if (attr == "column_id") {
                // The bound also limits how far the map can be made to grow just below.
                if (number < 0 || number > HC_FIELDDEF_MAX_COLUMN) {
                    setErrorCode(1, HC_ERR_FILE_CORRUPT, number, dsr->getFullName().data());
                    cursor.close();
                    return -1;
                }
                hadColumnId = true;
                // Places not yet seen are filled with -1. If column_id 2 comes first, entries 0
                // and 1 are -1 until their own rows arrive, and gaps stay -1.
                while (map.entries() <= static_cast<unsigned long>(number))
                    map.insert(-1);
                map(static_cast<unsigned>(number)) = static_cast<INT32>(field->getId());
            } else if (attr == "usage") {
                field->setUsage(value == "output"       ? HCUsageOutput
                                : value == "ignored"    ? HCUsageIgnored
                                : value == "identifier" ? HCUsageIdentifier
                                                        : HCUsageInput,
                                1);
            } else if (attr == "type") {
                field->setFieldType(value == "string"   ? HCFieldString
                                    : value == "number" ? HCFieldNumber
                                                        : HCFieldDate);
            } else if (attr == "column_precision") {
                // Only kept here; finishField checks it once the field's type is final.
                hasPrecision = true;
                precision = static_cast<unsigned short>(number);
            } else if (attr == "column_scale") {
                hasScale = true;
                scale = static_cast<short>(number);
            } else if (attr == "view") {
                field->setView(value == "internal"    ? HC_VIEW_INTERNAL
                               : value == "generated" ? HC_VIEW_GENERATED
                                                      : HC_VIEW_SOURCE);
            } else if (attr == "null_treatment") {
                field->getNuller().setTreatment(value == "translate" ? 1 : value == "marker" ? HC_NULL_MARKER : 0);
            } else if (attr == "null_translate") {
                field->getNuller().setNullValue(value);
            } else if (attr == "is_binning") {
                field->setBinning(value == "yes" ? 1 : 0, nullptr);
            } else if (attr == "binning_strategy") {
                field->setBinStrategy(value);
            } else if (attr == "strategy_param") {
                field->setStrategyParameters(value);
            } else if (attr == "bin_for_zero") {
                if (field->getBinner())
                    field->setBinZero(value == "yes" ? 1 : 0);
            } else if (attr == "bins_number") {
                long n = number == 0 ? 1 : number;
                // A bin count switches binning on by itself, so there is a binner to take it even
                // without an is_binning row.
                field->setBinning(1, nullptr);
                if (n < 1 || n > HC_BINNER_MAX_BINS)
                    n = n < 1 ? 1 : HC_BINNER_MAX_BINS; // kept inside what a binner holds
                field->setBinsNumber(static_cast<short>(n), nullptr);
            }
            continue;
        }
        // Rows of single bins need a binner, so those that come before binning is switched on, or
        // after it is switched off, are ignored.
        HCBinner *b = field->getBinner();
        if (!b)
            continue;
        long j = hc_leadingLong(index.data());
        // An index equal to HC_BINNER_MAX_BINS is allowed because a full binner has one limit more
        // than it has bins. The test also keeps the index within range before it is narrowed to
        // short.
        if (j < 0 || j > HC_BINNER_MAX_BINS) {
            setErrorCode(1, HC_ERR_FILE_CORRUPT, j, dsr->getFullName().data());
            cursor.close();
            return -1;
        }
        // An index past the closing limit asks for more limits first: with 3 bins, index 5 asks
        // for 6, numbered 0 to 5.
        if (j > b->getBinsNumber())
            b->setLimitsNumber(static_cast<short>(j + 1));
        auto sj = static_cast<short>(j);
        // Limits and sides go to the binner at once, names wait for finishField. An unknown
        // attribute with an index records an error but does not stop the load.
        if (attr == "bin_limit")
            b->setLimit(sj, hc_readDecimal(value.data()));
        else if (attr == "bin_side")
            b->setIncluded(sj, value == "low" ? 0 : 1);
        else if (attr == "bin_name")
            binNames.emplace_back(sj, value);
        else
            setErrorCode(1, HC_ERR_FIELDDEF_ATTRIBUTE, 0, attr.data());
    }
    // No further name follows the last field, so its held-back values are applied here.
    finishField();
    long closed = cursor.close();
    return rc != 0 ? rc : closed;
}
