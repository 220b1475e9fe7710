// Logical data sources: physical source, mapping, sample outputs; and the
// iterators that read and write their rows.
#include "hclds.h"

#include "hcascii.h"
#include "hcbx.h"
#include "hcdb.h"
#include "hcfield.h"
#include "hcgetcolumns.h"
#include "hcjob.h"
#include "hcmemory.h"
#include "hcstudy.h"

#include <cstring>
#include <vector>

namespace {

// A copy of a physical source of a kind this library makes; null for
// other kinds.
HCDsr *lds_cloneSource(const HCDsr *source)
{
    // The casts rely on getType() naming the concrete class, since nothing else is checked here.
    switch (source->getType()) {
    case HCDsr::Ascii:
        return new HCAsciiDsr(*static_cast<const HCAsciiDsr *>(source));
    case HCDsr::Memory:
        return new HCMemoryDsr(*static_cast<const HCMemoryDsr *>(source));
    default:
        // A null from here reaches operator=, which then leaves the copy without a source.
        return hcdb_cloneSource(source);
    }
}

// A new source of the kind; null for kinds this library does not have.
HCDsr *lds_newSource(long type)
{
    switch (type) {
    case HCDsr::Ascii:
        return new HCAsciiDsr();
    case HCDsr::Memory:
        return new HCMemoryDsr();
    default:
        return hcdb_newSource(type);
    }
}

} // namespace

HCLogicalDataSource::HCLogicalDataSource() = default;

// Every create() goes through this one, which marks the object as made by new. destroy() deletes
// only objects so marked, so one that was not is left alone.
HCLogicalDataSource *HCLogicalDataSource::create()
{
    auto *lds = new HCLogicalDataSource();
    lds->makeSafeForDelete();
    return lds;
}

HCLogicalDataSource *HCLogicalDataSource::create(const HCSampleArray &outputs)
{
    HCLogicalDataSource *lds = create();
    lds->outputs_ = outputs;
    return lds;
}

// The source is lent: ownsSource_ is not set, so the caller must keep the source alive as long as
// it is used here and delete it afterwards.
HCLogicalDataSource *HCLogicalDataSource::create(HCDsr *source)
{
    HCLogicalDataSource *lds = create();
    lds->source_ = source;
    return lds;
}

HCLogicalDataSource *HCLogicalDataSource::create(const HCSampleArray &outputs, HCDsr *source)
{
    HCLogicalDataSource *lds = create(outputs);
    lds->source_ = source;
    return lds;
}

void HCLogicalDataSource::destroy(HCLogicalDataSource *lds)
{
    if (lds && lds->isSafeForDelete())
        delete lds;
}

// The base starts empty here; the assignment then fills it through copyObjectPart() along with the
// other members.
HCLogicalDataSource::HCLogicalDataSource(const HCLogicalDataSource &other) : HCObject()
{
    *this = other;
}

HCLogicalDataSource &HCLogicalDataSource::operator=(const HCLogicalDataSource &other)
{
    // Without this test an owned source would be deleted by releaseSource() below and then cloned
    // from freed memory.
    if (this == &other)
        return *this;
    copyObjectPart(other);
    outputs_ = other.outputs_;
    seed_ = other.seed_;
    converter_ = other.converter_;
    columnNames_ = other.columnNames_;
    userVisible_ = other.userVisible_;
    remote_ = other.remote_;
    bxAvailable_ = other.bxAvailable_;
    bxConfigured_ = other.bxConfigured_;
    // The copy has made no table itself, so makeSureTableExists() on the copy will not drop a
    // table the original made.
    createdTable_ = RWCString();
    releaseSource();
    // One owner per physical source: an owned source is copied, a lent one
    // is lent to the copy too.
    if (other.source_ && other.ownsSource_) {
        source_ = lds_cloneSource(other.source_);
        // When no clone could be made, source_ is null and must not count as owned.
        ownsSource_ = source_ ? 1 : 0;
        if (source_)
            source_->setOwner(this);
    } else {
        source_ = other.source_;
    }
    return *this;
}

HCLogicalDataSource::~HCLogicalDataSource()
{
    if (!ownsSource_)
        setErrorCode(0, 0, 0, "");
    releaseSource();
}

// Ends the tie to the current source: an owned one is deleted, a lent one only loses its owner
// pointer if that points here, so it does not go on naming an object that may be gone. Both
// members are reset, so a second call does nothing.
void HCLogicalDataSource::releaseSource()
{
    if (ownsSource_)
        delete source_;
    else if (source_ && source_->getOwner() == this)
        source_->setOwner(nullptr);
    source_ = nullptr;
    ownsSource_ = 0;
}

void HCLogicalDataSource::zeroVars()
{
    userVisible_ = 1;
    releaseSource();
    seed_ = 0;
    remote_ = 0;
}

void HCLogicalDataSource::setPhysicalSource(HCDsr *source)
{
    // Setting the source already held must change nothing: releasing an owned one would delete the
    // very object about to be stored.
    if (source == source_)
        return;
    releaseSource();
    // releaseSource() has cleared ownsSource_, so the new source is held as a lent one.
    source_ = source;
    createdTable_ = RWCString();
}

// Entry i of a mapping is the field id of column i, with -1 for a column without a field. The
// names of the columns are settled before the new mapping replaces the old, because they may have
// to be taken from the fields of the old one.
long HCLogicalDataSource::setMapping(const HCINT32Array &mapping)
{
    // A mapping of as many columns reads the same columns (a column given
    // another field, say); any other forgets the names they had.
    HCINT32Array before;
    converter_.getMapping(before);
    // Going from 3 columns to 4 drops the names; going from 3 to 3 keeps them, or fills them in
    // below if there were none.
    if (before.entries() != mapping.entries()) {
        columnNames_ = HCStringArray();
    } else if (columnNames_.length() == 0) {
        // The columns were known by their fields' names: those stay the
        // names of the columns.
        HCStudyManager *study = getStudy();
        HCTopic *topic = study ? study->getTopic() : nullptr;
        HCStringArray names(before.entries());
        bool all = topic != nullptr;
        for (unsigned i = 0; all && i < before.entries(); ++i) {
            HCField *f = nullptr;
            // One column without a field or with an unknown one is enough to give up: the names
            // are stored for all columns or for none.
            if (before(i) == -1 || topic->getField(before(i), f) != 0 || !f)
                all = false;
            else
                names(i) = f->getName();
        }
        if (all)
            columnNames_ = names;
    }
    converter_.defineMapping(mapping);
    return 0;
}

// Sets the mapping only if it names other fields than the one held. With {4, 7, 9} held, {9, 4, 7}
// leaves the held order alone, as that order says which column each field is read from.
long HCLogicalDataSource::setMappingKeepingOrder(const HCINT32Array &mapping)
{
    HCINT32Array held;
    converter_.getMapping(held);
    // Membership is tested both ways because of duplicates: with {4, 7, 9} held, each entry of {4,
    // 4, 7} is found, and only the look back for 9 shows the difference.
    bool same = held.entries() == mapping.entries();
    for (unsigned i = 0; same && i < mapping.entries(); ++i)
        same = held.index(mapping(i)) != RW_NPOS32 && mapping.index(held(i)) != RW_NPOS32;
    return same ? 0 : setMapping(mapping);
}

long HCLogicalDataSource::getMapping(HCINT32Array &out) const
{
    converter_.getMapping(out);
    return 0;
}

int HCLogicalDataSource::isUsed(long fieldId)
{
    // -1 stands for a column without a field, so it must not match the unmapped entries.
    if (fieldId == -1)
        return 0;
    HCINT32Array map;
    converter_.getMapping(map);
    for (unsigned i = 0; i < map.entries(); ++i)
        if (map(i) == fieldId)
            return 1;
    return 0;
}

long HCLogicalDataSource::getName(RWCString &out)
{
    HCObject::getName(out);
    if (!out.isNull() || !source_)
        return 0;
    long rc = source_->getName(out);
    // The source's name becomes this object's own, so later calls return it even after the source
    // is changed.
    setName(out);
    return rc;
}

// Finds the field a column is read into, or generates one. An existing field is reused only if
// both name and type match. The result is -1 if no field came out of it, which a mapping takes as
// an unmapped column.
long HCLogicalDataSource::fieldForColumn(HCColumn *column, HCTopic *topic, const RWCString &marker)
{
    RWCString name = column->getFieldName();
    HCSQLType type = *column;
    long id = -1;
    if (topic->findFieldNamedTyped(id, name, type) && id != -1)
        return id;
    // The search may have written to id, so it is reset before the generating call.
    id = -1;
    // A field the study holds already keeps its definition.
    const bool fresh = topic->getFieldId(name) == -1;
    // Type codes 3 to 13 get a numeric field, all others a string field.
    if (type.getType() >= 3 && type.getType() <= 13)
        topic->generateNumericField(id, name, type, 1, 1);
    else
        topic->generateStringField(id, name, type, 1, 1);
    // The missing-value marker of a text file is given only to a numeric field that was made just
    // now, and only if the column has a marker.
    HCField *f = nullptr;
    if (fresh && !marker.isNull() && id != -1 && topic->getField(id, f) == 0 && f &&
        f->getFieldType() == HCFieldNumber) {
        f->getNuller().setTreatment(HC_NULL_MARKER);
        f->getNuller().setNullValue(marker);
    }
    return id;
}

// Maps each column of the source to a field of the topic, generating fields where needed. With
// remote_ set the work is handed to a get-columns job that has this object as its input.
long HCLogicalDataSource::initDefaultMapping()
{
    HCStudyManager *study = getStudy();
    if (isMissing(1, study, "m_pStudy"))
        return -1;
    if (remote_) {
        // The flag is off while the job works on this object, as a call of this method from there
        // would otherwise start another job. Both ways out below turn it on again.
        remote_ = 0;
        HCJobGetColumns *job = HCJobGetColumns::create();
        bxAvailable_ = 0;
        bxConfigured_ = 0;
        RWCString host, service;
        study->getStrSetting("BrevanHost", host);
        study->getStrSetting("BrevanService", service);
        if (!host.isNull()) {
            // The two flags differ: bxConfigured_ says a host is set, bxAvailable_ that the
            // connection test to it also succeeded.
            bxConfigured_ = 1;
            if (HCbxCanConnect(service.data(), host.data()) == 0)
                bxAvailable_ = 1;
        }
        long id = -1;
        if (study->addJob(job, id) != 0) {
            // A job the study did not accept is still ours to destroy; after a successful addJob()
            // it is not destroyed here.
            HCJobGetColumns::destroy(job);
            remote_ = 1;
            return -1;
        }
        job->setInputLDS(this);
        job->setRemoteMode(1);
        long rc = job->run();
        remote_ = 1;
        return rc;
    }
    HCTopic *topic = nullptr;
    long rc = study->getTopic(topic, 0);
    if (rc != 0)
        return rc;
    if (isMissing(1, topic, "m_pTopic"))
        return -1;
    if (isMissing(1, source_, "m_pphysicalSource"))
        return -1;
    HCColumnList columns;
    rc = source_->getColumns(columns, 0);
    if (rc != 0) {
        setErrorCode(1, HC_ERR_NO_COLUMNS, 0, getName().data(), source_->getError());
        return rc;
    }
    auto n = static_cast<unsigned short>(columns.entries());
    // The argument only reserves room, at least for one entry; the entries themselves come from
    // insert(), so a source without columns gives an empty mapping.
    HCINT32Array mapping(n ? n : 1u);
    HCAsciiDsr *ascii = source_->getType() == HCDsr::Ascii ? static_cast<HCAsciiDsr *>(source_) : nullptr;
    // One column whose name holds a separator another file uses between its
    // names: the table was given the wrong separator.
    if (ascii && ascii->skipFirstLine() && n == 1) {
        // For example, a file with the first line "a;b;c" and the separator "," yields the single
        // column name "a;b;c". It holds ';', which is not among the chosen separators, so the
        // source is refused.
        const RWCString name = columns(0)->getFieldName();
        const RWCString chosen = ascii->getSeparator();
        for (const char c : {',', ';', '\t', '|'}) {
            if (name.first(c) != RW_NPOS && chosen.first(c) == RW_NPOS) {
                setErrorCodeExt(1, HC_ERR_ONE_COLUMN, 0, 0, getName().data(), name.data());
                return -1;
            }
        }
    }
    for (unsigned i = 0; i < n; ++i)
        mapping.insert(static_cast<INT32>(
            fieldForColumn(columns(i), topic, ascii ? ascii->getMissingMarker(i) : RWCString())));
    // The names are stored after setMapping(), because that call may clear or refill columnNames_.
    setMapping(mapping);
    HCStringArray names(n);
    for (unsigned i = 0; i < n; ++i)
        names(i) = columns(i)->getFieldName();
    columnNames_ = names;
    return 0;
}

// Compares the first line of a text file with the mapping and rebuilds the mapping if columns
// moved or were added. Returns 0 if nothing had to change or nothing could be compared, 5 if the
// mapping was rebuilt, and -1 if a mapped column is gone.
long HCLogicalDataSource::followColumnNames()
{
    if (!source_ || source_->getType() != HCDsr::Ascii)
        return 0;
    auto *ascii = static_cast<HCAsciiDsr *>(source_);
    HCStudyManager *study = getStudy();
    HCTopic *topic = study ? study->getTopic() : nullptr;
    HCINT32Array map;
    getMapping(map);
    HCStringArray names;
    if (!ascii->skipFirstLine() || !topic || map.entries() == 0 || ascii->readFirstLine(names) != 0)
        return 0;
    // A null marks a place without a usable field. Such places are passed over below, so their
    // columns cannot be reported as missing.
    std::vector<HCField *> fields(map.entries(), nullptr);
    // The column at a place is the one of the name it had when mapped, else
    // one of its field's names.
    const bool known = columnNames_.length() == map.entries();
    // Without known names this reads fields[i], so callers must first make sure it is not null.
    auto fits = [&](unsigned i, const RWCString &name) {
        return known ? columnNames_(i) == name : fields[i]->isNamed(name) != 0;
    };
    bool same = names.length() == map.entries();
    // The loop does not stop at the first difference, since the matching below needs every entry
    // of fields filled.
    for (unsigned i = 0; i < map.entries(); ++i) {
        if (map(i) == -1 || topic->getField(map(i), fields[i]) != 0)
            fields[i] = nullptr;
        if (fields[i] && (i >= names.length() || !fits(i, names(i))))
            same = false;
    }
    if (same)
        return 0;
    // Entry j will be the field of column j as the file is now; -1 means that no mapped field has
    // claimed the column yet. If the names were id, age, city with fields {4, 7, 9} and the file
    // now has city, id, age, zip, this becomes {9, 4, 7, -1}, and zip gets its field further down.
    HCINT32Array byName(names.length() ? names.length() : 1u);
    for (unsigned j = 0; j < names.length(); ++j)
        byName.insert(-1);
    RWCString missing;
    long count = 0;
    for (unsigned i = 0; i < map.entries(); ++i) {
        if (!fields[i])
            continue;
        unsigned j = 0;
        // Claimed columns are skipped, so two columns of the same name go to two different places
        // of the old mapping.
        while (j < names.length() && (byName(j) != -1 || !fits(i, names(j))))
            ++j;
        if (j < names.length()) {
            byName(j) = map(i);
            continue;
        }
        missing += (count++ ? ", '" : "'") + (known ? columnNames_(i) : fields[i]->getName()) + "'";
    }
    // All lost columns are gathered first to be reported in one error. The mapping and the names
    // are still untouched here, so a refused file leaves them as they were.
    if (count > 0) {
        setErrorCodeExt(1, HC_ERR_COLUMNS_CHANGED, count, 0, getName().data(), missing.data());
        return -1;
    }
    // A column the study did not read before gets its field, as when the
    // table was added.
    HCColumnList columns;
    for (unsigned j = 0; j < names.length(); ++j) {
        if (byName(j) != -1)
            continue;
        // The columns are fetched only once, and only if some column is new. Their count must
        // equal that of the names, because both are indexed by j.
        if (columns.entries() == 0 && (ascii->getColumns(columns, 1) != 0 || columns.entries() != names.length())) {
            setErrorCode(1, HC_ERR_NO_COLUMNS, 0, getName().data(), source_->getError());
            return -1;
        }
        byName(j) = static_cast<INT32>(fieldForColumn(columns(j), topic, ascii->getMissingMarker(j)));
    }
    setMapping(byName);
    columnNames_ = names;
    return 5;
}

// Staging exists for text files only; for other sources these three calls do nothing and the two
// with a result report success.
long HCLogicalDataSource::beginStaging()
{
    if (!source_ || source_->getType() != HCDsr::Ascii)
        return 0;
    return static_cast<HCAsciiDsr *>(source_)->beginStaging();
}

long HCLogicalDataSource::commitStaging()
{
    if (!source_ || source_->getType() != HCDsr::Ascii)
        return 0;
    if (static_cast<HCAsciiDsr *>(source_)->commitStaging() == 0)
        return 0;
    shareError(*source_, 11);
    return -1;
}

void HCLogicalDataSource::discardStaging()
{
    if (source_ && source_->getType() == HCDsr::Ascii)
        static_cast<HCAsciiDsr *>(source_)->discardStaging();
}

// Passes on the source's error, if it has one, and gives the -1 its callers return. They must have
// checked source_ already.
long HCLogicalDataSource::tableFailure(unsigned long place)
{
    if (source_->getError())
        shareError(*source_, place);
    return -1;
}

// -1 means that there is no text file to ask.
int HCLogicalDataSource::getTextEncoding() const
{
    if (!source_ || source_->getType() != HCDsr::Ascii)
        return -1;
    return static_cast<const HCAsciiDsr *>(source_)->fileTextEncoding();
}

void HCLogicalDataSource::setWriteEncoding(int encoding)
{
    if (source_ && source_->getType() == HCDsr::Ascii)
        static_cast<HCAsciiDsr *>(source_)->setWriteEncoding(encoding);
}

int HCLogicalDataSource::hasDecimalCommas()
{
    if (!source_ || source_->getType() != HCDsr::Ascii)
        return 0;
    auto *file = static_cast<HCAsciiDsr *>(source_);
    const RWCString separator = file->getSeparator();
    if (separator.isNull() || strchr(separator.data(), ','))
        return 0; // commas separate its values: no decimal commas to find
    HCColumnList columns;
    // The list itself is not used; a file whose columns cannot be read is answered with 0.
    if (file->getColumns(columns, 0) != 0)
        return 0;
    return file->hasDecimalCommaColumns();
}

void HCLogicalDataSource::setWriteDecimalComma(int on)
{
    if (source_ && source_->getType() == HCDsr::Ascii)
        static_cast<HCAsciiDsr *>(source_)->setWriteDecimalComma(on);
}

long HCLogicalDataSource::deleteAllRows()
{
    if (isMissing(2, source_, "m_pphysicalSource"))
        return -1;
    return source_->deleteAllRows() == 0 ? 0 : tableFailure(2);
}

long HCLogicalDataSource::deleteTable()
{
    if (isMissing(3, source_, "m_pphysicalSource"))
        return -1;
    return source_->deleteDsr() == 0 ? 0 : tableFailure(3);
}

// Builds one column per mapping entry, in mapping order, from the definitions of the fields, and
// has the source create the table with them.
long HCLogicalDataSource::createTable()
{
    HCStudyManager *study = getStudy();
    if (isMissing(5, study, "m_pStudy"))
        return -1;
    if (isMissing(5, source_, "m_pphysicalSource"))
        return -1;
    HCTopic *topic = study->getTopic();
    if (isMissing(5, topic, "pTopic"))
        return -1;
    HCINT32Array map;
    getMapping(map);
    HCColumnList columns;
    for (unsigned i = 0; i < map.entries(); ++i) {
        HCField *f = nullptr;
        long rc = topic->getField(map(i), f);
        if (rc != 0) {
            shareError(*topic, 5);
            return rc;
        }
        auto *c = new HCColumn(f->getName());
        c->setType(f->getSQLType().getType());
        c->setSize(f->getSize());
        c->setPrecision(f->getPrecision());
        c->setScale(f->getScale());
        columns.insert(c);
    }
    long rc = source_->createWithColumns(columns);
    // The name is remembered only after a successful creation. If it cannot be read, the table
    // will count as someone else's and will not be dropped later.
    if (rc == 0 && source_->getName(createdTable_) != 0)
        createdTable_ = RWCString();
    return rc;
}

// The answer is in fits, not in the return value: a table that differs or whose columns cannot be
// read gives 0 with fits at 0. Another return value means that the comparison could not be made.
long HCLogicalDataSource::checkTableFormat(int &fits)
{
    fits = 0;
    HCStudyManager *study = getStudy();
    if (isMissing(8, study, "m_pStudy"))
        return -1;
    HCTopic *topic = study->getTopic();
    if (isMissing(8, topic, "pTopic"))
        return -1;
    if (isMissing(8, source_, "m_pphysicalSource"))
        return -1;
    HCColumnList columns;
    if (source_->getColumns(columns, 0) != 0)
        return 0;
    HCINT32Array map;
    getMapping(map);
    if (columns.entries() != map.entries())
        return 0;
    // A delimited file declares no types: its columns' types are guessed
    // from the values it holds now, so only its names are held against
    // the fields (a result table written by a job fits again).
    const bool typed = source_->getType() != HCDsr::Ascii;
    for (unsigned i = 0; i < map.entries(); ++i) {
        HCField *f = nullptr;
        long rc = topic->getField(map(i), f);
        if (rc != 0) {
            shareError(*topic, 8);
            return rc;
        }
        if (!f->isNamed(columns(i)->getFieldName()) ||
            (typed && f->getSQLType().getType() != columns(i)->getType()))
            return 0;
    }
    fits = 1;
    return 0;
}

// Leaves a fitting table alone, creates one that is not there, and replaces one that does not fit
// only if this source made it.
long HCLogicalDataSource::makeSureTableExists()
{
    if (isMissing(6, source_, "m_pphysicalSource"))
        return -1;
    int exists = 0;
    if (source_->isExist(exists) == 0 && exists == 1) {
        int fits = 0;
        long rc = checkTableFormat(fits);
        if (rc == 0 && fits == 1)
            return 0;
        // A table this source did not make is someone's data: it is never
        // dropped, the mismatch is reported. The one it made (kept with
        // the study, so also after a restart) is made again.
        RWCString now;
        // All three tests must pass before anything is dropped: a table was made here, the source
        // can name its present table, and the two names are equal.
        if (createdTable_.isNull() || source_->getName(now) != 0 || now != createdTable_) {
            // If rc is not 0, checkTableFormat() has recorded its own error, which this one would
            // hide.
            if (rc == 0) {
                HCColumnList columns;
                source_->getColumns(columns, 0);
                setErrorCode(6, HC_ERR_TABLE_MISMATCH, static_cast<long>(columns.entries()),
                             getName().data());
            }
            return -1;
        }
        source_->deleteDsr();
    }
    return createTable();
}

void HCLogicalDataSource::addNamedPaths(std::vector<RWCString> &out) const
{
    if (!source_ || source_->getType() != HCDsr::Ascii)
        return;
    const auto *ascii = static_cast<const HCAsciiDsr *>(source_);
    // A file kept beside the study is given by its bare name, any other joined to its own path; a
    // source without a file name adds nothing.
    if (!ascii->getFileName().isNull())
        out.push_back(ascii->isBesideStudy() ? ascii->getFileName()
                                             : hc_joinPath(ascii->getOwnPath(), ascii->getFileName().data()));
}

long HCLogicalDataSource::doesTableExist(int &exists)
{
    if (isMissing(6, source_, "m_pphysicalSource"))
        return -1;
    return source_->isExist(exists);
}

long HCLogicalDataSource::createOfType(HCDsr::DataSourceType type)
{
    if (type < 1 || type > 6) {
        setErrorCode(7, HC_ERR_DSR_TYPE, type, getName().data());
        return -1;
    }
    // A source of the right kind is kept with all its settings.
    if (source_ && source_->getType() == type)
        return 0;
    // The new source is made before the old one is released, so a failure leaves the old one in
    // place.
    HCDsr *fresh = lds_newSource(type);
    if (!fresh) {
        setErrorCode(7, HC_ERR_DSR_TYPE, type, getName().data());
        return -1;
    }
    releaseSource();
    source_ = fresh;
    ownsSource_ = 1;
    source_->setOwner(this);
    createdTable_ = RWCString();
    return 0;
}

// Sets one bit per output: 3 outputs give (1 << 3) - 1 = 7, and none give 0.
long HCLogicalDataSource::getMaskAll(HCOutputMask &mask)
{
    mask.mask = 0;
    unsigned n = outputs_.entries();
    if (n > HC_LDS_MAX_OUTPUTS)
        return -1;
    mask.mask = static_cast<unsigned short>((1u << n) - 1u);
    return 0;
}

// A mask is valid if it names at least one output and none beyond the last. With 3 outputs, 7
// passes, while 8 fails as 8 >> 3 is 1, and 0 fails too. At the maximum number of outputs the
// shift is left out.
int HCLogicalDataSource::isValidMask(const HCOutputMask &mask)
{
    unsigned n = outputs_.entries();
    if (n < HC_LDS_MAX_OUTPUTS && (mask.mask >> n) != 0)
        return 0;
    return mask.mask != 0 ? 1 : 0;
}

// The order written here is the one readFrom() and readColumnNames() expect. The source's type
// goes before its data, with 0 and no data if there is no source, so that the reader knows what to
// build.
long HCLogicalDataSource::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    outputs_.writeTo(out);
    HCINT32Array map;
    getMapping(map);
    out << seed_;
    out << static_cast<const INT32RWGOrderedVector &>(map);
    out << bxAvailable_ << bxConfigured_;
    out << static_cast<short>(source_ ? source_->getType() : 0);
    if (source_) {
        rc = source_->writeTo(out);
        if (rc != 0) {
            shareError(*source_, 9);
            return rc;
        }
    }
    out << static_cast<unsigned long>(columnNames_.length());
    for (unsigned i = 0; i < columnNames_.length(); ++i)
        out << columnNames_(i);
    out << createdTable_;
    return out.good() ? 0 : -1;
}

long HCLogicalDataSource::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    remote_ = 0;
    userVisible_ = 1;
    if (outputs_.readFrom(in) != 0)
        return -1;
    HCINT32Array map;
    in >> seed_;
    in >> static_cast<INT32RWGOrderedVector &>(map);
    in >> bxAvailable_ >> bxConfigured_;
    short type = 0;
    in >> type;
    // Checked before the mapping and the source are replaced, so a broken stream leaves both as
    // they were.
    if (in.fail())
        return -1;
    setMapping(map);
    releaseSource();
    createdTable_ = RWCString();
    // No source was stored, but the column names and the table name still follow in the stream.
    if (type < 1 || type > 6)
        return readColumnNames(in);
    source_ = lds_newSource(type);
    if (!source_) {
        setErrorCode(8, HC_ERR_DSR_TYPE, type, getName().data());
        return -1;
    }
    ownsSource_ = 1;
    source_->setOwner(this);
    rc = source_->readFrom(in);
    if (rc != 0) {
        shareError(*source_, 8);
        return rc;
    }
    return readColumnNames(in);
}

long HCLogicalDataSource::readColumnNames(RWpistream &in)
{
    // Sources stored before the names were kept end here.
    if (in.eof())
        return 0;
    HCINT32Array map;
    getMapping(map);
    unsigned long count = 0;
    in >> count;
    // The count comes from the stream, so it is held against the mapping before an array of that
    // size is made.
    if (in.fail() || count > map.entries())
        return -1;
    HCStringArray names(static_cast<unsigned>(count));
    for (unsigned i = 0; i < count && !in.fail(); ++i)
        in >> names(i);
    if (in.fail())
        return -1;
    // Fewer names than columns, such as 0 for 3, count as none known. They are read all the same,
    // because the table name comes after them.
    columnNames_ = count == map.entries() ? names : HCStringArray();
    // Sources stored before the table they made was kept end here.
    if (in.eof())
        return 0;
    RWCString created;
    in >> created;
    if (in.fail())
        return -1;
    createdTable_ = created;
    return 0;
}

// Iterators.

HCLogicalDataSourceIterator::HCLogicalDataSourceIterator(HCLogicalDataSource &lds,
                                                         HCOutputMask &mask)
    : lds_(&lds), mask_(mask), generator_(static_cast<int32_t>(lds.getSeed()))
{
}

// Output 2 gives the mask 1 << 2 = 4. A number out of range gives 0, which matches no row, so
// getNext() then runs to the end.
HCLogicalDataSourceIterator::HCLogicalDataSourceIterator(HCLogicalDataSource &lds,
                                                         unsigned short output)
    : lds_(&lds),
      mask_{static_cast<unsigned short>(output < HC_LDS_MAX_OUTPUTS ? 1u << output : 0u)},
      generator_(static_cast<int32_t>(lds.getSeed()))
{
}

// The accessor is not copied, since each iterator deletes its own; the copy must be opened before
// it can read or write.
HCLogicalDataSourceIterator::HCLogicalDataSourceIterator(const HCLogicalDataSourceIterator &other)
    : HCAtom(), lds_(other.lds_), mask_(other.mask_), generator_(other.generator_),
      mode_(other.mode_), count_(other.count_), total_(other.total_)
{
}

HCLogicalDataSourceIterator::~HCLogicalDataSourceIterator()
{
    close();
    // close() keeps the accessor if closing it failed, so it is dropped here in any case.
    dropAccessor();
}

HCLogicalDataSourceIterator *HCLogicalDataSourceIterator::create(HCLogicalDataSource &lds,
                                                                 HCOutputMask &mask)
{
    return new HCLogicalDataSourceIterator(lds, mask);
}

void HCLogicalDataSourceIterator::destroy(HCLogicalDataSourceIterator *it) { delete it; }

void HCLogicalDataSourceIterator::dropAccessor()
{
    delete accessor_;
    accessor_ = nullptr;
}

long HCLogicalDataSourceIterator::open(int mode)
{
    // A second open replaces the accessor of the first one.
    if (accessor_) {
        accessor_->close();
        dropAccessor();
    }
    HCDsr *source = lds_->getPhysicalSource();
    HCDsr::DataSourceType type = source ? source->getType() : HCDsr::None;
    if (type == HCDsr::None) {
        setErrorCode(2, HC_ERR_BAD_STATE, HC_DETAIL_BAD_DSR_TYPE, "new Dsr type");
        return -1;
    }
    // The mode is checked before an accessor is made: a refused open
    // leaves the iterator closed.
    if (mode != Read && mode != Insert) {
        setErrorCode(2, HC_DSR_ERR_BAD_ARGUMENT, HC_DETAIL_BAD_STATE, "mode");
        return -1;
    }
    // Rows are read by the names of their columns: a table whose columns
    // moved is read by name, one that lost a column of the study is refused
    // before anything reads (or writes) a row.
    if (mode == Read && type == HCDsr::Ascii && lds_->followColumnNames() < 0) {
        // Only negative results refuse the open; the 5 for a rebuilt mapping goes on with the
        // columns at their new places.
        shareError(*lds_, 2);
        return -1;
    }
    // The casts follow the type read above; whatever is neither a text file nor memory is taken to
    // be a database source.
    if (type == HCDsr::Ascii)
        accessor_ = new HCAsciiAccessor(static_cast<HCAsciiDsr *>(source));
    else if (type == HCDsr::Memory)
        accessor_ = new HCMemoryAccessor(static_cast<HCMemoryDsr *>(source));
    else
        accessor_ = new HCDbAccessor(static_cast<HCDbDsr *>(source));
    mode_ = static_cast<OpenMode>(mode);
    // The source may still hold an error from earlier. Only if the count of records changes during
    // the open is its error given as the reason.
    const unsigned long before = source->recordCount();
    long rc = accessor_->open(mode == Read ? HCAccessor::Read : HCAccessor::Insert);
    if (rc != 0) {
        // The source's own record of this open (a missing file with its
        // path, the database's refusal) is the reason.
        HCError *why = source->recordCount() != before ? source->getError() : nullptr;
        setErrorCode(2, HC_ERR_ACCESSOR_OPEN, 1, nullptr, why);
        dropAccessor();
        return rc;
    }
    // Each open starts the random sequence again from the seed, so the same rows in the same order
    // fall to the same outputs every time.
    generator_.setSeed(static_cast<int32_t>(lds_->getSeed()));
    count_ = 0;
    return 0;
}

// Opens a memory source for reading in sorted order; other kinds are refused.
long HCLogicalDataSourceIterator::open(const HCINT32Array &sortKeys, int descending)
{
    HCDsr *source = lds_->getPhysicalSource();
    if (!source || source->getType() != HCDsr::Memory) {
        setErrorCode(1, HC_ERR_ACCESSOR_OPEN, 0);
        return -1;
    }
    if (accessor_) {
        accessor_->close();
        dropAccessor();
    }
    accessor_ = new HCSortedMemoryAccessor(static_cast<HCMemoryDsr *>(source));
    mode_ = Read;
    // The accessor must exist already, as setSorting() hands it the keys, and it must have them
    // before it is opened. The result is returned at the end, so the caller learns of keys that
    // were left out.
    long result = setSorting(sortKeys, descending);
    long rc = accessor_->open(HCAccessor::Read);
    if (rc != 0) {
        setErrorCode(1, HC_ERR_ACCESSOR_OPEN, 1);
        return rc;
    }
    generator_.setSeed(static_cast<int32_t>(lds_->getSeed()));
    count_ = 0;
    return result;
}

// Turns field ids into column positions and gives them to the accessor, which must be the one made
// by the sorted open. Returns 5 if some keys are not mapped.
long HCLogicalDataSourceIterator::setSorting(const HCINT32Array &sortKeys, int descending)
{
    HCINT32Array map;
    lds_->getMapping(map);
    if (map.entries() == 0) {
        setErrorCode(6, HC_ERR_NO_MAPPING, 0);
        return -1;
    }
    if (isMissing(6, accessor_, "m_paccessor"))
        return -1;
    HCDsr *source = lds_->getPhysicalSource();
    if (!source || source->getType() != HCDsr::Memory) {
        setErrorCode(6, HC_ERR_BAD_STATE, HC_DETAIL_BAD_STATE, "DSr type");
        return -1;
    }
    HCStudyManager *study = lds_->getStudy();
    if (isMissing(6, study, "pStudy"))
        return -1;
    HCTopic *topic = study->getTopic();
    if (isMissing(6, topic, "pTopic"))
        return -1;
    INT32RWGOrderedVector columns(64), kinds;
    for (unsigned k = 0; k < sortKeys.entries(); ++k) {
        // With the mapping {4, 7, 9} and the keys {9, 5}, field 9 gives position 2 and field 5 is
        // skipped. One column for two keys then gives the result 5.
        unsigned pos = map.index(sortKeys(k));
        if (pos == RW_NPOS32)
            continue;
        columns.insert(static_cast<INT32>(pos));
        HCField *f = nullptr;
        if (topic->getField(sortKeys(k), f) != 0) {
            setErrorCode(6, HC_ERR_FIELD_LOOKUP, sortKeys(k), nullptr, topic->getError());
            return -1;
        }
        // Kinds run parallel to columns: 0 for a number, 1 for a string, 2 for any other field
        // type.
        kinds.insert(f->getFieldType() == HCFieldString ? 1 : f->getFieldType() == HCFieldNumber ? 0 : 2);
    }
    static_cast<HCSortedMemoryAccessor *>(accessor_)->setKeys(columns, kinds, descending);
    return columns.entries() < sortKeys.entries() ? 5 : 0;
}

// Draws one random number and turns it into the bit of the output the row falls to. If index()
// gives no usable output the mask stays 0, and the row is passed over.
void HCLogicalDataSourceIterator::getBucket(HCOutputMask &bucket)
{
    bucket.mask = 0;
    double r = generator_.nextUniform();
    long i = lds_->getOutputs().index(r);
    if (i >= 0 && i < HC_LDS_MAX_OUTPUTS)
        bucket.mask = static_cast<unsigned short>(1u << i);
}

long HCLogicalDataSourceIterator::getNext(HCExample &example, HCOutputMask &bucket)
{
    if (mode_ == Insert) {
        setErrorCode(4, HC_ERR_BAD_STATE, HC_DETAIL_BAD_STATE, "m_mode");
        return -1;
    }
    if (!accessor_)
        return -1;
    // A number is drawn for every row read, wanted or not. Iterators with different masks but the
    // same seed therefore agree on the output of each row, and together split the table without
    // overlap.
    do {
        long rc = accessor_->getNextRow(row_);
        if (rc == HC_END)
            return HC_END;
        if (rc != 0)
            return -1;
        getBucket(bucket);
    } while ((mask_.mask & bucket.mask) == 0);
    // Counts the rows handed out, not those skipped by the mask.
    ++count_;
    return lds_->getConverter().row2ex(row_, example);
}

// Converts the example to a row in the order of the mapping and inserts it; the output mask plays
// no part in writing.
long HCLogicalDataSourceIterator::add(HCExample &example)
{
    if (mode_ != Insert || !accessor_) {
        setErrorCode(5, HC_ERR_BAD_STATE, HC_DETAIL_BAD_STATE, "m_mode");
        return -1;
    }
    HCStringArray row;
    if (lds_->getConverter().ex2row(example, row) != 0)
        return -1;
    return accessor_->executeInsert(row);
}

// Without an accessor there is nothing to read, so a closed iterator counts as at its end.
int HCLogicalDataSourceIterator::atEnd() { return accessor_ ? accessor_->atEnd() : 1; }

long HCLogicalDataSourceIterator::reset()
{
    if (!accessor_)
        return -1;
    // Going back to the first row needs the first random number again, or the second pass would
    // pick other rows.
    generator_.setSeed(static_cast<int32_t>(lds_->getSeed()));
    count_ = 0;
    return accessor_->reset();
}

long HCLogicalDataSourceIterator::close()
{
    if (!accessor_)
        return -1;
    long rc = accessor_->close();
    // On -1 the accessor is kept, so close() can be called again; with any other result it is
    // dropped and that result returned.
    if (rc == -1)
        return -1;
    dropAccessor();
    return rc;
}

unsigned char HCLogicalDataSourceIterator::getProgressPercentage() const
{
    // A total of 0 would divide by zero, so it is reported as no progress. Otherwise the division
    // rounds down: 1 of 3 gives 33.
    if (total_ == 0)
        return 0;
    return static_cast<unsigned char>(count_ * 100 / total_);
}
