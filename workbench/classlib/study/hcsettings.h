/* hcsettings.h - the application's named settings.
 *
 * HCAppSettings keeps the settings as two parallel lists, the names
 * (distinct, compared exactly, in file order, new ones appended) and their
 * text values, read from and written to a two-column tab-separated table
 * with the header line "Name<TAB>Value" (hcascii.h). Values holding a tab,
 * a carriage return or a line feed are written quoted and read back whole.
 *
 * The table is read when a file is bound and written back by
 * writeAllChanges and by the destructor (which writes only when a setting
 * changed). A write does not take the table back to what was read: the
 * file is read again first and only the settings this object changed go
 * over it, so lines that someone added to the file or changed in it while
 * the program ran are kept (a missing or unreadable file gets the whole
 * table). The merged table is then what this object holds. A write goes to
 * a fresh file beside the table ("<name>.~new"), forced out to the disk,
 * that replaces the table with one rename only once every row is in it, so
 * a write that fails part-way leaves the old table as it was.
 *
 * Errors (place, code, text): 4 45 - the path cannot be split; 2 45
 * "cannot open" the table cannot be read; 2 510 name - the table holds the
 * name twice with different values (result 5, the later line wins); 3 45
 * "no DSR" writing without a file; 3 45 "cannot open" the new table cannot
 * be made or opened; 3 10 "inserter" a row cannot be written; 3 10
 * "replace" the new table cannot take the old one's place.
 */
#ifndef HCSETTINGS_H
#define HCSETTINGS_H

#include "hcascii.h"

#define HC_ERR_SETTINGS_IO 45
#define HC_ERR_SETTINGS_DUPLICATE 510
#define HC_SETTINGS_FILE "halcyra.app"
#define HC_SETTINGS_NEW_SUFFIX ".~new"

class HCAppSettings : public HCAtom {
public:
    static const char *const m_defaultNameHeader;
    static const char *const m_defaultValueHeader;

    HCAppSettings() = default;
    explicit HCAppSettings(RWCString path);
    ~HCAppSettings() override;

    static HCAppSettings *create(RWCString path);
    static void destroy(HCAppSettings *settings);

    unsigned long getAtomType() const override { return HC_ATOM_APP_SETTINGS; }

    /* Drops the bound file and the changes not written, then binds path. */
    long setPath(RWCString path);
    const RWCString &getPath() const { return path_; }
    RWCString getSetting(RWCString name, RWCString deflt);
    long setSetting(RWCString name, RWCString value);
    /* The value read as a decimal number: leading blanks, a sign, digits up
     * to the first other character (none: 0); deflt when the name is not
     * there. */
    long getIntSetting(RWCString name, long deflt);
    int getIntSetting(RWCString name, int deflt);
    long setIntSetting(RWCString name, long value);
    long setIntSetting(RWCString name, int value);
    /* Writes the changed settings over the file as it is now (see above);
     * -1 when no file is bound. */
    long writeAllChanges();
    /* As writeAllChanges for the named settings alone: those of them this
     * object changed go over the file as it is now (a missing file gets
     * them alone); the other changes wait for a later write. When none of
     * them changed, the file is not touched. 0, or as writeAllChanges. */
    long writeChangesOf(const HCStringSet &names);
    /* 1 while a setting changed since the file was read or written. */
    int hasChanges() const { return changed_.isEmpty() ? 0 : 1; }
    /* Reads the file again, so that what was written in it by hand since
     * shows: its names and values in its order, a name taken out of it
     * gone, and the settings this object changed and has not written yet
     * over them. 0; -1 without a file; the read's result when the file
     * cannot be read (the settings held then stay as they are). */
    long reload();

protected:
    long setPathHelper(RWCString path);
    long makeSureFileExists();
    long loadSettings();
    long saveSettings();

private:
    /* saveSettings of the changed names in only (all of them when null). */
    long saveChanges(const HCStringSet *only);
    /* Reads the bound file into the lists (errors recorded when record). */
    long readInto(HCStringSet &names, HCStringSet &values, bool record);
    /* Writes the lists to the fresh file and puts it in the table's place. */
    long writeTable(const HCStringSet &names, const HCStringSet &values);

    RWCString path_;
    std::unique_ptr<HCAsciiDsr> dsr_;
    HCStringSet names_;
    HCStringSet values_;
    HCStringSet changed_; // names set to a new value since the last read or write
};

/* The decimal number at the start of text (leading blanks, a sign, digits
 * up to the first other character; no digits: 0), saturated at the limits
 * of long. */
long hc_leadingLong(const char *text);

#endif
