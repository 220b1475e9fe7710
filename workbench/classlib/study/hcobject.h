/* hcobject.h - the common base of a study's persistent objects.
 *
 * An object has its place in a study (the owning study and an id that
 * encodes its type and its slot in the study's table: type << 16 | slot),
 * a name, the ids of the objects that use it, a flag that lets the study
 * delete it, and its own object file in the study directory.
 *
 * Object file name: eight characters, the id's hexadecimal digits from the
 * right, 10..15 written as the letters k..p; an id of 0 or less gives
 * "00000000"; then ".hcx". Object file (portable stream):
 *   1. unsigned short  257, the file version
 *   2. unsigned long   the owning study's signature
 *   3. the object's writeTo: the HCObject part, then the class's fields.
 * The HCObject part: object version (unsigned short), id (long), name
 * (text), the in-use-by ids (count as unsigned long, then each as long),
 * then the HCAtom part (hcatom.h).
 *
 * Failures: not in a study (577, detail 162, the name); missing file (589,
 * the path); file version not 257 (603, the version read, the path); stored
 * object version not the class's (606, the version read); a file that ends
 * early or holds a malformed value (607, the object type, the type's
 * display name). A file that cannot be opened, and a file of another study
 * (other signature), give -1 without a new error.
 */
#ifndef HCOBJECT_H
#define HCOBJECT_H

#include "hcatom.h"
#include "hcfilestream.h"
#include "hcvectors.h"

#include <memory>
#include <vector>

class HCStudyManager;

/* Forces a written file (or, for a folder, the names in it) out to the
 * disk; 0 or -1. */
long hc_syncFile(const char *path);
long hc_syncFolder(const char *path);
/* A folder and a name joined with "/" unless the folder is empty or ends
 * in a separator already. */
RWCString hc_joinPath(const RWCString &folder, const char *name);

/* A file a save writes, created new: whatever stands at its name (an old
 * file, a symbolic or hard link) is removed first, never followed, and the
 * file is made exclusive and without following a link, so a write through
 * it can only land in this new file. finish() flushes it, forces it out
 * to the disk and closes it; 0 when everything was written. */
class HCNewFile {
public:
    explicit HCNewFile(const char *path);
    ~HCNewFile();
    HCNewFile(const HCNewFile &) = delete;
    HCNewFile &operator=(const HCNewFile &) = delete;
    bool is_open() const { return fd_ >= 0; }
    std::ostream &stream() { return *stream_; }
    long finish();

private:
    int fd_ = -1;
    std::unique_ptr<std::streambuf> buf_;
    std::unique_ptr<std::ostream> stream_;
};

#define HC_OBJECT_FILE_VERSION 257
#define HC_OBJECT_FILE_EXT ".hcx"
#define HC_ERR_FILE_CORRUPT 607

/* Object types (the low byte is the number of the study table). */
#define HC_TYPE_FIELD 0
#define HC_TYPE_TOPIC 2
#define HC_TYPE_MODEL 3
#define HC_TYPE_LDS 4
#define HC_TYPE_ACCOUNTANT 5
#define HC_TYPE_JOB_PREDICT 0x101
#define HC_TYPE_JOB_EVALUATE 0x201
#define HC_TYPE_JOB_UNDERSTAND 0x301
#define HC_TYPE_JOB_DISCOVERY 0x401
#define HC_TYPE_JOB_ACCOUNTANT 0x501
#define HC_TYPE_JOB_GETCOLUMNS 0x601
#define HC_TYPE_HTML_REPORT 0x106

/* Changes the study passes to every object (handleNotification). */
#define HC_NOTIFY_FIELD_ADDED 1
#define HC_NOTIFY_FIELD_CHANGED 2
#define HC_NOTIFY_FIELD_REMOVED 16

enum HCStreamMode { HCStreamRead = 0, HCStreamWrite = 1 };

class HCObject : public HCAtom {
public:
    ~HCObject() override;
    /* Releases an object made by a class's create(). */
    static void destroy(HCObject *object);

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    unsigned long getAtomType() const override { return static_cast<unsigned long>(getObjectType()); }
    virtual long setName(RWCString name);
    virtual RWCString getName();
    virtual long getName(RWCString &out);
    /* Reads or writes the object file; 0, or -1 with the reason recorded. */
    virtual long load();
    /* Writes the object file beside its place and renames it into place,
     * so a failed save leaves the previous file. */
    virtual long save();
    /* Writes the object file to path (the study uses it for its all or
     * nothing save); 0, or -1 (a file not written whole is removed). */
    long saveTo(const RWCString &path);
    /* The path of the object's file in its study's directory; 0, or -1
     * with 577 recorded when the object is in no study. */
    long objectFilePath(RWCString &out);
    /* Appends every file or folder path the object names itself (as
     * stored: relative to its study's folder unless absolute); the files
     * it keeps under its own id are not named. */
    virtual void addNamedPaths(std::vector<RWCString> &) const {}
    virtual void handleNotification(long id, short what) = 0;
    virtual long updateAll() = 0;
    virtual long getObjectType() const = 0;
    virtual unsigned short getObjectVersion() const = 0;

    long getId() const { return id_; }
    void setId(long id) { id_ = id; }
    HCStudyManager *getStudy() const { return study_; }
    void setStudy(HCStudyManager *study) { study_ = study; }
    int isSafeForDelete() const { return safeForDelete_; }

    /* The eight-character object file name of the id; 0. */
    long baseFileName(RWCString &out) const;
    /* The base file name of the object of an id (eight digits). */
    static RWCString baseFileNameOf(long id);

    /* add 1: appends id (0), or 3 when it is there already; otherwise
     * removes it, the last entry moving into its place (0), or 2 when it
     * is not there. */
    long setInUseBy(long id, int add);
    /* The entry at index (0), or -1 when index is not below the count. */
    long getInUseBy(unsigned long index, long &id) const;
    unsigned long getInUseByCount() const { return inUseBy_.entries(); }

protected:
    HCObject() = default;
    void makeSafeForDelete() { safeForDelete_ = 1; }
    /* Copies the object part (study, id, name, users, safe flag) and shares
     * the other's error record. */
    void copyObjectPart(const HCObject &other);
    /* The display name of the object's type. */
    const char *getObjectName() const;
    /* The file-name character of one hexadecimal digit value. */
    static char asHexa(short value);
    static long extractTypeFromId(long id);

private:
    long openPersistor(HCStreamMode mode, const RWCString *target = nullptr);
    void closePersistor();

    HCStudyManager *study_ = nullptr;
    long id_ = 0;
    RWCString name_;
    HCINT32Array inUseBy_{RW_DEFAULT_CAPACITY};
    int safeForDelete_ = 0;
    std::unique_ptr<HCFileStream> inFile_;
    std::unique_ptr<HCNewFile> outFile_;
    std::unique_ptr<RWpistream> in_;
    std::unique_ptr<RWpostream> out_;
};

#endif
