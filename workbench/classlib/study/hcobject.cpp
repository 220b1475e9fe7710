// Study objects: ids, object file names and object files.
#include "hcobject.h"

#include "hcstudy.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <cerrno>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Gives study objects their identity and moves each one to and from its own file. The id becomes a
// file name, objectFilePath puts it in the study's folder, openPersistor opens the file and deals
// with its header, and the virtual writeTo or readFrom carries the record. The open files and
// streams are members shared by these steps, so a successful openPersistor must be followed by
// closePersistor. Saving writes a new file through HCNewFile and then renames it; loading reads
// the file where it stands.
HCObject::~HCObject() = default;

void HCObject::destroy(HCObject *object)
{
    delete object;
}

long HCObject::setName(RWCString name)
{
    name_ = std::move(name);
    return 0;
}

RWCString HCObject::getName()
{
    RWCString out;
    getName(out);
    return out;
}

long HCObject::getName(RWCString &out)
{
    out = name_;
    return 0;
}

const char *HCObject::getObjectName() const
{
    switch (getObjectType()) {
    case HC_TYPE_JOB_PREDICT:
        return "Prediction Job";
    case HC_TYPE_JOB_EVALUATE:
        return "Evaluation Job";
    case HC_TYPE_JOB_UNDERSTAND:
        return "Understanding Job";
    case HC_TYPE_JOB_DISCOVERY:
        return "Discovery Job";
    case HC_TYPE_JOB_ACCOUNTANT:
        return "Accountant Job";
    case HC_TYPE_JOB_GETCOLUMNS:
        return "GetColumns Job";
    default:
        return "Other Object";
    }
}

char HCObject::asHexa(short value)
{
    if (value >= 0 && value <= 9)
        return static_cast<char>('0' + value);
    // The value is added to 0x61 without taking off 10, so 10 gives 0x6B, 'k', and 15 gives 0x70,
    // 'p'. Files already saved are found by these letters, so the mapping must not change.
    if (value >= 10 && value <= 15)
        return static_cast<char>(0x61 + value);
    return '#';
}

long HCObject::extractTypeFromId(long id)
{
    // The mask drops the copies of the sign bit that shifting a negative id brings in. An id of
    // 0x01010005 gives 0x0101, HC_TYPE_JOB_PREDICT.
    return (id >> 16) & 0xFFFF;
}

long HCObject::baseFileName(RWCString &out) const
{
    out = baseFileNameOf(id_);
    return 0;
}

RWCString HCObject::baseFileNameOf(long id)
{
    char name[9] = "00000000";
    // Ids are 32-bit (type << 16 | slot): eight digits hold every one.
    unsigned long rest = id > 0 ? static_cast<unsigned long>(id) : 0;
    // Digits are filled in from the right and untouched places keep their '0'. Id 0x0003001A puts
    // 'k' at 7, '1' at 6 and '3' at 3, giving "0003001k". The test on pos keeps a wider long from
    // writing before the array.
    for (int pos = 7; rest > 0 && pos >= 0; --pos) {
        name[pos] = asHexa(static_cast<short>(rest % 16));
        rest /= 16;
    }
    return name;
}

long HCObject::setInUseBy(long id, int add)
{
    unsigned at = RW_NPOS32;
    for (unsigned i = 0; i < inUseBy_.entries(); ++i)
        if (inUseBy_(i) == id) {
            at = i;
            break;
        }
    if (add == 1) {
        if (at != RW_NPOS32)
            return 3;
        inUseBy_.insert(static_cast<INT32>(id));
        return 0;
    }
    if (at == RW_NPOS32)
        return 2;
    // Order is not kept: removing 4 from 4, 7, 9 leaves 9, 7. A caller that removes entries while
    // walking getInUseBy must read the same index again.
    inUseBy_(at) = inUseBy_(inUseBy_.entries() - 1);
    inUseBy_.pop();
    return 0;
}

long HCObject::getInUseBy(unsigned long index, long &id) const
{
    if (index >= inUseBy_.entries())
        return -1;
    id = inUseBy_(static_cast<unsigned>(index));
    return 0;
}

long HCObject::writeTo(RWpostream &out)
{
    // The version goes first so that readFrom can refuse a record before it reads fields laid out
    // differently. Any change to this order must be made in readFrom too.
    out << getObjectVersion() << id_ << name_;
    out << static_cast<const INT32RWGOrderedVector &>(inUseBy_);
    return HCAtom::writeTo(out);
}

long HCObject::readFrom(RWpistream &in)
{
    unsigned short version = 0;
    in >> version;
    // Tested before the version is compared, so that a file that ends here is left for load to
    // report as corrupt and not as a version mismatch.
    if (in.fail())
        return -1;
    if (version != getObjectVersion()) {
        setErrorCode(0, HC_ERR_OBJECT_VERSION, version);
        return -1;
    }
    in >> id_ >> name_;
    in >> static_cast<INT32RWGOrderedVector &>(inUseBy_);
    if (in.fail())
        return -1;
    return HCAtom::readFrom(in);
}

long HCObject::objectFilePath(RWCString &out)
{
    RWCString base;
    if (!study_ || baseFileName(base) != 0 || study_->getPath().isNull()) {
        setErrorCode(1, HC_ERR_INTERNAL, HC_DETAIL_NOT_IN_STUDY, name_.data());
        return -1;
    }
    out = study_->getPath() + base + HC_OBJECT_FILE_EXT;
    return 0;
}

void HCObject::copyObjectPart(const HCObject &other)
{
    // The study is a plain pointer that both objects then share without owning it. Open files and
    // streams are not copied.
    study_ = other.study_;
    id_ = other.id_;
    name_ = other.name_;
    inUseBy_ = other.inUseBy_;
    safeForDelete_ = other.safeForDelete_;
    if (other.getError())
        shareError(other, other.getError()->getPlace());
}

long HCObject::openPersistor(HCStreamMode mode, const RWCString *target)
{
    RWCString path;
    // Called even when target replaces the path, because success proves that study_ is set, and
    // the signature steps below use it without a test.
    if (objectFilePath(path) != 0)
        return -1;
    if (target)
        path = *target;
    if (mode == HCStreamWrite) {
        outFile_ = std::make_unique<HCNewFile>(path.data());
        if (!outFile_->is_open()) {
            closePersistor();
            return -1;
        }
        out_ = std::make_unique<RWpostream>(outFile_->stream());
        *out_ << static_cast<unsigned short>(HC_OBJECT_FILE_VERSION) << study_->getSignature();
        return 0;
    }
    struct stat st;
    // Checked apart from the open so that a missing file records an error with its path, while a
    // file that exists but does not open returns -1 silently.
    if (sys_deps_root_Stat(path.data(), &st) != 0) {
        setErrorCode(1, HC_ERR_FILE_OPEN, 0, path.data());
        return -1;
    }
    inFile_ = std::make_unique<HCFileStream>(path.data(), std::ios::in | std::ios::binary);
    if (!inFile_->is_open()) {
        closePersistor();
        return -1;
    }
    in_ = std::make_unique<RWpistream>(*inFile_);
    unsigned short version = 0;
    *in_ >> version;
    if (version != HC_OBJECT_FILE_VERSION) {
        closePersistor();
        setErrorCode(1, HC_ERR_FILE_VERSION, version, path.data());
        return -1;
    }
    unsigned long signature = 0;
    *in_ >> signature;
    if (in_->fail()) {
        closePersistor();
        setErrorCode(1, HC_ERR_FILE_CORRUPT, getObjectType(), (baseFileNameOf(id_) + HC_OBJECT_FILE_EXT).data());
        return -1;
    }
    // The signature ties the file to its study: an object file copied in from another study has a
    // matching name but is refused here.
    if (signature != study_->getSignature()) {
        closePersistor();
        return -1;
    }
    return 0;
}

void HCObject::closePersistor()
{
    // The portable streams refer to the streams of the file objects, so they are released before
    // the files.
    in_.reset();
    out_.reset();
    inFile_.reset();
    outFile_.reset();
}

long HCObject::load()
{
    if (openPersistor(HCStreamRead) != 0)
        return -1;
    // The id the object was loaded as names its file (a stored id read
    // before a failure may be another).
    const RWCString file = baseFileNameOf(id_) + HC_OBJECT_FILE_EXT;
    // Fields are read straight into the object, id_ included, so a failed load can leave it partly
    // overwritten.
    long rc = readFrom(*in_);
    if (in_->fail()) {
        setErrorCode(1, HC_ERR_FILE_CORRUPT, getObjectType(), file.data());
        rc = -1;
    } else if (rc != 0) {
        // A record the reader refused names the file it came from.
        HCError *e = getError();
        // A more precise error from the reader, such as a version mismatch, is kept. A new one is
        // recorded when there is none, or when a corrupt-file error does not name its file.
        if (!e || (e->getErrorId() == HC_ERR_FILE_CORRUPT && e->getText().isNull()))
            setErrorCode(1, HC_ERR_FILE_CORRUPT, getObjectType(), file.data());
    }
    closePersistor();
    return rc;
}

long HCObject::saveTo(const RWCString &path)
{
    if (openPersistor(HCStreamWrite, &path) != 0)
        return -1;
    long rc = writeTo(*out_);
    // A file that could not be written whole is not a saved object.
    if (out_->fail())
        rc = -1;
    // Called even after a failed write, since it also closes the file. Its own failure counts as
    // well, because buffered data may reach the disk no earlier than this.
    if (outFile_->finish() != 0)
        rc = -1;
    closePersistor();
    if (rc != 0)
        sys_deps_root_Unlink(path.data());
    return rc;
}

long HCObject::save()
{
    RWCString path;
    if (objectFilePath(path) != 0)
        return -1;
    // The temporary name stays in the same folder, so the rename does not cross file systems:
    // "0003001k.hcx" is first written as "0003001k.hcx.new".
    RWCString temp = path + ".new";
    if (saveTo(temp) != 0)
        return -1;
    // A place that cannot take the file fails like a file that does not
    // open: -1 without a new error.
    if (sys_deps_root_Rename(temp.data(), path.data()) != 0) {
        sys_deps_root_Unlink(temp.data());
        return -1;
    }
    return 0;
}

namespace {
long obj_sync(const char *path, int flags)
{
    // A read-only descriptor is enough for fsync, and a folder cannot be opened for writing. With
    // O_DIRECTORY the open fails when the path is not a folder.
    int fd = sys_deps_root_Open(path, O_RDONLY | O_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    int rc = ::fsync(fd);
    ::close(fd);
    return rc == 0 ? 0 : -1;
}
} // namespace

long hc_syncFile(const char *path) { return obj_sync(path, 0); }

// A failure shows as fd_ staying -1, with stream_ left null. Callers must therefore check is_open
// before they use stream().
HCNewFile::HCNewFile(const char *path)
{
    if (!path)
        return;
    // unlink removes a link itself, never what it points to.
    if (sys_deps_root_Unlink(path) != 0 && errno != ENOENT)
        return;
    // O_EXCL makes the open fail if something has taken the name since the unlink, instead of
    // writing into it.
    fd_ = sys_deps_root_Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    buf_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd_, std::ios::out | std::ios::binary);
    stream_ = std::make_unique<std::ostream>(buf_.get());
}

HCNewFile::~HCNewFile()
{
    // The stream holds a bare pointer to the buffer, so it goes first.
    stream_.reset();
    buf_.reset(); // closes the descriptor when still open
}

long HCNewFile::finish()
{
    if (fd_ < 0)
        return -1;
    // fsync covers what the system has already been given, so the stream's own buffer must be
    // emptied before it.
    stream_->flush();
    bool ok = stream_->good() && ::fsync(fd_) == 0;
    auto *file = static_cast<__gnu_cxx::stdio_filebuf<char> *>(buf_.get());
    if (!file->close())
        ok = false;
    // The buffer has closed the descriptor by now. Clearing the number makes is_open false and a
    // second finish return -1.
    fd_ = -1;
    return ok ? 0 : -1;
}

long hc_syncFolder(const char *path) { return obj_sync(path, O_DIRECTORY); }

RWCString hc_joinPath(const RWCString &folder, const char *name)
{
    if (folder.isNull() || !name || !*name)
        return folder.isNull() ? RWCString(name ? name : "") : folder;
    // A backslash counts as a separator too, so neither "data/" nor "data\" gets a second one,
    // while "data" and "x" give "data/x".
    char last = folder(folder.length() - 1);
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}
