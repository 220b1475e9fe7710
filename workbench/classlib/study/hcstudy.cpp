// The study: object tables, ids, names, the index and the object files.
#include "hcstudy.h"

#include "hcascii.h"
#include "hcfield.h"
#include "hcassistant.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcunderstand.h"
#include "hcgetcolumns.h"
#include "hcjob.h"
#include "hcpredict.h"
#include "hcreport.h"
#include "hcmodelobj.h"
#include "hclds.h"
#include "hcsettings.h"
#include "profile.h"
#include "hcfilestream.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The process-wide generator the signature is drawn from.
uint32_t g_studyRandState = 1;

void study_srand(uint32_t seed) { g_studyRandState = seed; }

// A linear congruential step modulo 2^32 that hands out bits 16 to 30, so results run from 0 to
// 32767. From state 1 the new state is 2745024, and shifted right by 16 that gives 41.
int study_rand()
{
    g_studyRandState = g_studyRandState * 214013u + 2531011u;
    return static_cast<int>((g_studyRandState >> 16) & 0x7FFF);
}

// Case is ignored. The lengths are compared first, since strncasecmp over a's length alone would
// also accept a longer b that merely starts with a.
bool study_sameName(const RWCString &a, const RWCString &b)
{
    return a.length() == b.length() && strncasecmp(a.data(), b.data(), a.length()) == 0;
}

// Takes the place of a null callback in runJob, so the job and runJob can report without testing
// for one.
void study_nothing(long, short, long, char *, char *) {}

// When set, the hook is asked before each step of a save, with a running step number. A nonzero
// answer ends the save on the spot with the files left as they are, as an interruption at that
// point would.
HCSaveStopHook g_saveStop = nullptr;

// The seam's answer for the next step of a save.
bool study_stop(int &step, const char *what) { return g_saveStop && g_saveStop(step++, what) != 0; }

// A name the study may own: the index or an object file ("%08lx.hcx" in
// the object's own hexadecimal digits, 0-9 and k-p).
bool study_ownName(const std::string &name)
{
    if (name == HC_STUDY_INDEX)
        return true;
    if (name.size() != 8 + std::strlen(HC_OBJECT_FILE_EXT) || name.compare(8, std::string::npos, HC_OBJECT_FILE_EXT))
        return false;
    // With the length fixed and only these characters allowed, a name from the commit list cannot
    // contain a path separator, so joining it to the study's path stays inside the folder.
    for (size_t i = 0; i < 8; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'k' && name[i] <= 'p')))
            return false;
    return true;
}

// Reads the commit list at path: 1 with the names, 0 when there is none,
// -1 when it is damaged (a name the study cannot own, a cut last line, or
// more than the tables can hold).
int study_readCommit(const RWCString &path, std::vector<std::string> &names)
{
    struct stat st;
    if (sys_deps_root_Lstat(path.data(), &st) != 0)
        return 0;
    // One line takes 13 bytes, 8 digits, the 4 of ".hcx" and a line end, so 16 for each possible
    // slot is more than a full study needs. The size is checked before the text is read into
    // memory.
    const off_t most = static_cast<off_t>(HC_STUDY_MAX_SLOTS) * HC_STUDY_TABLES * 16 + 16;
    if (!S_ISREG(st.st_mode) || st.st_size > most)
        return -1;
    HCFileStream in(path.data(), std::ios::in | std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return -1;
    // Each name is written with a line end after it, so a text without a final one was cut short.
    // An empty list is valid and gives no names.
    if (!text.empty() && text.back() != '\n')
        return -1;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        std::string name = text.substr(from, end - from);
        // Names read before the refused one are already in the vector, so callers must not use it
        // after -1.
        if (!study_ownName(name))
            return -1;
        names.push_back(name);
        from = end + 1;
    }
    return 1;
}

// Writes the commit list's temporary file and forces it out; 0 or -1.
int study_writeCommit(const RWCString &path, const std::vector<std::string> &names)
{
    HCNewFile file(path.data());
    if (!file.is_open())
        return -1;
    for (const std::string &name : names)
        file.stream() << name << '\n';
    return file.finish();
}

// The file name of an object file (without folder).
std::string study_baseName(const RWCString &path)
{
    std::string p(path.data(), path.length());
    size_t slash = p.find_last_of(SYS_DEPS_PATH_SEP);
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

void hc_setSaveStopHook(HCSaveStopHook hook) { g_saveStop = hook; }

// The topic is created first so that it takes slot 0 of table 2, which is where getTopic() looks
// for it. The signature is one draw from a generator seeded with the current time, a number from 0
// to 32767.
HCStudyManager::HCStudyManager()
{
    long id = -1;
    createTopic(id);
    study_srand(static_cast<uint32_t>(time(nullptr)));
    signature_ = static_cast<unsigned long>(study_rand());
}

HCStudyManager::~HCStudyManager()
{
    // Objects not marked safe for deletion belong to whoever made them.
    deleteObjects();
    // Settings handed in through setDefaultSettings belong to the caller; only those made by
    // getDefaultSettings are destroyed here, after the objects.
    if (ownsSettings_)
        HCAppSettings::destroy(settings_);
}

// Puts the object in the first free slot of the table named by the low byte of its type and builds
// its id from the full type and the slot: type 0x104 in slot 3 goes to table 4 with id 0x01040003.
// Slots freed by remove are used again, so an id can come back for a new object. On failure id is
// -1 and the object still belongs to the caller.
long HCStudyManager::insertObject(HCObject *obj, long &id)
{
    if (!obj) {
        id = -1;
        return -1;
    }
    long type = obj->getObjectType();
    if ((type & 0xFF) >= HC_STUDY_TABLES) {
        id = -1;
        return -1;
    }
    PHCObjectRWGVector &table = tables_[type & 0xFF];
    unsigned slot = 0;
    // A damaged object's slot is its own: its file stays.
    while (slot < table.length() && (table(slot) || hc_isDamagedSlot(type & 0xFF, slot)))
        ++slot;
    if (slot == table.length()) {
        if (slot >= HC_STUDY_MAX_SLOTS) {
            id = -1;
            return -1;
        }
        // Tables grow by one slot at a time and only when no slot is free; existing objects keep
        // their slots, and with them their ids.
        table.reshape(slot + 1);
    }
    table(slot) = obj;
    obj->setStudy(this);
    id = (type << 16) + static_cast<long>(slot);
    obj->setId(id);
    return 0;
}

// An object the study does not take is destroyed here, so on failure the caller has nothing to
// release.
long HCStudyManager::createTopic(long &id)
{
    HCTopic *topic = HCTopic::create();
    long rc = insertObject(topic, id);
    if (rc != 0)
        HCObject::destroy(topic);
    return rc;
}

long HCStudyManager::createModel(long &id, RWCString name)
{
    HCModel *model = HCModel::create();
    model->setName(std::move(name));
    long rc = addModel(model, id);
    if (rc != 0)
        HCObject::destroy(model);
    return rc;
}

namespace {
template <class T>
long study_add(HCStudyManager &, long rc, T *obj)
{
    // updateAll runs only once the object has its id and its study. Its result is not passed on:
    // the return value tells only whether the object was inserted.
    if (rc == 0)
        obj->updateAll();
    return rc;
}
} // namespace

long HCStudyManager::addLDS(HCLogicalDataSource *lds, long &id)
{
    return study_add(*this, insertObject(lds, id), lds);
}
long HCStudyManager::addJob(HCJob *job, long &id)
{
    return study_add(*this, insertObject(job, id), job);
}
long HCStudyManager::addModel(HCModel *model, long &id)
{
    return study_add(*this, insertObject(model, id), model);
}
long HCStudyManager::addAccountant(HCAccountant *accountant, long &id)
{
    return study_add(*this, insertObject(accountant, id), accountant);
}
long HCStudyManager::addReport(HCReport *report, long &id)
{
    return study_add(*this, insertObject(report, id), report);
}

// Only the low 16 bits of id are used, so a full id and a bare slot number both work, and the
// table comes from the second argument, not from the type inside the id. As a short, an id of -1
// gives slot -1 and so null.
HCObject *HCStudyManager::getObject(long id, long table)
{
    long t = table & 0xFF;
    if (t >= HC_STUDY_TABLES)
        return nullptr;
    long slot = static_cast<short>(id & 0xFFFF);
    if (slot < 0 || static_cast<unsigned long>(slot) >= tables_[t].length())
        return nullptr;
    return tables_[t](static_cast<unsigned>(slot));
}

// Unlike getObject, the table number is not masked here, so a full type with bits above the low
// byte gives 0.
unsigned HCStudyManager::tableLength(long table) const
{
    return table >= 0 && table < HC_STUDY_TABLES ? tables_[table].length() : 0;
}

namespace {
// The cast is unchecked: it relies on insertObject having sorted objects into tables by type. A
// failed look-up sets out to null as well as returning -1.
template <class T>
long study_get(HCObject *obj, T *&out)
{
    out = static_cast<T *>(obj);
    return out ? 0 : -1;
}
} // namespace

// The table numbers are the low bytes of the object types: 1 jobs, 2 topic, 3 models, 4 data
// sources, 5 accountants, 6 reports. Different kinds of job share table 1.
long HCStudyManager::getJob(HCJob *&out, long id) { return study_get(getObject(id, 1), out); }
long HCStudyManager::getTopic(HCTopic *&out, long id) { return study_get(getObject(id, 2), out); }
long HCStudyManager::getModel(HCModel *&out, long id) { return study_get(getObject(id, 3), out); }
long HCStudyManager::getLDS(HCLogicalDataSource *&out, long id)
{
    return study_get(getObject(id, 4), out);
}
long HCStudyManager::getAccountant(HCAccountant *&out, long id)
{
    return study_get(getObject(id, 5), out);
}
long HCStudyManager::getReport(HCReport *&out, long id)
{
    return study_get(getObject(id, 6), out);
}

HCTopic *HCStudyManager::getTopic() { return static_cast<HCTopic *>(getObject(0, 2)); }

// Names need not be unique within a table; of several that match, the one in the lowest slot is
// returned.
HCObject *HCStudyManager::getObject(const RWCString &name, long table)
{
    long t = table & 0xFF;
    if (t >= HC_STUDY_TABLES)
        return nullptr;
    for (unsigned i = 0; i < tables_[t].length(); ++i) {
        HCObject *o = tables_[t](i);
        if (o && study_sameName(o->getName(), name))
            return o;
    }
    return nullptr;
}

HCJob *HCStudyManager::getJob(const RWCString &name)
{
    return static_cast<HCJob *>(getObject(name, 1));
}

HCReport *HCStudyManager::getReport(const RWCString &name)
{
    return static_cast<HCReport *>(getObject(name, 6));
}

namespace {

// A new object of T named name (unless empty) added through add; null,
// with the object released, when the study does not take it.
template <class T, class Add>
T *study_addNew(T *made, const RWCString &name, Add add)
{
    // The name is set before the object is added, so the updateAll that follows insertion already
    // sees it.
    if (!name.isNull())
        made->setName(name);
    long id = -1;
    if (add(made, id) != 0) {
        HCObject::destroy(made);
        return nullptr;
    }
    return made;
}

} // namespace

HCModel *HCStudyManager::getModel(const RWCString &name, int create)
{
    auto *m = static_cast<HCModel *>(getObject(name, 3));
    if (m || !create)
        return m;
    return study_addNew(HCModel::create(), name,
                        [this](HCModel *o, long &id) { return addModel(o, id); });
}

HCLogicalDataSource *HCStudyManager::getLDS(const RWCString &name, int create)
{
    auto *l = static_cast<HCLogicalDataSource *>(getObject(name, 4));
    if (l || !create)
        return l;
    return study_addNew(HCLogicalDataSource::create(), name,
                        [this](HCLogicalDataSource *o, long &id) { return addLDS(o, id); });
}

HCAccountant *HCStudyManager::getAccountant(const RWCString &name, int create)
{
    auto *a = static_cast<HCAccountant *>(getObject(name, 5));
    if (a || !create)
        return a;
    return study_addNew(HCAccountant::create(), name,
                        [this](HCAccountant *o, long &id) { return addAccountant(o, id); });
}

HCModel *HCStudyManager::createModel()
{
    return study_addNew(HCModel::create(), RWCString(),
                        [this](HCModel *o, long &id) { return addModel(o, id); });
}

HCLogicalDataSource *HCStudyManager::createLDS()
{
    return study_addNew(HCLogicalDataSource::create(), RWCString(),
                        [this](HCLogicalDataSource *o, long &id) { return addLDS(o, id); });
}

// Takes the object out of its table without destroying it; the caller owns it afterwards. Null is
// accepted and does nothing.
long HCStudyManager::remove(HCObject *obj)
{
    if (!obj)
        return 0;
    long t = obj->getObjectType() & 0xFF;
    long slot = obj->getId() & 0xFFFF;
    // The slot must hold this very object, so one that belongs to another study, or was removed
    // before, is refused even if its id looks right here.
    if (t >= HC_STUDY_TABLES || static_cast<unsigned long>(slot) >= tables_[t].length() ||
        tables_[t](static_cast<unsigned>(slot)) != obj)
        return -1;
    // The slot is emptied, not closed up, because the ids of the objects behind it contain their
    // slot numbers. The remembered entry goes too, as the slot and so the id may be given to a new
    // object.
    tables_[t](static_cast<unsigned>(slot)) = nullptr;
    forget(obj->getId());
    if (t != HC_TYPE_LDS)
        return 0;
    // Removing a data source also clears the topic's fields. If that fails the result is -1
    // although the source has already left its table.
    HCTopic *topic = getTopic();
    if (!topic)
        return -1;
    if (topic->removeAllFields() != 0) {
        shareError(*topic, 2);
        return -1;
    }
    return 0;
}

short HCStudyManager::removeJobsUsing(long objectId, long type)
{
    short removed = 0;
    HCStudyIterator it(*this, type);
    for (;;) {
        HCJob *job = nullptr;
        long rc = it.getNextJob(job);
        if (rc == HC_END)
            break;
        if (rc != 0 || !job)
            return -1;
        // A job is destroyed only after remove has let go of it. If the walk fails later the
        // result is -1, and the jobs destroyed up to then stay gone.
        if (job->isUses(objectId) && remove(job) == 0) {
            HCObject::destroy(job);
            ++removed;
        }
    }
    return removed;
}

// Objects not marked safe for deletion stay in their slots, each recorded as an error, and make
// the result 5. load depends on this to refuse reading over them. The tables keep their lengths.
long HCStudyManager::deleteObjects()
{
    long rc = 0;
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i) {
            HCObject *o = tables_[t](i);
            if (!o)
                continue;
            if (o->isSafeForDelete()) {
                HCObject::destroy(o);
                tables_[t](i) = nullptr;
            } else {
                setErrorCode(1, HC_ERR_NOT_DELETED, o->getObjectType(), o->getName().data());
                rc = 5;
            }
        }
    return rc;
}

HCAccountant *HCStudyManager::getAccountantForField(long fieldId)
{
    for (unsigned i = 0; i < tables_[5].length(); ++i) {
        auto *a = static_cast<HCAccountant *>(tables_[5](i));
        if (a && a->findFieldAccountant(fieldId))
            return a;
    }
    return nullptr;
}

HCLogicalDataSource *HCStudyManager::getLDSForField(long fieldId)
{
    for (unsigned i = 0; i < tables_[4].length(); ++i) {
        auto *l = static_cast<HCLogicalDataSource *>(tables_[4](i));
        if (l && l->isUsed(fieldId))
            return l;
    }
    return nullptr;
}

// The link between a data source and its accountant is the statistics job that has the one as
// input and fills the other, so the jobs are searched and not the accountants. Only a create of
// exactly 1 makes a new pair.
HCAccountant *HCStudyManager::getAccountantForLds(long ldsId, int create)
{
    for (unsigned i = 0; i < tables_[1].length(); ++i) {
        HCObject *o = tables_[1](i);
        if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT &&
            static_cast<HCJob *>(o)->getInputLdsId() == ldsId)
            return static_cast<HCJobAccountant *>(o)->getAccountant();
    }
    if (create != 1)
        return nullptr;
    HCLogicalDataSource *lds = nullptr;
    getLDS(lds, ldsId);
    HCAccountant *acc = HCAccountant::create();
    long id = -1;
    // The accountant gets its id first so that the job can keep it.
    if (addAccountant(acc, id) != 0) {
        HCObject::destroy(acc);
        return nullptr;
    }
    HCJobAccountant *job = HCJobAccountant::create();
    job->setInputLDS(lds);
    job->setAccountant(acc);
    if (addJob(job, id) != 0) {
        // The accountant is already in the study at this point, so it has to be removed from its
        // table before it is destroyed; the job never got in and is just destroyed.
        HCObject::destroy(job);
        remove(acc);
        HCObject::destroy(acc);
        return nullptr;
    }
    return acc;
}

// A modelId of -1 matches jobs of any model. HC_END means that no job fits, -1 that the type is
// not a job type or the walk failed; jobId is -1 in both cases.
long HCStudyManager::findJobId(long &jobId, const long &ldsId, const long &modelId, long type)
{
    jobId = -1;
    if ((type & 0xF) != 1)
        return -1;
    HCStudyIterator it(*this, type);
    for (;;) {
        HCJob *job = nullptr;
        long rc = it.getNextJob(job);
        if (rc == HC_END)
            return HC_END;
        if (rc != 0 || !job)
            return -1;
        if (modelId != -1 && job->getModelId() != modelId)
            continue;
        if (job->getInputLdsId() == ldsId) {
            jobId = job->getId();
            return 0;
        }
    }
}

// Names and ids are two lists joined by position, so each call must append to both. A name
// remembered twice gets two entries, and getRemembered uses the earlier one.
void HCStudyManager::remember(long id, const RWCString &name)
{
    unsigned n = rememberedNames_.length();
    rememberedNames_.reshape(n + 1);
    rememberedNames_(n) = name;
    rememberedIds_.insert(static_cast<INT32>(id));
}

void HCStudyManager::remember(HCObject *obj, const RWCString &name)
{
    if (obj)
        remember(obj->getId(), name);
}

HCObject *HCStudyManager::getRemembered(const RWCString &name, long table)
{
    // Forgotten entries keep their place with an empty name, so an empty name must not be looked
    // up: it would match one of them. Unlike object names, these are compared with ==, not by
    // study_sameName.
    if (name.isNull())
        return nullptr;
    for (unsigned i = 0; i < rememberedNames_.length() && i < rememberedIds_.entries(); ++i)
        if (rememberedNames_(i) == name)
            return getObject(rememberedIds_(i), table);
    return nullptr;
}

void HCStudyManager::forget(const RWCString &name, long)
{
    for (unsigned i = 0; i < rememberedNames_.length() && i < rememberedIds_.entries(); ++i)
        if (rememberedNames_(i) == name) {
            // The entry is blanked in both lists instead of being taken out, which keeps all later
            // names and ids at matching positions.
            rememberedNames_(i) = "";
            rememberedIds_(i) = 0;
        }
}

void HCStudyManager::forget(long id)
{
    for (unsigned i = 0; i < rememberedNames_.length() && i < rememberedIds_.entries(); ++i)
        if (rememberedIds_(i) == id) {
            rememberedNames_(i) = "";
            rememberedIds_(i) = 0;
        }
}

// The path is kept with a closing separator because the rest of the class joins file names
// straight onto it: "/data/s" is stored as "/data/s/". An empty path is stored as well, and
// answered with -1.
long HCStudyManager::setPath(const RWCString &path)
{
    path_ = path;
    if (path_.isNull())
        return -1;
    if (path_(path_.length() - 1) != SYS_DEPS_PATH_SEP)
        path_ += SYS_DEPS_PATH_SEP;
    return 0;
}

void HCStudyManager::namedPaths(std::vector<RWCString> &out) const
{
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i)
            if (const HCObject *o = tables_[t](i))
                o->addNamedPaths(out);
}

namespace {

// The file of a delimited table, or nothing for another kind of source.
void study_addTableFile(HCLogicalDataSource *lds, std::vector<RWCString> &out)
{
    // The kind of source is tested before the cast, and a table without a file name is left out.
    HCDsr *source = lds ? lds->getPhysicalSource() : nullptr;
    if (source && source->getType() == HCDsr::Ascii && !static_cast<HCAsciiDsr *>(source)->getFileName().isNull())
        out.push_back(static_cast<HCAsciiDsr *>(source)->getFullName());
}

} // namespace

// Gathers the paths of files the objects are set to produce: a model's engine files, the result
// and summary tables of jobs, and the pages of reports. Nothing is looked up on the disk, so a
// listed file need not exist. Empty slots need no test because dynamic_cast of a null pointer is
// null.
void HCStudyManager::madePaths(std::vector<RWCString> &out)
{
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i) {
            HCObject *o = tables_[t](i);
            if (auto *model = dynamic_cast<HCModel *>(o)) {
                RWCString prefix = model->getPlxName();
                if (!prefix.isNull())
                    for (const char *kind : hc_modelFileKinds)
                        out.push_back(prefix + kind);
            } else if (auto *scoring = dynamic_cast<HCScoringJob *>(o)) {
                study_addTableFile(scoring->getResultLDS(), out);
                // An evaluation is handled within the scoring branch because it has a summary
                // table in addition to the result table that scoring jobs have.
                if (auto *evaluate = dynamic_cast<HCJobEvaluate *>(o))
                    study_addTableFile(evaluate->getSummaryLDS(), out);
            } else if (auto *understand = dynamic_cast<HCJobUnderstand *>(o)) {
                study_addTableFile(understand->getResultLDS(), out);
            } else if (auto *report = dynamic_cast<HCReport *>(o)) {
                HCReportSectionArray *sections = report->getSectionArray();
                for (short s = 0; sections && s < sections->getNumberOfSections(); ++s)
                    for (short p = 0; p < sections->getNumberOfPages(s); ++p)
                        for (short f = 0; f < sections->getNumberOfFiles(s, p); ++f) {
                            RWCString file;
                            if (sections->getPathOfFile(s, p, f, file) == 0 && !file.isNull())
                                out.push_back(file);
                        }
            }
        }
}

bool HCStudyManager::hc_isDamagedSlot(long table, unsigned slot) const
{
    return hc_damagedType(table, slot) != 0;
}

// Zero can stand for "not damaged" because load skips slots of type 0 and so never records one as
// damaged.
unsigned short HCStudyManager::hc_damagedType(long table, unsigned slot) const
{
    for (const Damaged &d : damaged_)
        if (d.table == table && static_cast<unsigned>(d.id & 0xFFFF) == slot)
            return d.type;
    return 0;
}

// Writes the index: texts, signature and table count, then for each table its length and one type
// per slot, then the remembered names and ids. readFrom takes them in the same order, so the two
// must change together. A damaged slot is written with its stored type, not as empty, which keeps
// its object file part of the study.
long HCStudyManager::writeTo(RWpostream &out)
{
    out << title_ << description_ << signature_ << static_cast<unsigned long>(HC_STUDY_TABLES);
    for (long t = 1; t < HC_STUDY_TABLES; ++t) {
        out << static_cast<unsigned long>(tables_[t].length());
        for (unsigned i = 0; i < tables_[t].length(); ++i) {
            HCObject *o = tables_[t](i);
            out << static_cast<unsigned short>(o ? o->getObjectType() : hc_damagedType(t, i));
        }
    }
    out << static_cast<const RWCStringRWGVector &>(rememberedNames_);
    out << static_cast<const INT32RWGOrderedVector &>(rememberedIds_);
    return out.good() ? 0 : -1;
}

// Leaves small numbers in the tables where pointers belong. They must not be followed or
// destroyed: the caller has to replace or clear each of them, also after a failure, as load and
// hc_studyOwnFiles do.
long HCStudyManager::readFrom(RWpistream &in)
{
    unsigned long tables = 0;
    in >> title_ >> description_ >> signature_ >> tables;
    if (tables > HC_STUDY_TABLES)
        tables = HC_STUDY_TABLES;
    for (long t = 1; t < static_cast<long>(tables) && in.good(); ++t) {
        unsigned long slots = 0;
        in >> slots;
        // The length is checked before the table is resized, so a damaged count cannot ask for a
        // huge table.
        if (in.fail() || slots > HC_STUDY_MAX_SLOTS) {
            in.setFailed();
            break;
        }
        // Placeholders: the stored type stands in the slot until the
        // objects are made.
        PHCObjectRWGVector &table = tables_[t];
        for (unsigned i = 0; i < table.length(); ++i)
            if (table(i))
                return -1; // deleteObjects left an object here
        table.reshape(static_cast<unsigned>(slots));
        for (unsigned i = 0; i < slots; ++i) {
            unsigned short type = 0;
            in >> type;
            table(i) = reinterpret_cast<HCObject *>(static_cast<uintptr_t>(type));
        }
    }
    in >> static_cast<RWCStringRWGVector &>(rememberedNames_);
    in >> static_cast<INT32RWGOrderedVector &>(rememberedIds_);
    // Names and ids belong together by position, so lists of different length mean a damaged
    // index.
    if (in.good() && rememberedNames_.length() != rememberedIds_.entries())
        in.setFailed();
    return in.good() ? 0 : -1;
}

// The full type decides, not just its low byte, since the job kinds share one table. A new kind of
// object must be added here or load will treat its slots as damaged; null stands for an unknown
// type.
HCObject *HCStudyManager::hc_makeObject(unsigned short type)
{
    switch (type) {
    case HC_TYPE_TOPIC:
        return HCTopic::create();
    case HC_TYPE_MODEL:
        return HCModel::create();
    case HC_TYPE_LDS:
        return HCLogicalDataSource::create();
    case HC_TYPE_ACCOUNTANT:
        return HCAccountant::create();
    case HC_TYPE_JOB_PREDICT:
        return HCJobPredict::create();
    case HC_TYPE_HTML_REPORT:
        return HCHtmlReport::create();
    case HC_TYPE_JOB_EVALUATE:
        return HCJobEvaluate::create();
    case HC_TYPE_JOB_UNDERSTAND:
        return HCJobUnderstand::create();
    case HC_TYPE_JOB_DISCOVERY:
        return HCDiscoveryJob::create();
    case HC_TYPE_JOB_ACCOUNTANT:
        return HCJobAccountant::create();
    case HC_TYPE_JOB_GETCOLUMNS:
        return HCJobGetColumns::create();
    default:
        return nullptr;
    }
}

// hc_writeAll's answer when a test stop ended it: nothing was refused, so
// no error is set, and the save fails without one.
constexpr long kSaveStopped = -2;

// Writes every object and then the index to temporary names beside the real ones, leaving the last
// save untouched. done receives the final names in the order written, so save can move or drop the
// files, and step goes on counting in save.
long HCStudyManager::hc_writeAll(RWGOrderedVector<RWCString> &done, int &step)
{
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i) {
            HCObject *o = tables_[t](i);
            if (!o)
                continue;
            if (study_stop(step, "write an object file"))
                return kSaveStopped;
            RWCString path;
            if (o->objectFilePath(path) != 0 ||
                o->saveTo(path + HC_STUDY_TEMP_SUFFIX) != 0) {
                // The object's own error is passed along, so the reason its file could not be
                // written stays known.
                setErrorCode(3, HC_ERR_OBJECT_SAVE, o->getId(), o->getName().data(),
                             o->getError());
                return -1;
            }
            done.insert(path);
        }
    if (study_stop(step, "write the index"))
        return kSaveStopped;
    RWCString index = path_ + HC_STUDY_INDEX;
    RWCString temp = index + HC_STUDY_TEMP_SUFFIX;
    HCNewFile file(temp.data());
    if (!file.is_open()) {
        setErrorCode(3, HC_ERR_STUDY_STREAM, 0, "ofstream");
        return -1;
    }
    long rc = 0;
    {
        // The inner block ends the portable stream before finish is called on the file beneath it.
        // Its state is read inside the block, while it still exists.
        RWpostream out(file.stream());
        out << static_cast<unsigned short>(HC_STUDY_INDEX_VERSION);
        rc = writeTo(out);
        if (out.fail())
            rc = -1;
    }
    if (file.finish() != 0 || rc != 0) {
        sys_deps_root_Unlink(temp.data());
        setErrorCode(3, HC_ERR_STUDY_STREAM, 0, "ofstream");
        return -1;
    }
    // The index goes in last, and save moves the files in this order, so it takes its place after
    // all the object files it names.
    done.insert(index);
    return 0;
}

namespace {

// An output buffer that keeps nothing but a 64-bit FNV-1a digest of what
// passes through it.
class StudyDigestBuf : public std::streambuf {
public:
    uint64_t digest = 14695981039346656037ull;

protected:
    // No put area is set up, so each character reaches the digest through this function or xsputn.
    // Returning eof would mark the stream as failed, hence not_eof.
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            add(static_cast<unsigned char>(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            add(static_cast<unsigned char>(s[i]));
        return n;
    }

private:
    void add(unsigned char c)
    {
        // FNV-1a mixes the byte in first and multiplies afterwards. The result depends on the
        // order of the bytes but not on how they were split into writes.
        digest ^= c;
        digest *= 1099511628211ull;
    }
};

} // namespace

// Runs the index content and all objects through the digest, that is, what a save would write,
// without touching the disk. digest is set only on success.
long HCStudyManager::hc_stateDigest(uint64_t &digest)
{
    StudyDigestBuf buf;
    std::ostream os(&buf);
    RWpostream out(os);
    if (writeTo(out) != 0)
        return -1;
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i)
            if (HCObject *o = tables_[t](i); o && o->writeTo(out) != 0)
                return -1;
    if (!out.good())
        return -1;
    digest = buf.digest;
    return 0;
}

void HCStudyManager::hc_markUnchanged()
{
    // If the state cannot be digested there is nothing to compare with, and IsModified then
    // answers 1.
    unchangedKnown_ = hc_stateDigest(unchangedDigest_) == 0;
}

// No flag is kept by the setters: the whole study is serialized and its digest compared, so a
// change that was undone counts as unmodified, and each call costs about as much as writing all
// objects. A failure counts as modified.
int HCStudyManager::IsModified()
{
    uint64_t now = 0;
    return !unchangedKnown_ || hc_stateDigest(now) != 0 || now != unchangedDigest_ ? 1 : 0;
}

// New files are written under temporary names, then a commit list naming them is renamed into
// place; that single rename is the switch. Before it the last save stands and the temporaries are
// rubbish. After it the temporaries are the save, and hc_finishCommit can complete the moves from
// the list. The folder is forced out between the stages so that the disk sees them in this order.
long HCStudyManager::save()
{
    // A save left half-way is finished first: its files are the last save.
    if (hc_finishCommit() != 0)
        return -1;
    int step = 0;
    RWGOrderedVector<RWCString> done;
    long written = hc_writeAll(done, step);
    // A test stop leaves the temporary files where they are, as a real interruption would, so
    // there is no cleaning up on this path.
    if (written == kSaveStopped)
        return -1;
    // May be used only before the commit list is renamed; from then on these files are the only
    // copy of the new state.
    auto dropTemps = [&] {
        for (unsigned i = 0; i < done.entries(); ++i)
            sys_deps_root_Unlink((done(i) + HC_STUDY_TEMP_SUFFIX).data());
    };
    if (written != 0) {
        dropTemps();
        return -1;
    }
    RWCString commit = path_ + HC_STUDY_COMMIT;
    RWCString commitTemp = commit + HC_STUDY_TEMP_SUFFIX;
    std::vector<std::string> names;
    for (unsigned i = 0; i < done.entries(); ++i)
        names.push_back(study_baseName(done(i)));
    if (study_stop(step, "force out the folder"))
        return -1;
    // The temporary files must be findable on the disk before a commit list that promises them can
    // appear there.
    if (hc_syncFolder(path_.data()) != 0) {
        dropTemps();
        setErrorCode(3, HC_ERR_RENAME, 0, path_.data());
        return -1;
    }
    if (study_stop(step, "write the commit list"))
        return -1;
    // The list itself is first written under a temporary name, so the real name never shows a
    // half-written list.
    if (study_writeCommit(commitTemp, names) != 0) {
        dropTemps();
        sys_deps_root_Unlink(commitTemp.data());
        setErrorCode(3, HC_ERR_STUDY_STREAM, 0, "ofstream");
        return -1;
    }
    // The switch from the last save to this one.
    if (study_stop(step, "commit"))
        return -1;
    if (sys_deps_root_Rename(commitTemp.data(), commit.data()) != 0) {
        dropTemps();
        sys_deps_root_Unlink(commitTemp.data());
        setErrorCode(3, HC_ERR_RENAME, 0, commit.data());
        return -1;
    }
    if (study_stop(step, "force out the commit"))
        return -1;
    // The switch is made: the files stay for the next load or save to
    // move, but a switch that may not be on the disk is a failed save.
    if (hc_syncFolder(path_.data()) != 0) {
        setErrorCode(3, HC_ERR_RENAME, 0, path_.data());
        return -1;
    }
    // Everything is committed: into place, the index last. What cannot be
    // moved now is moved by the next load or save.
    for (unsigned i = 0; i < done.entries(); ++i) {
        if (study_stop(step, "move a file into place"))
            return -1;
        RWCString temp = done(i) + HC_STUDY_TEMP_SUFFIX;
        // A failure here leaves the commit list in place, and the files not yet moved are moved by
        // the next hc_finishCommit. The save still returns -1.
        if (sys_deps_root_Rename(temp.data(), done(i).data()) != 0) {
            setErrorCode(3, HC_ERR_RENAME, 0, done(i).data());
            return -1;
        }
    }
    if (study_stop(step, "force out the moves"))
        return -1;
    // The moves must be on the disk before the list is removed; otherwise the list could be lost
    // while some files still had their temporary names, and nothing would finish them.
    if (hc_syncFolder(path_.data()) != 0) {
        setErrorCode(3, HC_ERR_RENAME, 0, path_.data());
        return -1;
    }
    if (study_stop(step, "remove the commit list"))
        return -1;
    // The result can be ignored: a list left behind finds no temporary files, so hc_finishCommit
    // passes over its names and removes it.
    sys_deps_root_Unlink(commit.data());
    hc_syncFolder(path_.data());
    // The saved study says which models forgot: their engine files go now.
    for (unsigned i = 0; i < tables_[HC_TYPE_MODEL].length(); ++i)
        if (auto *model = static_cast<HCModel *>(tables_[HC_TYPE_MODEL](i)))
            model->removeForgottenFiles();
    // Reached only when all steps succeeded; after a failed save IsModified goes on comparing with
    // the earlier state.
    hc_markUnchanged();
    return 0;
}

// Completes the moves of a save that got as far as its commit list. It can be stopped and run
// again, because names already moved are skipped and the list is removed only when all the moves
// are done. Without a path or a list there is nothing to do and the result is 0.
long HCStudyManager::hc_finishCommit()
{
    if (path_.isNull())
        return 0;
    RWCString commit = path_ + HC_STUDY_COMMIT;
    std::vector<std::string> names;
    int found = study_readCommit(commit, names);
    if (found == 0)
        return 0;
    // With a damaged list it is unknown which files belong to the save, so none is moved; load and
    // save both stop on this error.
    if (found < 0) {
        setErrorCode(2, HC_ERR_FILE_CORRUPT, 0, HC_STUDY_COMMIT);
        return -1;
    }
    for (const std::string &name : names) {
        RWCString place = path_ + name.c_str();
        RWCString temp = place + HC_STUDY_TEMP_SUFFIX;
        struct stat st;
        // Gone: moved before the save stopped.
        if (sys_deps_root_Lstat(temp.data(), &st) != 0)
            continue;
        // Only a regular file is moved into place; Lstat above does not follow links, so a link
        // under the temporary name is refused.
        if (!S_ISREG(st.st_mode) || sys_deps_root_Rename(temp.data(), place.data()) != 0) {
            setErrorCode(3, HC_ERR_RENAME, 0, place.data());
            return -1;
        }
    }
    if (hc_syncFolder(path_.data()) != 0 || sys_deps_root_Unlink(commit.data()) != 0) {
        setErrorCode(3, HC_ERR_RENAME, 0, commit.data());
        return -1;
    }
    hc_syncFolder(path_.data());
    return 0;
}

// LoadNoIndex means that there is no study at the path, and the objects held are untouched. A
// result of -1 covers both an index that could not be used and single objects that could not be
// read, in which case the rest is loaded. LoadNotUpdated means that an object's updateAll failed,
// and takes precedence over -1.
long HCStudyManager::load()
{
    RWCString index = path_ + HC_STUDY_INDEX;
    struct stat st;
    if (path_.isNull())
        return LoadNoIndex;
    // A save that stopped after its switch is finished before reading.
    if (hc_finishCommit() != 0)
        return -1;
    if (sys_deps_root_Stat(index.data(), &st) != 0)
        return LoadNoIndex;
    HCFileStream file(index.data(), std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        setErrorCode(2, HC_ERR_STUDY_STREAM, 0, "ifstream");
        return -1;
    }
    RWpistream in(file);
    unsigned short version = 0;
    in >> version;
    if (in.fail() || version != HC_STUDY_INDEX_VERSION) {
        setErrorCode(2, HC_ERR_FILE_VERSION, version);
        return -1;
    }
    // Objects the study may not delete would be lost under the stored
    // ones: such a study is not loaded over (563 is recorded).
    if (deleteObjects() != 0)
        return -1;
    // Records of an earlier load go only now, when the old objects are deleted and the new index
    // is about to fill the tables.
    damaged_.clear();
    if (readFrom(in) != 0) {
        // Drop the placeholders read so far; the kept objects stay.
        for (long t = 1; t < HC_STUDY_TABLES; ++t)
            for (unsigned i = 0; i < tables_[t].length(); ++i)
                if (reinterpret_cast<uintptr_t>(tables_[t](i)) <= 0xFFFF)
                    tables_[t](i) = nullptr;
        // By now the tables hold no more placeholders, which were told from real objects by being
        // 0xFFFF or less; destroying the study after this failure is therefore possible.
        setErrorCode(2, HC_ERR_FILE_CORRUPT, 0, HC_STUDY_INDEX);
        return -1;
    }
    file.close();
    long rc = 0;
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i) {
            // The type is read out of the placeholder and the slot cleared at once, so a slot
            // whose object cannot be made ends up null.
            auto type = static_cast<unsigned short>(reinterpret_cast<uintptr_t>(tables_[t](i)));
            tables_[t](i) = nullptr;
            if (type == 0)
                continue;
            // The same formula as in insertObject, so the object gets back the id it was saved
            // under, and with it the name of its file.
            const long id = (static_cast<long>(type) << 16) + static_cast<long>(i);
            std::string objectFile = std::string(HCObject::baseFileNameOf(id).data()) + HC_OBJECT_FILE_EXT;
            HCObject *o = hc_makeObject(type);
            // A known type standing in a table that is not its own is refused as well, since the
            // typed getters cast by table alone.
            if (!o || (o->getObjectType() & 0xFF) != t) {
                // A type this version does not know here: the slot keeps
                // its entry for a version that does.
                HCObject::destroy(o);
                setErrorCode(2, HC_ERR_OBJECT_LOAD, id, objectFile.c_str());
                damaged_.push_back({id, type, std::move(objectFile), t});
                rc = -1;
                continue;
            }
            tables_[t](i) = o;
            o->setId(id);
            o->setStudy(this);
            if (o->load() != 0) {
                // The error is recorded before the object is destroyed because it uses the
                // object's name and error.
                setErrorCode(2, HC_ERR_OBJECT_LOAD, o->getId(), o->getName().data(), o->getError());
                // This entry makes insertObject pass over the slot and writeTo store its old type,
                // so the unreadable file is neither replaced nor dropped from the index by a later
                // save.
                damaged_.push_back({id, type, std::move(objectFile), t});
                tables_[t](i) = nullptr;
                HCObject::destroy(o);
                rc = -1;
            }
        }
    // A second pass, because an object may refer to others in later slots: by now all slots hold a
    // finished object or null.
    bool updateFailed = false;
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < tables_[t].length(); ++i)
            if (tables_[t](i) && tables_[t](i)->updateAll() != 0)
                updateFailed = true;
    // Objects that could not be read keep their places: the study as it
    // loaded is what a later change is told from.
    if (!updateFailed)
        hc_markUnchanged();
    return updateFailed ? LoadNotUpdated : rc;
}

// Lists the names the study in dir may use, each also with the temporary suffix, without checking
// that the files exist. Names are appended, and may repeat when the commit list names files of the
// index. Without a regular index file the result is -1 and nothing is added.
long hc_studyOwnFiles(const RWCString &dir, std::vector<std::string> &names)
{
    if (dir.isNull())
        return -1;
    RWCString folder = dir;
    if (folder(folder.length() - 1) != SYS_DEPS_PATH_SEP)
        folder += SYS_DEPS_PATH_SEP;
    RWCString index = folder + HC_STUDY_INDEX;
    struct stat st;
    if (sys_deps_root_Lstat(index.data(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    HCFileStream file(index.data(), std::ios::in | std::ios::binary);
    if (!file.is_open())
        return -1;
    std::vector<std::string> own = {HC_STUDY_INDEX, HC_STUDY_COMMIT};
    // The slots of the index: each object's id gives its file's name. An
    // index that cannot be read names no object files.
    RWpistream in(file);
    unsigned short version = 0;
    in >> version;
    if (!in.fail() && version == HC_STUDY_INDEX_VERSION) {
        HCStudyManager scratch;
        // The constructor has put a topic in slot 0 of table 2, and readFrom refuses tables that
        // still hold an object.
        scratch.deleteObjects();
        bool read = scratch.readFrom(in) == 0;
        for (long t = 1; t < HC_STUDY_TABLES; ++t) {
            PHCObjectRWGVector &table = scratch.tables_[t];
            for (unsigned i = 0; i < table.length(); ++i) {
                auto type = static_cast<unsigned short>(reinterpret_cast<uintptr_t>(table(i)));
                // Each placeholder is cleared even when the reading failed or the entry is
                // skipped: the scratch study's destructor would otherwise treat the numbers as
                // objects.
                table(i) = nullptr;
                if (!read || type == 0 || (type & 0xFF) != t)
                    continue;
                RWCString base = HCObject::baseFileNameOf((static_cast<long>(type) << 16) + static_cast<long>(i));
                own.push_back(std::string(base.data()) + HC_OBJECT_FILE_EXT);
            }
        }
    }
    std::vector<std::string> committed;
    if (study_readCommit(folder + HC_STUDY_COMMIT, committed) > 0)
        own.insert(own.end(), committed.begin(), committed.end());
    for (const std::string &name : own) {
        names.push_back(name);
        names.push_back(name + HC_STUDY_TEMP_SUFFIX);
    }
    return 0;
}

// Every object in the tables is told, including the one id stands for, if it is still there.
void HCStudyManager::notify(long id, short what)
{
    for (auto &table : tables_)
        for (unsigned i = 0; i < table.length(); ++i)
            if (table(i))
                table(i)->handleNotification(id, what);
}

// The settings are made on first use and belong to the study until setDefaultSettings replaces
// them. The folder comes from the profile and may end in either kind of slash; otherwise a
// separator is added before the file name.
HCAppSettings *HCStudyManager::getDefaultSettings()
{
    if (!settings_) {
        char dir[257];
        profile_GetString("Halcyra", "HC Directory", "C:\\Halcyra", dir, sizeof dir);
        RWCString path(dir);
        if (path.isNull() || (path(path.length() - 1) != '\\' && path(path.length() - 1) != '/'))
            path += SYS_DEPS_PATH_SEP; // this system's separator
        path += HC_SETTINGS_FILE;
        settings_ = HCAppSettings::create(path);
        ownsSettings_ = true;
    }
    return settings_;
}

// The study gives up ownership here even when it is passed its own settings object, which is then
// not destroyed; from this call on the caller must keep it alive as long as the study uses it.
void HCStudyManager::setDefaultSettings(HCAppSettings *settings)
{
    if (ownsSettings_ && settings_ != settings)
        HCAppSettings::destroy(settings_);
    settings_ = settings;
    ownsSettings_ = false;
}

// Does not create the settings: until there are some, out keeps what the caller put in it and the
// result is 0. setStrSetting likewise drops the value and returns 0.
long HCStudyManager::getStrSetting(RWCString name, RWCString &out)
{
    if (settings_)
        out = settings_->getSetting(name, "");
    return 0;
}

long HCStudyManager::setStrSetting(RWCString name, RWCString value)
{
    return settings_ ? settings_->setSetting(name, value) : 0;
}

// The callback is told 0 before the run and 100 after it whatever the outcome, so success must be
// read from the result. The job holds the callback only during the run. An unknown job id returns
// -1 without any call.
long HCStudyManager::runJob(long jobId, HCRunJobCallback callback)
{
    HCJob *job = nullptr;
    if (getJob(job, jobId) != 0)
        return -1;
    if (!callback)
        callback = study_nothing;
    char title[] = "Job";
    char running[] = "Running...";
    char doneText[] = "Done";
    callback(jobId, 0, 0, title, running);
    job->setStatusCallback(callback);
    long rc = job->run();
    job->setStatusCallback(nullptr);
    unsigned long done = 0, other = 0;
    job->getProgress(&done, &other);
    callback(jobId, 100, static_cast<long>(done), title, doneText);
    return rc;
}

// Sets result to 0 when at least one model of the other study has a namesake here and all such
// namesakes report theirs as included; otherwise it stays 1. With models A and B there and only A
// here, A alone decides.
long HCStudyManager::isModelsMerge(const RWCString &path, unsigned short &result)
{
    result = 1;
    if (path.isNull()) {
        setErrorCode(1, HC_DSR_ERR_BAD_ARGUMENT, 160, "path");
        return -1;
    }
    auto other = std::make_unique<HCStudyManager>();
    // The other study borrows these settings and does not own them, so they outlive it.
    other->setDefaultSettings(settings_);
    other->setPath(path);
    long rc = other->load();
    // Any result but 0 ends the check, so a study with even one unreadable object is not compared.
    if (rc != 0) {
        if (other->getError())
            shareError(*other, 1);
        return -1;
    }
    HCStudyIterator it(*other, HC_TYPE_MODEL);
    bool included = false, notIncluded = false;
    for (;;) {
        HCModel *m = nullptr;
        long r = it.getNextModel(m);
        if (r == HC_END)
            break;
        if (r != 0 || !m) {
            setErrorCode(1, HC_ERR_INTERNAL, 161);
            return -1;
        }
        HCModel *mine = getModel(m->getName(), 0);
        if (!mine)
            continue;
        int inc = 0;
        if (mine->isIncluded(m, inc) == 0 && inc == 1)
            included = true;
        else
            notIncluded = true;
    }
    if (!notIncluded && included)
        result = 0;
    return 0;
}

// Merges each model of the other study into the one of the same name here and passes over models
// without a namesake. It does not ask isModelsMerge first. A failure ends the walk with -1, and
// the models merged before it stay merged.
long HCStudyManager::doModelsMerge(const RWCString &path)
{
    if (path.isNull())
        return -1;
    auto other = std::make_unique<HCStudyManager>();
    other->setDefaultSettings(settings_);
    other->setPath(path);
    long rc = other->load();
    if (rc != 0)
        return -1;
    HCStudyIterator it(*other, HC_TYPE_MODEL);
    for (;;) {
        HCModel *m = nullptr;
        long r = it.getNextModel(m);
        if (r == HC_END)
            return 0;
        if (r != 0 || !m)
            return -1;
        HCModel *mine = getModel(m->getName(), 0);
        if (mine && mine->merge(m, "") != 0)
            return -1;
    }
}
