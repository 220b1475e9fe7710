// HCModel: the study's model over the model engine (hcmodelobj.h).
#include "hcmodelobj.h"

#include "hcexample.h"
#include "hcfield.h"
#include "hcstudy.h"

#include "hcerror.h"
#include "hcheader.h"
#include "hcmem.h"
#include "rwerr.h"
#include "textenc.h"

#include <algorithm>
#include <cstring>

namespace {

// A model with no output field gets an artificial one: a string field of this name, whose one
// value is kOutputValue. initPlxFieldDef creates it, and mapExToCriteria adds its criterion to the
// examples.
constexpr const char *kOutputName = "Output";
constexpr const char *kOutputValue = "Norm";
// Marks the criteria of output fields in engine names. labelOf skips it with the literal length 2,
// so a prefix of another length must be changed there too.
constexpr const char *kOutputPrefix = "o:";

} // namespace

// ---- construction ----

HCModel::HCModel() = default;

HCModel *HCModel::create()
{
    HCModel *made = new HCModel();
    // Pairs with destroy(), which deletes the object and accepts null.
    made->makeSafeForDelete();
    return made;
}

void HCModel::destroy(HCModel *model)
{
    if (model)
        delete model;
}

HCModel::~HCModel() { cleanUp(); }

HCModel::HCModel(const HCModel &other) : HCObject()
{
    // copyObjectPart brings over the base class state, because the initializer list builds
    // HCObject empty; copyDescription then copies the model's own members.
    copyObjectPart(other);
    copyDescription(other);
}

HCModel &HCModel::operator=(const HCModel &other)
{
    if (this != &other) {
        // The open engine model and the arrays must be released before the copy, because
        // copyDescription sets their pointers to null without freeing them. The self check keeps
        // an assignment to itself from closing its own model.
        cleanUp();
        copyObjectPart(other);
        copyDescription(other);
    }
    return *this;
}

void HCModel::copyDescription(const HCModel &other)
{
    // Copies what describes the model but not its open session: the copy starts closed and opens
    // the engine model itself when it needs it. Whatever this object held in handle_, input_ and
    // output_ must already be released.
    topic_ = other.topic_;
    requested_ = other.requested_;
    fieldMap_ = other.fieldMap_;
    initialState_ = other.initialState_;
    forgotField_ = other.forgotField_;
    forgotLearnt_ = other.forgotLearnt_;
    forgotNow_ = other.forgotNow_;
    filesToGo_ = other.filesToGo_;
    syntheticOutput_ = other.syntheticOutput_;
    namingMode_ = other.namingMode_;
    occurrence_ = other.occurrence_;
    discrimination_ = other.discrimination_;
    plxName_ = other.plxName_;
    differentiationField_ = other.differentiationField_;
    predictedValueField_ = other.predictedValueField_;
    expectedOutcomeField_ = other.expectedOutcomeField_;
    predictionSet_ = other.predictionSet_;
    outputField_ = other.outputField_;
    evaluationSet_ = other.evaluationSet_;
    // The handle and the criteria arrays belong to the other object.
    handle_ = nullptr;
    input_ = output_ = nullptr;
    inputCapacity_ = outputCapacity_ = 0;
}

void HCModel::freeArrays()
{
    // The capacities go to 0 together with the pointers, as mapExToCriteria clears and grows the
    // arrays by these numbers.
    if (input_)
        hcFree(input_);
    if (output_)
        hcFree(output_);
    input_ = output_ = nullptr;
    inputCapacity_ = outputCapacity_ = 0;
}

void HCModel::cleanUp()
{
    // Releases the session without reporting an error and without pushing the thresholds, unlike
    // closePLX. The handle is cleared before the engine call, so the object no longer counts as
    // open whatever the close returns.
    freeArrays();
    if (handle_) {
        HCModelHandle h = handle_;
        handle_ = nullptr;
        HCModelClose(h);
    }
}

// ---- persistence ----

long HCModel::writeTo(RWpostream &out)
{
    // The order of the writes is the storage format, and readFrom must read in the same order. New
    // members can go only at the end, behind a test for the end of the stream, or older stored
    // models no longer load.
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    out << initialState_ << namingMode_ << occurrence_ << discrimination_ << outputField_;
    // The map and the requested usages are each preceded by their count, which tells readFrom how
    // many entries follow.
    out << static_cast<unsigned long>(fieldMap_.length());
    for (unsigned i = 0; i < fieldMap_.length(); ++i)
        fieldMap_(i).writeTo(out);
    out << static_cast<unsigned long>(requested_.entries());
    for (unsigned i = 0; i < requested_.entries(); ++i)
        requested_(i).writeTo(out);
    out << syntheticOutput_;
    // Why a model that learnt nothing forgot (a field changed its type):
    // kept after the rest, so that models stored without it read as before.
    if (initialState_ && !forgotField_.isNull())
        out << forgotField_ << forgotLearnt_ << forgotNow_;
    // The stream state is tested once for the writes above, so a failure in the middle of the map
    // also ends in -1.
    return out.good() ? 0 : -1;
}

long HCModel::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    // The engine model and arrays belong to the description that is about to be replaced, so they
    // are released before the new values come in.
    cleanUp();
    in >> initialState_ >> namingMode_ >> occurrence_ >> discrimination_ >> outputField_;
    unsigned long n = 0;
    in >> n;
    // A count beyond what a stream can hold is a corrupt file, not a
    // reason to allocate: each entry takes at least 10 bytes.
    if (!in.good() || n > 0x100000) {
        in.setFailed();
        return -1;
    }
    // The entries are read into a local map, and the loop ends early when the stream fails.
    HCPlxFieldMapRWGVector map(static_cast<unsigned>(n));
    for (unsigned i = 0; i < n && in.good(); ++i) {
        map(i).readFrom(in);
        // The memo is working storage for the value being looked up, not part of the description.
        // For an artificial output initPlxFieldDef fills it again.
        map(i).memo = RWCString();
    }
    requested_.clear();
    in >> n;
    if (!in.good() || n > 0x100000) {
        in.setFailed();
        return -1;
    }
    for (unsigned long i = 0; i < n && in.good(); ++i) {
        HCFidAndUsage u;
        u.readFrom(in);
        requested_.insert(u);
    }
    in >> syntheticOutput_;
    if (!in.good())
        return -1;
    // The reason is optional: a stream that ends here gives a model without one, so a reason left
    // from before the read is dropped first.
    forgotField_ = RWCString();
    if (!in.eof()) {
        RWCString field;
        int learnt = -1, now = -1;
        in >> field >> learnt >> now;
        // Once there is more data it must be a whole reason: a field name and two types between
        // HCFieldString and HCFieldDate. The -1 start values are there to fail the range test if
        // nothing was read into them.
        if (!in.good() || field.isNull() || learnt < HCFieldString || learnt > HCFieldDate || now < HCFieldString ||
            now > HCFieldDate) {
            in.setFailed();
            return -1;
        }
        // A reason means something only for a model that has learnt nothing; for a learnt one it
        // is read past and dropped.
        if (initialState_) {
            forgotField_ = field;
            forgotLearnt_ = learnt;
            forgotNow_ = now;
        }
    }
    // The map is replaced last, so a read that failed earlier leaves the previous map in place.
    fieldMap_ = std::move(map);
    return 0;
}

long HCModel::save()
{
    // The session is closed before the object is stored, which pushes the thresholds to the engine
    // and frees the criteria arrays.
    closePLX();
    long rc = HCObject::save();
    // Forgotten files are deleted only after a successful save. If the save fails, the study as
    // last stored still refers to what was learnt, and its files must still be there.
    if (rc == 0)
        removeForgottenFiles();
    return rc;
}

void HCModel::removeForgottenFiles()
{
    // Both conditions are needed: filesToGo_ says that old files are waiting, and initialState_
    // that no new learning has taken their place. Clearing the flag keeps a second save from
    // deleting again.
    if (initialState_ && filesToGo_) {
        destroyPLX(HC_SESSION_ALL);
        filesToGo_ = 0;
    }
}

long HCModel::updateAll()
{
    if (getStudy() && !topic_)
        topic_ = getStudy()->getTopic();
    return 0;
}

long HCModel::setTopic(HCTopic *topic)
{
    if (!topic)
        return -1;
    topic_ = topic;
    return 0;
}

HCTopic *HCModel::topicOrStudyTopic()
{
    // The study's topic is kept in topic_ once found, so methods that test topic_ directly also
    // see it afterwards.
    if (!topic_ && getStudy())
        topic_ = getStudy()->getTopic();
    return topic_;
}

void HCModel::handleNotification(long id, short what)
{
    unsigned long at = 0;
    // Only a change to a field in the learnt map matters. The map has to be searched here, before
    // forgetEverything empties it.
    if (initialState_ || extractTypeFromId(id) != 0 || !findInFieldsMap(id, at))
        return;
    if (what != HC_NOTIFY_FIELD_REMOVED && what != HC_NOTIFY_FIELD_CHANGED)
        return;
    // Removing a learnt field or changing it in whatever way drops what was learnt. This must come
    // before the reason is stored, because forgetEverything clears forgotField_.
    forgetEverything();
    // A change of type is kept as the reason, so that a job that needs what
    // was learnt can say which field no longer is what the model learnt.
    HCField *f = nullptr;
    HCFieldType before = HCFieldString;
    if (what == HC_NOTIFY_FIELD_CHANGED && topicOrStudyTopic() && topic_->getField(id, f) == 0 && f &&
        f->isChangingTypeFrom(before)) {
        forgotField_ = f->getName();
        forgotLearnt_ = before;
        forgotNow_ = f->getFieldType();
    }
}

int HCModel::isLearntFrom(long fieldId) const
{
    // A model in its initial state counts as learnt from nothing, even if
    // addCandidateForDefaultUsage has already filled the map.
    unsigned long at = 0;
    return !initialState_ && findInFieldsMap(fieldId, at) ? 1 : 0;
}

long HCModel::refuseUnlearnt()
{
    // Returns 0 for a learnt model. Otherwise it sets an error and returns -1, so the callers can
    // stop without setting one of their own.
    if (!initialState_)
        return 0;
    static const char *const kTypeNames[] = {"String", "Number", "Date"};
    // The message code depends on the present type and the text on the learnt one. With
    // forgotLearnt_ 0 and forgotNow_ 2 the code is HC_ERR_FIELD_TYPE_CHANGED + 2 and the text
    // "String". The range test protects the index into kTypeNames.
    if (!forgotField_.isNull() && forgotLearnt_ >= 0 && forgotLearnt_ <= 2 && forgotNow_ >= 0 && forgotNow_ <= 2)
        setErrorCodeExt(22, HC_ERR_FIELD_TYPE_CHANGED + forgotNow_, 0, 0, forgotField_.data(),
                        kTypeNames[forgotLearnt_]);
    else
        setErrorCode(22, HC_ERR_NOT_GENERATED, 0, getName().data());
    return -1;
}

// ---- engine model ----

void HCModel::aquireModelName()
{
    RWCString base;
    // In naming mode 1 the name is derived anew on each call from the study's path and the base
    // file name, so it follows a change of either. In other modes, or when there is no base name,
    // plxName_ stays as it is.
    if (namingMode_ != 1 || baseFileName(base) != 0)
        return;
    plxName_ = (getStudy() ? getStudy()->getPath() : RWCString()) + base;
}

const RWCString &HCModel::getPlxName()
{
    aquireModelName();
    return plxName_;
}

long HCModel::initPlxName(const char *name)
{
    plxName_ = name;
    // The mode must be 0 before destroyPLX runs, because that calls aquireModelName, which in mode
    // 1 would replace the name just given and delete the session of another name.
    namingMode_ = 0;
    destroyPLX(128);
    return 0;
}

long HCModel::destroyPLX(unsigned short flags)
{
    aquireModelName();
    return hc_DeleteSession(plxName_.data(), flags);
}

long HCModel::initFor(long jobType)
{
    switch (jobType) {
    case HC_TYPE_JOB_PREDICT:
    case HC_TYPE_JOB_EVALUATE:
    case HC_TYPE_JOB_UNDERSTAND:
        // These jobs use what was learnt, so an unlearnt model is refused with its reason before
        // the engine is asked to open it for reading.
        return refuseUnlearnt() != 0 ? -1 : openPLX(nullptr, HCRB_MODE_READ);
    case HC_TYPE_JOB_DISCOVERY:
        // A first discovery creates the engine model, while a later one opens the existing model
        // in learn mode and adds to it.
        return initialState_ ? createPLX(nullptr) : openPLX(nullptr, HCRB_MODE_LEARN);
    default:
        return -1;
    }
}

long HCModel::createPLX(const char *text)
{
    long result = 0;
    if (handle_) {
        // An open model is closed before its session is deleted and created anew. If that close
        // succeeds the creation goes on, but its result is 5 instead of 0, so the caller can tell
        // that a model was still open.
        if (closePLX() != 0) {
            setErrorCode(4, HC_ERR_MODEL_CLOSE, 0, plxName_.data());
            return -1;
        }
        setErrorCode(4, 0, HC_ERR_MODEL_CLOSE);
        result = 5;
    }
    aquireModelName();
    // What a forgotten model learnt is replaced by what it learns now.
    hc_DeleteSession(plxName_.data(), filesToGo_ ? HC_SESSION_ALL : HC_SESSION_LOCK);
    // The old files were dealt with by the delete above. Leaving the flag set would have a later
    // save delete files that no longer belong to the forgotten model.
    filesToGo_ = 0;
    hcrb_ResetLastError();
    if (HCModelCreate(plxName_.data()) != 0) {
        setKernelError(4);
        return -1;
    }
    // If the new model cannot be opened its session is deleted again, and initialState_ keeps its
    // value. The state changes to learnt only after the open succeeds.
    if (openPLX(text, HCRB_MODE_LEARN) != 0) {
        hc_DeleteSession(plxName_.data(), 1);
        return -1;
    }
    initialState_ = 0;
    return result;
}

long HCModel::openPLX(const char *text, unsigned short mode)
{
    if (handle_) {
        if (closePLX() != 0) {
            setErrorCode(5, HC_ERR_MODEL_CLOSE, 0, plxName_.data());
            return -1;
        }
        setErrorCode(5, 0, HC_ERR_MODEL_CLOSE);
    }
    aquireModelName();
    RWCString base, dir;
    baseFileName(base);
    if (getStudy())
        dir = getStudy()->getPath();
    // The converted copy is named after the model with the first two characters replaced by "cv":
    // a base name "ab0012" gives "cv0012". It lies in the study's directory, next to the original.
    RWCString conv = RWCString("cv") + base(2, base.length() - 2);
    hcrb_ResetLastError();
    hc_ResetError();
    // A model written in the other byte order is converted beside itself
    // and moved over its own files first.
    short c = hc_convHcFiles((dir + conv).data(), plxName_.data(), 1);
    // A result of -1 is a failure and 0 means a converted copy was written, which must replace the
    // original before the open. With other results the original files are opened as they are.
    bool ok = c != -1;
    if (ok && c == 0)
        ok = hc_moveModel((dir + base).data(), (dir + conv).data()) == 0;
    if (ok && HCModelOpen(&handle_, plxName_.data(), text, 0, mode) != 0) {
        // The class takes a non-null handle_ to mean an open model, so a failed open must leave it
        // null.
        handle_ = nullptr;
        ok = false;
    }
    if (!ok) {
        setKernelError(5);
        return -1;
    }
    return 0;
}

long HCModel::closePLX()
{
    // The thresholds are handed over while the session is still open. Their results are not looked
    // at, so an engine that refuses them does not prevent the close.
    setOccurrenceThreshold(occurrence_);
    setDiscriminationThreshold(discrimination_);
    freeArrays();
    if (!handle_)
        return 0;
    HCModelHandle h = handle_;
    // Cleared before the engine call: after a failed close the model counts as closed, and the
    // next open does not try to close the same handle again.
    handle_ = nullptr;
    hcrb_ResetLastError();
    int r = HCModelClose(h);
    if (r != 0)
        setKernelError(3);
    return r;
}

long HCModel::forgetEverything()
{
    // A model that is already unlearnt returns here, which also preserves the reason stored by an
    // earlier change of type.
    if (initialState_)
        return 0;
    // Set before the study is notified below, so a call that comes back into this method during
    // the notification returns at once.
    initialState_ = 1;
    forgotField_ = RWCString();
    fieldMap_.reshape(0);
    // An open engine model is closed first (its close writes its files);
    // the files themselves stay until the study is saved.
    cleanUp();
    filesToGo_ = 1;
    // The artificial output's map entry went with the map, so the next initPlxFieldDef has to
    // decide again whether one is needed.
    syntheticOutput_ = 0;
    if (getStudy())
        getStudy()->notify(getId(), HC_NOTIFY_MODEL_FORGOT);
    return 0;
}

namespace {

// Hands a changed threshold to the open engine model; stored is updated
// when the engine accepts it. read picks the threshold from the info.
long mdl_pushThreshold(HCModelHandle handle, double value, double &stored, double HCModelInfo::*read,
                       int (*set)(HCModelHandle, double))
{
    HCModelInfo info{};
    // The engine structures used here carry their own size, which is filled in before each call.
    info.size = sizeof info;
    int r = HCModelGetInfo(handle, &info);
    if (r != 0)
        return r;
    // An equal value is not sent again, so closing a model whose thresholds are unchanged makes no
    // set call.
    if (info.*read == value)
        return 0;
    r = set(handle, value);
    if (r == 0)
        stored = value;
    return r;
}

} // namespace

long HCModel::setOccurrenceThreshold(double value)
{
    // The info member and the setter must belong to the same threshold: one is compared with the
    // new value, the other writes it.
    return mdl_pushThreshold(handle_, value, occurrence_, &HCModelInfo::occurrence, HCModelSetOccurr);
}

long HCModel::setDiscriminationThreshold(double value)
{
    return mdl_pushThreshold(handle_, value, discrimination_, &HCModelInfo::discrimination, HCModelSetDiscrim);
}

long HCModel::openForQuery()
{
    // A session that is already open is used in whatever mode it has, so a model can be queried
    // while it learns. One opened here stays open after the query unless the caller closes it, as
    // getRankedFields does.
    if (handle_)
        return 0;
    return refuseUnlearnt() != 0 ? -1 : openPLX(nullptr, HCRB_MODE_READ);
}

// ---- fields and usages ----

int HCModel::findInFieldsMap(long fieldId, unsigned long &index) const
{
    // Gives the first match; index is left untouched when there is none, so callers must test the
    // result before using it.
    for (unsigned i = 0; i < fieldMap_.length(); ++i)
        if (fieldMap_(i).studyFieldId == fieldId) {
            index = i;
            return 1;
        }
    return 0;
}

int HCModel::findInFieldsUsage(long fieldId, unsigned long &index) const
{
    for (unsigned i = 0; i < requested_.entries(); ++i)
        if (requested_(i).fieldId == fieldId) {
            index = i;
            return 1;
        }
    return 0;
}

long HCModel::getTopicId(unsigned long engineFieldId) const
{
    // Translates an engine id back to the study's id, or gives -1. It relies on the ids that
    // initPlxFieldDef or getCriterionId stored; an entry not yet resolved holds 0.
    for (unsigned i = 0; i < fieldMap_.length(); ++i)
        if (fieldMap_(i).engineFieldId == engineFieldId)
            return fieldMap_(i).studyFieldId;
    return -1;
}

long HCModel::setFieldsUsage(const HCFidAndUsageRWGOrderedVector &usages)
{
    // This changes the wishes only. They reach the map when addCandidateForDefaultUsage runs.
    requested_ = usages;
    return 0;
}

long HCModel::getFieldsUsage(HCFidAndUsageRWGOrderedVector &out, int fromMap)
{
    out.clear();
    // The map gives the usages in force, the other list those that were asked for; the two can
    // differ until the map is built again.
    if (fromMap) {
        for (unsigned i = 0; i < fieldMap_.length(); ++i)
            out.insert(HCFidAndUsage{fieldMap_(i).studyFieldId, fieldMap_(i).usage});
    } else {
        for (unsigned i = 0; i < requested_.entries(); ++i)
            out.insert(requested_(i));
    }
    return 0;
}

long HCModel::getFieldsMap(HCPlxFieldMapRWGVector &out)
{
    out = fieldMap_;
    return 0;
}

long HCModel::setOutputField(const long &id)
{
    // Choosing the same output again must not cost the model what it has learnt.
    if (id == outputField_)
        return 0;
    for (unsigned i = 0; i < requested_.entries(); ++i) {
        HCFidAndUsage &r = requested_(i);
        if (r.usage != HCUsageOutput)
            continue;
        HCField *f = nullptr;
        // A former output goes back to the field's own usage. If that is also output, or the field
        // cannot be looked up, it becomes an input, so no second output is left among the
        // requests.
        if (topic_ && topic_->getField(r.fieldId, f) == 0 && f)
            r.usage = f->getUsage();
        if (r.usage == HCUsageOutput || !topic_ || !f)
            r.usage = HCUsageInput;
    }
    unsigned long at = 0;
    // A request for the new field is turned into the output. Failing that, the old output's
    // request is taken over for the new field, and if there is none either, a new request is
    // appended.
    if (findInFieldsUsage(id, at)) {
        requested_(static_cast<unsigned>(at)).usage = HCUsageOutput;
    } else if (outputField_ != -1 && findInFieldsUsage(outputField_, at)) {
        requested_(static_cast<unsigned>(at)) = HCFidAndUsage{id, HCUsageOutput};
    } else {
        requested_.insert(HCFidAndUsage{id, HCUsageOutput});
    }
    forgetEverything();
    outputField_ = id;
    return 0;
}

long HCModel::getOutputFieldName(RWCString &name)
{
    name = RWCString();
    // No output field is a normal state and returns 2, apart from the -1 for a topic or field that
    // cannot be found.
    if (outputField_ == -1)
        return 2;
    HCTopic *t = topicOrStudyTopic();
    if (!t)
        return -1;
    HCField *f = nullptr;
    if (t->getField(outputField_, f) != 0 || !f)
        return -1;
    name = f->getName();
    return 0;
}

namespace {

// The map entry of a field, appended (engine field id 0) when missing.
HCPlxFieldMap &mdl_entryFor(HCPlxFieldMapRWGVector &map, long fieldId)
{
    for (unsigned i = 0; i < map.length(); ++i)
        if (map(i).studyFieldId == fieldId)
            return map(i);
    unsigned n = map.length();
    // Growing the map may move its entries, so a reference from an earlier call must not be used
    // after this one.
    map.reshape(n + 1);
    map(n) = HCPlxFieldMap{};
    map(n).studyFieldId = fieldId;
    return map(n);
}

} // namespace

long HCModel::addCandidateForDefaultUsage(HCINT32Array &ids)
{
    // Builds the map in three layers, where a later one wins: the fields' own usages, then the
    // requested usages, then the output field.
    for (unsigned i = 0; i < ids.entries(); ++i) {
        long id = ids(i);
        HCField *f = nullptr;
        if (!topic_ || topic_->getField(id, f) != 0 || !f)
            return 5;
        uint32_t u = f->getUsage();
        if (u == HCUsageOutput) {
            // The first field that is an output by itself becomes the model's output if none was
            // chosen. With fields 3 and 7 both set to output and no requests, 3 is taken and 7
            // stays an input. Both enter as inputs here, and the last step promotes the chosen
            // one.
            if (outputField_ == -1) {
                outputField_ = id;
                syntheticOutput_ = 0;
            }
            u = HCUsageInput;
        }
        HCPlxFieldMap &e = mdl_entryFor(fieldMap_, id);
        e.usage = u;
        // An id of 0 means not yet resolved, so the field is looked up by name in the engine
        // model.
        e.engineFieldId = 0;
    }
    for (unsigned i = 0; i < requested_.entries(); ++i) {
        HCPlxFieldMap &e = mdl_entryFor(fieldMap_, requested_(i).fieldId);
        e.usage = requested_(i).usage;
    }
    if (outputField_ != -1)
        mdl_entryFor(fieldMap_, outputField_).usage = HCUsageOutput;
    return 0;
}

long HCModel::initPlxFieldDef(int createMissing)
{
    HCTopic *t = topicOrStudyTopic();
    if (!t)
        return -1;
    long outputs = 0;
    long last = -1;
    // The first pass refreshes names from the topic, counts the outputs and drops old engine ids,
    // which need not hold in the model now open. The second pass needs an open handle_ and
    // resolves or creates the fields.
    for (unsigned i = 0; i < fieldMap_.length(); ++i) {
        HCPlxFieldMap &e = fieldMap_(i);
        if (e.studyFieldId == outputField_)
            e.usage = HCUsageOutput;
        if (e.usage == HCUsageOutput) {
            ++outputs;
            last = static_cast<long>(i);
        }
        HCField *f = nullptr;
        if (t->getField(e.studyFieldId, f) != 0 || !f)
            return -1;
        e.engineFieldName = f->getName();
        e.memo = RWCString();
        e.engineFieldId = 0;
    }
    // Without an output the model gets the artificial one. Its entry is appended as the last of
    // the map, where mapExToCriteria expects it, while outputField_ stays -1.
    if (outputs == 0) {
        syntheticOutput_ = 1;
        unsigned n = fieldMap_.length();
        fieldMap_.reshape(n + 1);
        HCPlxFieldMap &e = fieldMap_(n);
        e = HCPlxFieldMap{};
        e.studyFieldId = t->createField(kOutputName, HC_VIEW_INTERNAL, HCFieldString, HCUsageIgnored);
        e.usage = HCUsageOutput;
        e.engineFieldName = kOutputName;
        e.memo = kOutputValue;
    } else if (syntheticOutput_) {
        fieldMap_(static_cast<unsigned>(last)).engineFieldName = kOutputName;
        fieldMap_(static_cast<unsigned>(last)).memo = kOutputValue;
    }
    for (unsigned i = 0; i < fieldMap_.length(); ++i) {
        HCPlxFieldMap &e = fieldMap_(i);
        // Fields with other usages stay in the map but are not made known to the engine.
        if (e.usage != HCUsageInput && e.usage != HCUsageOutput) {
            e.engineFieldId = 0;
            continue;
        }
        uint32_t id = 0;
        hcrb_ResetLastError();
        int r = HCFieldGetId(handle_, e.engineFieldName.data(), &id);
        if (r == 0) {
            e.engineFieldId = id;
            continue;
        }
        // An absent field is an error unless the caller allows creation. Absence alone sets no
        // engine error here; other failures do.
        if (r != HCRB_ABSENT || !createMissing) {
            if (r != HCRB_ABSENT)
                setKernelError(6);
            return -1;
        }
        HCFieldDefinition def{};
        def.size = sizeof def;
        def.output = e.usage == HCUsageOutput ? 1 : 0;
        // The definition takes a writable name, so the text is copied with its terminating zero.
        // The copy is freed right after the call, on success and failure alike.
        char *name = static_cast<char *>(hcAlloc(static_cast<long>(e.engineFieldName.length() + 1)));
        if (!name) {
            setErrorCode(6, HC_ERR_NO_MEMORY_CLS, static_cast<long>(e.engineFieldName.length() + 1));
            return -1;
        }
        memcpy(name, e.engineFieldName.data(), e.engineFieldName.length() + 1);
        def.name = name;
        r = HCFieldAdd(handle_, &def);
        hcFree(name);
        if (r != 0) {
            setKernelError(6);
            return r;
        }
        // The id of a new field comes back in the definition itself.
        e.engineFieldId = def.id;
    }
    return 0;
}

// ---- criteria mapping and learning ----

long HCModel::getCriterionId(HCPlxFieldMap &entry, uint32_t *id, int addMissing)
{
    if (!id) {
        setErrorCode(1, HC_ERR_BAD_ARGUMENT, 160, "pidPyx");
        return -1;
    }
    *id = 0;
    if (entry.memo.isNull()) {
        setErrorCode(1, HC_ERR_BAD_ARGUMENT, 158, "hField.sValue");
        return -1;
    }
    hcrb_ResetLastError();
    // The value to look up is taken from entry.memo. A field without an engine id is resolved here
    // by name and the id is kept in the entry, so this search is done once per field.
    if (entry.engineFieldId == 0) {
        uint32_t fid = 0;
        if (HCFieldGetId(handle_, entry.engineFieldName.data(), &fid) != 0 || fid == 0) {
            setKernelError(1);
            return -1;
        }
        entry.engineFieldId = fid;
    }
    uint32_t engineField = static_cast<uint32_t>(entry.engineFieldId);
    int r = HCCriteriaGetId(handle_, engineField, entry.memo.data(), id);
    if (r == 0)
        return 0;
    if (r != HCRB_ABSENT) {
        *id = 0;
        setKernelError(1);
        return -1;
    }
    // Only bit 0 of addMissing permits a new criterion. Without it an unknown value gives 2 and an
    // id of 0, which is not an error.
    if (addMissing & 1) {
        if (HCCriteriaAdd(handle_, engineField, entry.memo.data(), id) != -1)
            return 0;
        *id = 0;
        setKernelError(1);
        return -1;
    }
    *id = 0;
    return 2;
}

long HCModel::growArray(uint32_t *&array, unsigned short &capacity)
{
    // The capacity is an unsigned short, and one more step would wrap it to 0.
    if (capacity == 0xFFFF) {
        setErrorCode(2, HC_ERR_NO_MEMORY_CLS, 4);
        return -1;
    }
    unsigned short next = static_cast<unsigned short>(capacity + 1);
    // The capacity counts ids without the closing zero, for which one more place is allocated:
    // growing from 3 to 4 takes (4 + 1) * 4 = 20 bytes.
    long bytes = (static_cast<long>(next) + 1) * 4;
    void *grown = array ? hcRealloc(array, bytes) : hcAlloc(bytes);
    if (!grown) {
        // The old block stays with the model: it is freed at the close.
        capacity = 0;
        // With a capacity of 0 and a zero in front, the old block reads as an empty list.
        if (array)
            array[0] = 0;
        setErrorCode(2, HC_ERR_NO_MEMORY_CLS, 4);
        return -1;
    }
    array = static_cast<uint32_t *>(grown);
    capacity = next;
    return 0;
}

long HCModel::appendCriterion(uint32_t *&array, unsigned short &capacity, unsigned &count, uint32_t id)
{
    if (count >= capacity && growArray(array, capacity) != 0)
        return -1;
    // A zero is kept behind the last id, because the engine gets the lists without a count. With
    // count 2 and capacity 2 the array grows to 3, the id goes to place 2 and the zero to place 3.
    array[count++] = id;
    array[count] = 0;
    return 0;
}

long HCModel::lookUpInOtherEncoding(HCPlxFieldMap &e, uint32_t *id, long &r)
{
    // A model stored before texts were kept as the file's bytes learnt the
    // values of a UTF-8 table in code page 1252 (where it held them): a
    // value the engine does not know as it is may be known in the other
    // encoding. A character 1252 lacks makes no such value.
    const char *d = e.memo.data();
    const size_t n = e.memo.length();
    const int kind = textenc_kind(d, n);
    // Plain ASCII is the same in both encodings, so a second search could find nothing new.
    if (kind == TEXTENC_ASCII)
        return 0;
    std::string other = textenc_recode(d, n, kind == TEXTENC_CP1252);
    // A character that code page 1252 lacks shows up as an additional question mark. A text with
    // one '?' of its own that comes back with two has lost a character and is not searched for.
    if (kind == TEXTENC_UTF8 && std::count(other.begin(), other.end(), '?') != std::count(d, d + n, '?'))
        return 0;
    RWCString asGiven = e.memo;
    // getCriterionId reads the value from the entry, so the memo is exchanged for the search and
    // restored before the result is judged. The search runs with addMissing 0, so the recoded form
    // is not added to the model.
    e.memo = RWCString(other.data(), other.size());
    uint32_t found = 0;
    long got = getCriterionId(e, &found, 0);
    e.memo = asGiven;
    if (got == -1)
        return -1;
    // The caller's id and result change only on a find; otherwise the value remains unknown.
    if (got != HCRB_ABSENT && found != 0) {
        r = got;
        *id = found;
    }
    return 0;
}

long HCModel::mapExToCriteria(HCExample &example, int addMissing, HCCriteriaSet set)
{
    // The arrays are reused from one example to the next. They are cleared over capacity plus one
    // ids, so ids of the previous example cannot remain in a list that gets none this time.
    if (input_)
        memset(input_, 0, (static_cast<size_t>(inputCapacity_) + 1) * 4);
    if (output_)
        memset(output_, 0, (static_cast<size_t>(outputCapacity_) + 1) * 4);
    if (fieldMap_.length() == 0) {
        setErrorCode(2, HC_ERR_MODEL_STEP, 141);
        return -1;
    }
    unsigned nIn = 0, nOut = 0;
    for (unsigned v = 0; v < example.length(); ++v) {
        HCValue &value = example[v];
        unsigned long at = 0;
        if (!findInFieldsMap(value.getFieldId(), at))
            continue;
        HCPlxFieldMap &e = fieldMap_(static_cast<unsigned>(at));
        // The binned value is stored in the map entry, where getCriterionId expects it. A null
        // value or a field that is neither input nor output adds nothing to the lists.
        e.memo = value.getBinnedValue();
        if (e.memo.isNull() || (e.usage != HCUsageInput && e.usage != HCUsageOutput))
            continue;
        uint32_t id = 0;
        long r = getCriterionId(e, &id, addMissing);
        if (r == -1)
            return -1;
        // The other encoding is tried only when values are not being added. In learning,
        // getCriterionId has already added the unknown value as given.
        if ((r == HCRB_ABSENT || id == 0) && !(addMissing & 1) && lookUpInOtherEncoding(e, &id, r) != 0)
            return -1;
        // A value the engine does not know has no criterion: it is left
        // out, and the criteria after it still reach the engine.
        if (r == HCRB_ABSENT || id == 0)
            continue;
        long a = e.usage == HCUsageOutput ? appendCriterion(output_, outputCapacity_, nOut, id)
                                          : appendCriterion(input_, inputCapacity_, nIn, id);
        if (a != 0)
            return -1;
    }
    if (!input_) {
        // addExample reads input_[0] without a null test, so the array must exist even if the
        // example had no known input. Two places match a capacity of 1 and the closing zero.
        input_ = static_cast<uint32_t *>(hcAlloc(2 * 4));
        if (!input_) {
            setErrorCode(2, HC_ERR_NO_MEMORY_CLS, 8);
            return -1;
        }
        inputCapacity_ = 1;
    }
    // An artificial output has no value in the example, so the criterion for its fixed value is
    // added here. The entry is the last of the map, and its memo must have been set by
    // initPlxFieldDef.
    if (outputField_ == -1 && syntheticOutput_ && set == HCCriteriaWithOutput) {
        HCPlxFieldMap &e = fieldMap_(fieldMap_.length() - 1);
        uint32_t id = 0;
        long r = getCriterionId(e, &id, addMissing);
        if (r == -1)
            return -1;
        if (r == 0 && id != 0 && appendCriterion(output_, outputCapacity_, nOut, id) != 0)
            return -1;
    }
    if (!output_) {
        long bytes = (static_cast<long>(outputCapacity_) + 1) * 4;
        output_ = static_cast<uint32_t *>(hcAlloc(bytes));
        if (!output_) {
            setErrorCode(2, HC_ERR_NO_MEMORY_CLS, bytes);
            return -1;
        }
    }
    return 0;
}

long HCModel::addExample(HCExample &example)
{
    if (isMissing(7, topic_, "m_pTopic"))
        return -1;
    try {
        // The topic translates the example first, and its failures end the call before the model
        // is touched.
        if (topic_->translate(example) != 0)
            return -1;
    } catch (const RWxmsg &) {
        // A value of a field the topic does not hold.
        setErrorCode(7, HC_ERR_BAD_ARGUMENT, 159, "idField");
        return -1;
    }
    // Values not seen before become new criteria, as addMissing is 1. The engine model must
    // therefore be open for learning.
    if (mapExToCriteria(example, 1, HCCriteriaWithOutput) != 0)
        return -1;
    // An example without a known input or without an output has nothing to associate. It is
    // skipped, and the call still succeeds.
    if (input_[0] == 0 || !output_ || output_[0] == 0)
        return 0;
    hcrb_ResetLastError();
    if (HCModelAddEx(handle_, output_, input_) != 0) {
        setKernelError(7);
        return -1;
    }
    return 0;
}

// ---- queries ----

long HCModel::labelOf(uint32_t criterion, int full, RWCString &label)
{
    char name[HCRB_NAME_MAX + 1] = {};
    if (HCCriterionGetName(handle_, criterion, name, sizeof name) != 0)
        return -1;
    size_t n = strlen(name);
    // The full label keeps the field name and loses just the output prefix; the short one also
    // loses the field's part of the name.
    if (full) {
        label = strncmp(name, kOutputPrefix, 2) == 0 ? RWCString(name + 2) : RWCString(name);
        return 0;
    }
    uint32_t field = 0;
    if (HCCriterionGetField(handle_, criterion, &field) != 0)
        return -1;
    HCFieldDescription d{};
    d.size = sizeof d;
    if (hc_dtFieldGetDef(handle_->fields, field, &d) != 0)
        return -1;
    // For an output criterion "o:Color Red" with a prefixLength of 6, skip is 8 and the label is
    // "Red". A skip beyond the end of the name is refused, while one equal to its length gives an
    // empty label.
    size_t skip = d.prefixLength + (d.output ? 2u : 0u);
    if (skip > n)
        return -1;
    label = RWCString(name + skip);
    return 0;
}

long HCModel::getFieldValueList(long fieldId, HCStringArray &out, int fullLabels)
{
    if (!topic_)
        return -1;
    if (openForQuery() != 0)
        return -1;
    // The list is emptied only once the model is open, so after a refusal up to this point the
    // caller's list is unchanged.
    out.reshape(0);
    unsigned long at = 0;
    if (!findInFieldsMap(fieldId, at))
        return 2;
    const HCPlxFieldMap &e = fieldMap_(static_cast<unsigned>(at));
    // Every refusal says why: a caller shows it under its own prompt.
    if (e.usage != HCUsageInput && e.usage != HCUsageOutput) {
        setErrorCode(10, HC_ERR_BAD_ARGUMENT, 159, "idField");
        return -1;
    }
    HCField *f = nullptr;
    if (topic_->getField(fieldId, f) != 0 || !f) {
        setErrorCode(10, HC_ERR_NO_SUCH_FIELD, fieldId);
        return -1;
    }
    // The synthetic output's study field is named "Output" like its engine
    // field; every other field is known to the engine by its own name.
    uint32_t engineField = 0;
    if (HCFieldGetId(handle_, e.engineFieldName.isNull() ? f->getName().data() : e.engineFieldName.data(),
                     &engineField) != 0) {
        // The model learnt nothing of the field (a discovery that had no
        // fields to learn from leaves such a model).
        setErrorCode(10, HC_ERR_NOT_GENERATED, 0, f->getName().data());
        return -1;
    }
    HCFieldDescription d{};
    d.size = sizeof d;
    if (hc_dtFieldGetDef(handle_->fields, engineField, &d) != 0) {
        setKernelError(10);
        return -1;
    }
    // A field without criteria is a success with an empty list; this also avoids an allocation of
    // 0 bytes.
    if (d.criteriaCount == 0)
        return 0;
    auto *ids = static_cast<uint32_t *>(hcAlloc(static_cast<long>(d.criteriaCount) * 4));
    if (!ids) {
        setErrorCode(10, HC_ERR_NO_MEMORY_CLS, 5);
        return -1;
    }
    uint32_t count = 0;
    hcrb_ResetLastError();
    if (hc_dtFieldGetCriteriaList(handle_->fields, engineField, ids, d.criteriaCount, &count) != 0) {
        hcFree(ids);
        setKernelError(10);
        return -1;
    }
    long rc = 0;
    // The list takes the number of ids actually returned; criteriaCount was the room offered to
    // the engine.
    out.reshape(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (labelOf(ids[i], fullLabels == 1, out(i)) != 0) {
            // One label that cannot be made empties the whole list, so the caller does not see a
            // partial one. The ids are still freed below.
            out.reshape(0);
            rc = -1;
            break;
        }
    }
    hcFree(ids);
    return rc;
}

namespace {

// The agent of a criterion name, tried as given and with the output
// prefix; 0 when neither is known. Names the core cannot hold are not
// known.
uint32_t mdl_lookUp(HCModelHandle model, const RWCString &name)
{
    // The name as given comes first, so it wins over an output criterion of the same text. "Color
    // Red" is tried as it stands and then as "o:Color Red".
    for (int pass = 0; pass < 2; ++pass) {
        RWCString n = pass == 0 ? name : RWCString(kOutputPrefix) + name;
        uint32_t id = 0;
        if (HCCriterionFind(model, n.data(), &id) == 0)
            return id;
    }
    return 0;
}

} // namespace

long HCModel::getCriterionOccurrence(const RWCString &name, unsigned long *count)
{
    if (openForQuery() != 0)
        return -1;
    if (!count) {
        setErrorCode(9, HC_ERR_BAD_ARGUMENT, 160, "pOccur");
        return -1;
    }
    *count = 0;
    hcrb_ResetLastError();
    uint32_t id = mdl_lookUp(handle_, name);
    // The engine's count is signed. A negative one is reported as 0, because the conversion to
    // unsigned long would turn it into a huge number.
    int32_t occ = 0;
    if (id == 0 || HCCriterionGetOccurrence(handle_, id, &occ) != 0) {
        setKernelError(9);
        return -1;
    }
    *count = static_cast<unsigned long>(occ < 0 ? 0 : occ);
    return 0;
}

long HCModel::getCriterionOccurrence(long fieldId, const RWCString &value, unsigned long *count)
{
    unsigned long at = 0;
    if (!findInFieldsMap(fieldId, at) ||
        (fieldMap_(static_cast<unsigned>(at)).usage != HCUsageInput &&
         fieldMap_(static_cast<unsigned>(at)).usage != HCUsageOutput)) {
        setErrorCode(9, HC_ERR_BAD_ARGUMENT, 159, "idField");
        return -1;
    }
    if (!count) {
        setErrorCode(9, HC_ERR_BAD_ARGUMENT, 160, "pOccur");
        return -1;
    }
    *count = 0;
    HCField *f = nullptr;
    if (!topic_ || topic_->getField(fieldId, f) != 0 || !f) {
        if (topic_)
            shareError(*topic_, 9);
        return -1;
    }
    // The engine names a criterion by field name, a blank and the value: "Color" and "Red" are
    // searched for as "Color Red". The other overload opens the model and tries the output prefix
    // too.
    return getCriterionOccurrence(f->getName() + " " + value, count);
}

long HCModel::getPlxID(RWCString &name, unsigned long *id)
{
    // This does not open the model: a closed one gives -1.
    if (!handle_ || !id)
        return -1;
    uint32_t a = mdl_lookUp(handle_, name);
    if (a != 0) {
        *id = a;
        return 0;
    }
    // A name that is no criterion is tried as a field name. Criteria take precedence, and the
    // result alone does not tell which of the two the id belongs to.
    uint32_t fid = 0;
    int r = HCFieldGetId(handle_, name.data(), &fid);
    *id = fid;
    return r;
}

long HCModel::getFieldCount()
{
    if (!handle_)
        return 0;
    long n = 0;
    // The walk starts from id 0 and ends at the first non-zero result. A closed model counts as 0
    // fields and is not opened for this, unlike in getCriteriaCount.
    uint32_t id = 0;
    while (hc_dtFieldGetNextId(handle_->fields, &id) == 0)
        ++n;
    return n;
}

long HCModel::getCriteriaCount()
{
    if (openForQuery() != 0)
        return 0;
    long n = 0;
    uint32_t id = 0;
    while (hc_dtFieldGetNextId(handle_->fields, &id) == 0) {
        HCFieldDescription d{};
        d.size = sizeof d;
        if (hc_dtFieldGetDef(handle_->fields, id, &d) != 0) {
            // A failure also returns 0, so the error set here is what tells it from a model
            // without criteria.
            setErrorCode(19, HC_ERR_MODEL_STEP, 150, plxName_.data(), getError());
            return 0;
        }
        n += d.criteriaCount;
    }
    return n;
}

unsigned short HCModel::getOutputCriteriaCount()
{
    if (openForQuery() != 0)
        return 0;
    return static_cast<unsigned short>(handle_->prediction->outputCriteria);
}

long HCModel::getOutputCriteriaLabel(unsigned short i, RWCString &label)
{
    if (openForQuery() != 0)
        return -1;
    // Valid indexes run from 0 to getOutputCriteriaCount() - 1.
    if (i >= handle_->prediction->outputCriteria) {
        setErrorCode(13, HC_ERR_BAD_ARGUMENT, 159, "uIndex");
        return -1;
    }
    label = handle_->prediction->entries[i].label;
    return 0;
}

long HCModel::getAccessMode(unsigned long &mode)
{
    // The mode is 0 for a closed model, 1 for one open without the update flag and 2 with it.
    mode = 0;
    if (!handle_)
        return 0;
    HCModelInfo info{};
    info.size = sizeof info;
    int r = HCModelGetInfo(handle_, &info);
    if (r != 0)
        return r;
    mode = (info.flags & HCRB_INFO_UPDATE) ? 2 : 1;
    return 0;
}

long HCModel::getRankedFields(HCFieldRankRWGOrderedVector &out, int fromEngine)
{
    out.clear();
    // Without the engine the input fields are listed in map order with a rank of 0.0, which needs
    // no open model.
    if (!fromEngine) {
        for (unsigned i = 0; i < fieldMap_.length(); ++i)
            if (fieldMap_(i).usage == HCUsageInput)
                out.insert(HCFieldRank{fieldMap_(i).studyFieldId, 0.0});
        return 0;
    }
    if (!topic_)
        return -1;
    // Noted before openForQuery, so that only a session opened here is closed at the end and one
    // the caller had open stays open.
    bool opened = !handle_;
    if (openForQuery() != 0)
        return -1;
    unsigned count = 0;
    for (unsigned i = 0; i < fieldMap_.length(); ++i)
        if (fieldMap_(i).usage == HCUsageInput)
            ++count;
    // One place more than needed keeps the size above 0 when there is no input field. For 3 inputs
    // this is 16 bytes of ids and 32 bytes of ranks.
    auto *ids = static_cast<uint32_t *>(hcAlloc((static_cast<long>(count) + 1) * 4));
    auto *ranks = static_cast<double *>(hcAlloc((static_cast<long>(count) + 1) * 8));
    long rc = ids && ranks ? 0 : -1;
    unsigned k = 0;
    for (unsigned i = 0; rc == 0 && i < fieldMap_.length(); ++i) {
        const HCPlxFieldMap &e = fieldMap_(i);
        if (e.usage != HCUsageInput)
            continue;
        HCField *f = nullptr;
        uint32_t fid = 0;
        if (topic_->getField(e.studyFieldId, f) != 0 || !f || HCFieldGetId(handle_, f->getName().data(), &fid) != 0)
            rc = -1;
        else
            ids[k++] = fid;
    }
    if (rc == 0) {
        hcrb_ResetLastError();
        rc = HCFieldRanking(handle_, ids, k, ranks);
        if (rc != 0)
            setKernelError(20);
        // ids and ranks are parallel arrays. getTopicId turns the engine's ids back into the
        // study's, which needs map entries with resolved engine ids.
        for (unsigned i = 0; rc == 0 && i < k; ++i)
            out.insert(HCFieldRank{getTopicId(ids[i]), ranks[i]});
    }
    if (ids)
        hcFree(ids);
    if (ranks)
        hcFree(ranks);
    if (opened && closePLX() != 0)
        rc = -1;
    return rc;
}

// ---- study level ----

long HCModel::merge(HCModel *other, RWCString)
{
    if (isMissing(8, other, "other"))
        return -1;
    // With nothing learnt on one side there is nothing to merge, which counts as success.
    if (initialState_ || other->initialState_)
        return 0;
    // The merge takes the models by name instead of by handle, so open sessions of both are closed
    // first. Both names are then brought up to date.
    if (handle_)
        closePLX();
    if (other->handle_)
        other->closePLX();
    aquireModelName();
    other->aquireModelName();
    hcrb_ResetLastError();
    if (HCModelMerge(plxName_.data(), other->plxName_.data(), 0) != 0) {
        setKernelError(21);
        return -1;
    }
    return 0;
}

long HCModel::isIncluded(HCModel *other, int &included)
{
    included = 0;
    if (isMissing(8, other, "other"))
        return -1;
    if (!getStudy() || !getStudy()->getTopic() || !other->topic_)
        return -1;
    HCTopic *mine = getStudy()->getTopic();
    // Field ids belong to one topic, so the fields are matched by name. A field that this study's
    // topic lacks gives -1, not an answer of 0.
    for (unsigned i = 0; i < other->fieldMap_.length(); ++i) {
        const HCPlxFieldMap &o = other->fieldMap_(i);
        HCField *theirs = nullptr;
        if (other->topic_->getField(o.studyFieldId, theirs) != 0 || !theirs)
            return -1;
        long id = mine->getFieldId(theirs->getName());
        HCField *ours = nullptr;
        if (id == -1 || mine->getField(id, ours) != 0 || !ours)
            return -1;
        unsigned long at = 0;
        // A field mapped in both models must have the same usage and a compatible definition. One
        // that this model does not map is tolerated unless it is the other's output.
        if (findInFieldsMap(id, at)) {
            if (fieldMap_(static_cast<unsigned>(at)).usage != o.usage || !ours->isCompatible(theirs))
                return 0;
        } else if (o.usage == HCUsageOutput) {
            return 0;
        }
    }
    included = 1;
    return 0;
}
