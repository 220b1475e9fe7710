// The application settings table: binding, reading, the setters and the
// all-or-nothing write.
#include "hcsettings.h"

#include "hcobject.h"
#include "sys_deps.h"

#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Keeps named text settings in memory, as two lists paired by index, and in a tab-separated file
// of two columns. Binding to a path creates a missing file and loads it; getters and setters then
// touch memory only, and a setter marks the names it alters. A write reads the file again, lays
// the marked names over it and swaps in a newly written file, so values changed on disk under
// unmarked names survive. Without a bound file the getters still answer, but writing and reloading
// give -1.
const char *const HCAppSettings::m_defaultNameHeader = "Name";
const char *const HCAppSettings::m_defaultValueHeader = "Value";

namespace {

/* Sets name to value in the two lists, appending a new name. */
void set_in(HCStringSet &names, HCStringSet &values, const RWCString &name, const RWCString &value)
{
    // On return from find, add is still set only when the name was appended, so its value must be
    // appended too or the two lists would lose their pairing.
    int add = 1;
    long at = names.find(name, add);
    if (add)
        values.insert(value);
    else
        values(static_cast<unsigned>(at)) = value;
}

/* Forces a written file out to the disk; false when it cannot be. */
bool sync_file(const RWCString &path)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = ::open(path.data(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when fsync failed.
    return ::close(fd) == 0 && ok;
}

/* The two text columns of the table. */
void set_columns(HCColumnList &cols)
{
    cols.insert(new HCColumn(HCAppSettings::m_defaultNameHeader, 255, HC_SQL_TEXT, 0));
    cols.insert(new HCColumn(HCAppSettings::m_defaultValueHeader, 255, HC_SQL_TEXT, 0));
}

} // namespace

// Reads blanks, an optional sign and digits, and stops at the first other character: "  -12abc"
// gives -12, while "abc" and null give 0. Numbers too large for a long stick at LONG_MIN or
// LONG_MAX.
long hc_leadingLong(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int d = *text - '0';
        // A negative number is built downwards, since LONG_MIN has no positive counterpart. The
        // bound is tested before multiplying because signed overflow is undefined.
        if (negative)
            value = value < (LONG_MIN + d) / 10 ? LONG_MIN : value * 10 - d;
        else
            value = value > (LONG_MAX - d) / 10 ? LONG_MAX : value * 10 + d;
    }
    return value;
}

HCAppSettings::HCAppSettings(RWCString path) { setPathHelper(std::move(path)); }

// The result of this last save is dropped; a caller that must know calls writeAllChanges first.
HCAppSettings::~HCAppSettings()
{
    if (dsr_ && hasChanges())
        saveSettings();
}

HCAppSettings *HCAppSettings::create(RWCString path) { return new HCAppSettings(std::move(path)); }

void HCAppSettings::destroy(HCAppSettings *settings) { delete settings; }

// Names held before the move stay in memory. With A=1 and B=2 held and a new file containing only
// B=7, B becomes 7 and A stays 1, marked as changed so that the next save adds it.
long HCAppSettings::setPath(RWCString path)
{
    dsr_.reset();
    // Copied before the helper runs, because loading merges the file's names into names_.
    const HCStringSet held = names_;
    changed_.clear();
    long rc = setPathHelper(std::move(path));
    // What this object held that the new file lacks is its own to write
    // there; the file's values stand for the names it has.
    HCStringSet fileNames, fileValues;
    if (dsr_ && readInto(fileNames, fileValues, false) >= 0)
        for (unsigned i = 0; i < held.length(); ++i)
            if (fileNames.find(held(i)) < 0)
                changed_.insert(held(i));
    return rc;
}

// Returns 0 once the file exists, even if loading it failed. On a failure to create it dsr_ is
// cleared, so a non-null dsr_ means a bound file, and path_ keeps its old value.
long HCAppSettings::setPathHelper(RWCString path)
{
    char dir[SYS_DEPS_MAX_PATH];
    char name[SYS_DEPS_MAX_PATH];
    short rc = sys_deps_path_Split(path.data(), dir, name);
    if (rc != 0) {
        setErrorCode(4, HC_ERR_SETTINGS_IO, 0);
        return rc;
    }
    dsr_ = std::make_unique<HCAsciiDsr>(dir, name, "\t", 1);
    long made = makeSureFileExists();
    if (made != 0) {
        dsr_.reset();
        return made;
    }
    path_ = std::move(path);
    loadSettings();
    return 0;
}

long HCAppSettings::makeSureFileExists()
{
    // Only a missing table is made anew: one whose columns cannot be
    // worked out (a hand-edited line with a third value) is still read.
    if (sys_deps_fio_Exist(dsr_->getFullName().data()) == 0)
        return 0;
    HCColumnList cols;
    set_columns(cols);
    dsr_->deleteDsr();
    return dsr_->createWithColumns(cols);
}

long HCAppSettings::loadSettings() { return readInto(names_, values_, true); }

// Merges the file into the lists given, which need not be empty. Returns 0, the accessor's code
// when opening or reading fails (rows read before that stay merged), or 5 when a name already
// listed got a different value. With record false no error is set here.
long HCAppSettings::readInto(HCStringSet &names, HCStringSet &values, bool record)
{
    HCAsciiAccessor cursor(dsr_.get());
    long rc = cursor.open(HCAccessor::Read);
    if (rc != 0) {
        if (record)
            setErrorCode(2, HC_ERR_SETTINGS_IO, 0, "cannot open");
        return rc;
    }
    long result = 0;
    HCStringArray row;
    while (!cursor.atEnd()) {
        long st = cursor.getNextRow(row);
        if (st != 0) {
            result = st;
            break;
        }
        if (row.length() == 0)
            continue;
        // A line with a name alone adds a new name with an empty value but leaves the value of a
        // known name as it is.
        bool hasValue = cursor.valuesRead() > 1 && row.length() > 1;
        RWCString value = hasValue ? row(1) : RWCString();
        int add = 1;
        long at = names.find(row(0), add);
        if (add) {
            values.insert(value);
        } else if (hasValue && values(static_cast<unsigned>(at)) != value) {
            result = 5;
            if (record)
                setErrorCode(2, HC_ERR_SETTINGS_DUPLICATE, 0, row(0).data());
            values(static_cast<unsigned>(at)) = value; // the later line wins
        }
    }
    cursor.close();
    return result;
}

long HCAppSettings::saveSettings() { return saveChanges(nullptr); }

// Writes the marked names that are also in only, or all marked names when only is null.
long HCAppSettings::saveChanges(const HCStringSet *only)
{
    if (!dsr_) {
        setErrorCode(3, HC_ERR_SETTINGS_IO, 0, "no DSR");
        return -1;
    }
    // The changes written now; the others are kept for a later write.
    HCStringSet writing, later;
    for (unsigned i = 0; i < changed_.length(); ++i)
        (!only || only->find(changed_(i)) >= 0 ? writing : later).insert(changed_(i));
    // A selective write with nothing to write leaves the file alone; a full save goes on and
    // rewrites it.
    if (only && writing.isEmpty())
        return 0;
    // The file as it is now, with what this object changed over it, in
    // this object's order, the names added to the file since behind; the
    // whole table when the file cannot be read.
    HCStringSet names, values;
    HCStringSet fileNames, fileValues;
    long read = sys_deps_fio_Exist(dsr_->getFullName().data()) == 0 ? readInto(fileNames, fileValues, false) : -1;
    // 5 still means the whole file was read. For example, with A=1 and a changed B=3 in memory and
    // A=9, C=4 on disk, the table becomes A=9, B=3, C=4. An unmarked name no longer in the file is
    // dropped.
    if (read == 0 || read == 5) {
        for (unsigned i = 0; i < names_.length(); ++i) {
            long onDisk = fileNames.find(names_(i));
            if (writing.find(names_(i)) >= 0)
                set_in(names, values, names_(i), i < values_.length() ? values_(i) : RWCString());
            else if (onDisk >= 0 && static_cast<unsigned>(onDisk) < fileValues.length())
                set_in(names, values, names_(i), fileValues(static_cast<unsigned>(onDisk)));
        }
        for (unsigned i = 0; i < fileNames.length() && i < fileValues.length(); ++i)
            if (names.find(fileNames(i)) < 0)
                set_in(names, values, fileNames(i), fileValues(i));
    } else if (!only) {
        names = names_;
        values = values_;
    } else {
        for (unsigned i = 0; i < writing.length(); ++i) {
            long at = names_.find(writing(i));
            if (at >= 0)
                set_in(names, values, writing(i),
                       static_cast<unsigned>(at) < values_.length() ? values_(static_cast<unsigned>(at)) : RWCString());
        }
    }
    long rc = writeTable(names, values);
    if (rc == 0) {
        // What this object holds is the file now, with the changes not
        // written yet over it.
        for (unsigned i = 0; i < later.length(); ++i) {
            // Values still come from the old lists here, so names_ and values_ may be replaced
            // only after this loop.
            long at = names_.find(later(i));
            if (at >= 0 && static_cast<unsigned>(at) < values_.length())
                set_in(names, values, later(i), values_(static_cast<unsigned>(at)));
        }
        names_ = names;
        values_ = values;
        changed_ = later;
    }
    return rc;
}

// Builds the table in a second file in the same folder and renames it over the target only when
// every step succeeded; until then a failure removes the new file and leaves the old one as it
// was.
long HCAppSettings::writeTable(const HCStringSet &names, const HCStringSet &values)
{
    RWCString target = dsr_->getFullName();
    HCAsciiDsr fresh(dsr_->getPath(), dsr_->getFileName() + HC_SETTINGS_NEW_SUFFIX, "\t", 1);
    HCColumnList cols;
    set_columns(cols);
    long rc = fresh.createWithColumns(cols);
    HCAsciiAccessor cursor(&fresh);
    if (rc == 0)
        rc = cursor.open(HCAccessor::Insert);
    if (rc != 0) {
        setErrorCode(3, HC_ERR_SETTINGS_IO, 0, "cannot open");
        fresh.deleteDsr();
        return rc;
    }
    HCStringArray row(2);
    for (unsigned i = 0; i < names.length() && rc == 0; ++i) {
        row(0) = names(i);
        row(1) = i < values.length() ? values(i) : RWCString();
        rc = cursor.executeInsert(row);
    }
    // The file is closed before it is synced, and a failed close counts as a failed write.
    if (cursor.close() != 0 && rc == 0)
        rc = -1;
    if (rc == 0 && !sync_file(fresh.getFullName()))
        rc = -1;
    if (rc != 0) {
        setErrorCode(3, HC_DSR_ERR_WRITE, 0, "inserter");
        fresh.deleteDsr();
        return rc;
    }
    // This rename reports success as 1, not 0.
    if (sys_deps_fio_Rename(fresh.getFullName().data(), target.data()) != 1) {
        setErrorCode(3, HC_DSR_ERR_WRITE, 0, "replace");
        fresh.deleteDsr();
        return -1;
    }
    hc_syncFolder(dsr_->getPath().data());
    dsr_->setColumns(cols);
    return 0;
}

RWCString HCAppSettings::getSetting(RWCString name, RWCString deflt)
{
    long at = names_.find(name);
    if (at < 0 || static_cast<unsigned>(at) >= values_.length())
        return deflt;
    return values_(static_cast<unsigned>(at));
}

// Changes memory only; the file follows at the next write.
long HCAppSettings::setSetting(RWCString name, RWCString value)
{
    long at = names_.find(name);
    // An equal value is not marked, so a later save keeps whatever the file then holds for that
    // name.
    if (at >= 0 && static_cast<unsigned>(at) < values_.length() && values_(static_cast<unsigned>(at)) == value)
        return 0;
    int add = 1;
    changed_.find(name, add);
    set_in(names_, values_, name, value);
    return 0;
}

// The default serves only for a name that is absent: a stored text without leading digits gives 0.
long HCAppSettings::getIntSetting(RWCString name, long deflt)
{
    long at = names_.find(name);
    if (at < 0 || static_cast<unsigned>(at) >= values_.length())
        return deflt;
    return hc_leadingLong(values_(static_cast<unsigned>(at)).data());
}

int HCAppSettings::getIntSetting(RWCString name, int deflt)
{
    long v = getIntSetting(std::move(name), static_cast<long>(deflt));
    // Clamped rather than cut: with a 64-bit long, a stored 3000000000 gives 2147483647.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

long HCAppSettings::setIntSetting(RWCString name, long value)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%ld", value);
    return setSetting(std::move(name), buf);
}

long HCAppSettings::setIntSetting(RWCString name, int value)
{
    return setIntSetting(std::move(name), static_cast<long>(value));
}

long HCAppSettings::writeAllChanges() { return dsr_ ? saveSettings() : -1; }

// Changes to names outside the given set stay marked for a later write.
long HCAppSettings::writeChangesOf(const HCStringSet &names) { return dsr_ ? saveChanges(&names) : -1; }

// Takes the file's present state but keeps unwritten changes over it, still marked. The new lists
// are built aside, so a failed read leaves memory untouched.
long HCAppSettings::reload()
{
    if (!dsr_)
        return -1;
    HCStringSet names, values;
    long read = sys_deps_fio_Exist(dsr_->getFullName().data()) == 0 ? readInto(names, values, false) : -1;
    if (read != 0 && read != 5)
        return read;
    for (unsigned i = 0; i < changed_.length(); ++i) {
        long at = names_.find(changed_(i));
        if (at >= 0 && static_cast<unsigned>(at) < values_.length())
            set_in(names, values, changed_(i), values_(static_cast<unsigned>(at)));
    }
    names_ = names;
    values_ = values;
    return 0;
}
