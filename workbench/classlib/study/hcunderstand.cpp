// The understanding job and its relation iterator: the relations a learnt
// model holds, filtered and written into a result source.
#include "hcunderstand.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcmem.h"
#include "hcpredict.h"
#include "hcstudy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>

namespace {

// The position in this list is the column number used throughout: un_isText, row and the put calls
// in Work::write all count by it, and prepareForExecution maps the fields in the same order.
// Moving a name means changing all of them.
const char *const kUnResultColumns[9] = {"Output",    "Input",    "Conjunction", "Frequency",      "Occurrence",
                                         "Impact",    "Required", "Type",        "Differentiation"};
// Columns of string type; the others are numbers.
bool un_isText(int column) { return column <= 1 || column == 6 || column == 7; }

} // namespace

// ---- the relation iterator ---------------------------------------------------

namespace {

// The largest criterion id whose label the iterator keeps.
constexpr uint32_t kMostLabelled = 1u << 24;

} // namespace

// Starts a pass over the relations of the model. outputIds and inputIds are lists closed by a 0,
// and inputIds may be null. context_ is simply overwritten, so an earlier pass has to be closed
// first. A result other than 0 means no pass; the error is set here only for -1.
long HCRelationIterator::open(unsigned long kinds, int noDifferentiation, const uint32_t *outputIds,
                              const uint32_t *inputIds)
{
    if (!model_) {
        setErrorCode(33, HC_ERR_INTERNAL, HC_DETAIL_NULL, "m_pModel");
        return -1;
    }
    context_ = nullptr;
    // Clearing the marks is enough to make labelOf fetch every label again; the old strings in
    // labels_ stay as space to be overwritten.
    looked_.clear();
    fields_.clear();
    asked_.clear();
    for (const uint32_t *p = inputIds; p && *p; ++p)
        asked_.push_back(*p);
    // premisesOf searches asked_ with a binary search, which needs it sorted.
    std::sort(asked_.begin(), asked_.end());
    hcrb_ResetLastError();
    int rc = HCContextOpen(&context_, model_->getHandle(), outputIds, inputIds, static_cast<unsigned>(kinds),
                           noDifferentiation);
    if (rc == 0)
        rc = HCContextSetNormalizeMode(context_, normalize_ == 1 ? 1 : 0);
    if (rc == -1)
        setKernelError(33);
    return rc;
}

// Answers the label of a criterion, or null when the model gives none. The pointer leads into
// labels_, which a later call may resize or overwrite, so callers copy the text before asking for
// the next label.
const RWCString *HCRelationIterator::labelOf(uint32_t criterion)
{
    /* An id beyond any model's agents is looked up each time, in the spare
     * place 0 (no criterion has id 0). */
    if (criterion > kMostLabelled) {
        if (labels_.empty())
            labels_.resize(1);
        return model_->getFullLabel(criterion, labels_[0]) == 0 ? &labels_[0] : nullptr;
    }
    if (criterion >= looked_.size()) {
        // The tables are indexed by the id itself, so id 5 needs 6 places. New places start at 0,
        // not looked up yet.
        looked_.resize(static_cast<size_t>(criterion) + 1, 0);
        if (labels_.size() < looked_.size())
            labels_.resize(looked_.size());
    }
    // 1 marks a label found and 2 a lookup that failed; keeping the failure too saves asking the
    // model again for each relation that names the criterion.
    if (looked_[criterion] == 0)
        looked_[criterion] = model_->getFullLabel(criterion, labels_[criterion]) == 0 ? 1 : 2;
    return looked_[criterion] == 1 ? &labels_[criterion] : nullptr;
}

// Answers the field a criterion belongs to, or 0 when the kernel cannot tell. It serves as a sort
// key in premisesOf, so a criterion without a known field goes to the front of its group.
uint32_t HCRelationIterator::fieldOf(uint32_t criterion)
{
    if (criterion > kMostLabelled) {
        uint32_t field = 0;
        return HCCriterionGetField(model_->getHandle(), criterion, &field) == 0 ? field : 0;
    }
    // -1 means not asked yet; it has to differ from 0, which is kept as the answer of a failed
    // lookup.
    if (criterion >= fields_.size())
        fields_.resize(static_cast<size_t>(criterion) + 1, -1);
    if (fields_[criterion] < 0) {
        uint32_t field = 0;
        fields_[criterion] = HCCriterionGetField(model_->getHandle(), criterion, &field) == 0 ? field : 0;
    }
    return static_cast<uint32_t>(fields_[criterion]);
}

// Fills premises_ with the criteria of a conjunction in display order. False means that there is
// nothing to show, either because the read failed or because the conjunction is empty; getNext
// then falls back on the single input of the record.
bool HCRelationIterator::premisesOf(uint32_t conjunction)
{
    HCModelHandle handle = model_->getHandle();
    if (!handle)
        return false;
    uint32_t count = 0;
    // The vector was cut to the length of the previous conjunction, so it is brought back to at
    // least 8 places before it serves as a buffer.
    if (premises_.size() < 8)
        premises_.resize(8);
    if (hc_dtConjunctionGetItems(handle->fields, conjunction, premises_.data(),
                                 static_cast<uint32_t>(premises_.size()), &count) != 0) {
        // A count above the buffer size means the buffer was too small; any other failure is
        // final. With 12 premises and 8 places the first call fails with count 12, the vector
        // grows to 12 and the second call fills it.
        if (count <= premises_.size())
            return false;
        premises_.resize(count);
        if (hc_dtConjunctionGetItems(handle->fields, conjunction, premises_.data(), count, &count) != 0)
            return false;
    }
    premises_.resize(count);
    // Those asked for lead; each group in field order (the order of the
    // data's columns), then by criterion.
    auto key = [this](uint32_t c) {
        // Example: with 40 asked for, premises 12 (field 3), 40 (field 5) and 7 (field 3) get the
        // keys (1,3,12), (0,5,40) and (1,3,7), which gives the order 40, 7, 12.
        bool asked = std::binary_search(asked_.begin(), asked_.end(), c);
        return std::make_tuple(asked ? 0 : 1, fieldOf(c), c);
    };
    std::sort(premises_.begin(), premises_.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    // The short first read or a failed field lookup may have left a kernel error behind, although
    // the premises were read.
    hcrb_ResetLastError();
    return count > 0;
}

// Reads the next relation and turns the kernel record into labels and small codes. Answers 0 with
// relation filled, or the kernel's code with relation untouched; only -1 sets an error, so the end
// of the relations passes through as a plain result.
long HCRelationIterator::getNext(HCRelation &relation)
{
    HCRelationRecord record{};
    record.size = sizeof record;
    hcrb_ResetLastError();
    int rc = HCRelationGetNext(context_, &record);
    if (rc != 0) {
        if (rc == -1)
            setKernelError(35);
        return rc;
    }
    const RWCString *output = labelOf(record.output);
    relation.outputLabel = output ? *output : RWCString();
    relation.premises.clear();
    if (record.conjunction != 0 && premisesOf(record.conjunction)) {
        for (uint32_t c : premises_) {
            const RWCString *label = labelOf(c);
            // A premise without a label still takes its place as an empty text, so the number of
            // premises stays right.
            relation.premises.push_back(label ? *label : RWCString());
        }
    } else {
        const RWCString *input = labelOf(record.input);
        relation.premises.push_back(input ? *input : RWCString());
    }
    // front() is valid here: premisesOf answers true only for a count above 0, and the other
    // branch adds exactly one entry.
    relation.inputLabel = relation.premises.front();
    // Irrelevant wins when both flags are set; 0 stands for neither. isMatchingRelation uses this
    // code as an index.
    relation.type = (record.flags & HCRB_REL_IRRELEVANT) ? 2 : (record.flags & HCRB_REL_SPECIFIC) ? 1 : 0;
    // 0 is not required. A required relation is 1 below an occurrence of 50 and 2 from 50 on, so
    // 49 is written as "Maybe" and 50 as "Yes".
    relation.required = !(record.flags & HCRB_REL_REQUIRED) ? 0 : record.occurrence < 50 ? 1 : 2;
    relation.conjunction = static_cast<long>(record.conjunction);
    relation.occurrence = record.occurrence;
    relation.frequency = record.frequency;
    relation.impact = record.impact;
    relation.differentiation = record.differentiation;
    return 0;
}

// Does nothing without an open context, so it can be called twice. With quiet set a failed close
// is not reported, which keeps an earlier error from being replaced.
long HCRelationIterator::close(int quiet)
{
    if (!context_)
        return 0;
    hcrb_ResetLastError();
    int rc = HCContextClose(context_);
    context_ = nullptr;
    if (rc != 0 && !quiet) {
        setKernelError(33);
        return -1;
    }
    return 0;
}

// ---- the job -----------------------------------------------------------------

struct HCJobUnderstand::Work : HCJobWork {
    explicit Work(HCJobUnderstand &job) : job(job) {}

    // Finds the model, topic and result source that noInput relies on, and turns the filter names
    // into ids where no ids are held yet.
    long lookUp() override
    {
        model = job.getModel();
        if (!model)
            return -1;
        job.topic_ = model->getTopic();
        if (!job.topic_) {
            job.setErrorCode(2, HC_ERR_INTERNAL, HC_DETAIL_NULL, "m_pTopic");
            return -1;
        }
        result = job.getResultLDS();
        if (!result)
            return -1;
        // The ids are not stored: a job read back (and every remote run)
        // finds them again from its names.
        if (!job.inputIds_ && job.inputFilter_.length() > 0 &&
            job.findIds(job.inputFilter_, job.inputIds_, job.inputCapacity_, 3) != 0)
            return -1;
        if (!job.outputIds_ && job.outputFilter_.length() > 0 &&
            job.findIds(job.outputFilter_, job.outputIds_, job.outputCapacity_, 4) != 0)
            return -1;
        return 0;
    }
    // Does the whole work of the job: empties the result table, opens the model and writes one row
    // for each relation that passes the filter. Answers 0 at the end of the relations, 1 when
    // stepProgress asks to stop and -1 on an error. Whatever it leaves open is closed by finish.
    long noInput() override
    {
        // One value for each result column, in column order. The row is reused for all relations,
        // so write has to set all nine columns each time, blanks included, or a value of the
        // previous relation would show through.
        for (int i = 0; i < 9; ++i)
            row.add(HCValue(job.topic_->getFieldId(kUnResultColumns[i]), "", ""));
        name = result->getName();
        if (result->makeSureTableExists() != 0 || result->deleteAllRows() != 0) {
            job.setErrorCode(2, HC_ERR_JOB_LDS, 1, name.data(), result->getError());
            return -1;
        }
        HCOutputMask mask;
        if (result->getMaskAll(mask) != 0) {
            job.setErrorCode(2, HC_ERR_JOB_LDS, 2, name.data(), result->getError());
            return -1;
        }
        rows = std::make_unique<HCLogicalDataSourceIterator>(*result, mask);
        if (rows->open(HCLogicalDataSourceIterator::Insert) != 0) {
            job.setErrorCode(2, HC_ERR_LDS_ITERATOR, 3, name.data(), rows->getError());
            // Dropped after its error has been passed on, so that finish does not close an
            // iterator that never opened.
            rows.reset();
            return -1;
        }
        if (model->openPLX(nullptr, HCRB_MODE_READ) != 0) {
            job.shareError(*model, 2);
            return -1;
        }
        // Set only after a successful open; finish closes the model only when this job opened it.
        opened = true;
        unsigned long kinds = 0;
        // Narrows what the kernel delivers. Bits 0x1 and 0x2 of requiredMask_ both need the
        // required relations, because the split into "Maybe" and "Yes" is made only in getNext;
        // isMatchingRelation then tells them apart. Example: typeMask_ 0x5 with requiredMask_ 0x4
        // gives HCRB_REL_OTHER and HCRB_REL_SPECIFIC.
        if (job.typeMask_ & 0x4) {
            if (job.requiredMask_ & 0x3)
                kinds = HCRB_REL_REQUIRED;
            if (job.requiredMask_ & 0x4)
                kinds |= HCRB_REL_OTHER;
        }
        if (job.typeMask_ & 0x2)
            kinds |= HCRB_REL_IRRELEVANT;
        if (job.typeMask_ & 0x1)
            kinds |= HCRB_REL_SPECIFIC;
        relations = std::make_unique<HCRelationIterator>(model, 1);
        if (relations->open(kinds, job.differentiation_ == 0, job.outputIds_, job.inputIds_) != 0) {
            job.setErrorCode(2, HC_ERR_MODEL_STEP, HC_DETAIL_CONTEXT_OPEN, model->getName().data(),
                             relations->getError());
            return -1;
        }
        HCRelation relation;
        for (;;) {
            long got = relations->getNext(relation);
            if (got == HC_END)
                return 0;
            if (got != 0) {
                job.setErrorCode(2, HC_ERR_MODEL_STEP, HC_DETAIL_RELATION_READ, model->getName().data(),
                                 relations->getError());
                return -1;
            }
            // Counted before the filter, so this is the position among the relations read, not the
            // number of rows written; a row error reports this position.
            ++read;
            if (job.stepProgress())
                return 1;
            if (!job.isMatchingRelation(relation))
                continue;
            if (write(relation) != 0)
                return -1;
        }
    }
    void put(int column, const RWCString &text) { row[static_cast<unsigned>(column)].setValue(text); }
    /* Every premise of the relation, the leading one first. */
    static RWCString inputText(const HCRelation &r)
    {
        if (r.premises.size() < 2)
            return r.inputLabel;
        RWCString text = r.premises.front();
        for (size_t i = 1; i < r.premises.size(); ++i)
            text += RWCString(HC_PREMISE_JOIN) + r.premises[i];
        return text;
    }
    // Writes one relation as a row of texts, the numbers formatted here.
    long write(const HCRelation &r)
    {
        put(0, r.outputLabel);
        put(1, inputText(r));
        put(2, r.conjunction ? hcFormatLong("%ld", r.conjunction) : RWCString());
        put(6, r.required == 1 ? "Maybe" : r.required == 2 ? "Yes" : "");
        put(7, r.type == 1 ? "Specific" : r.type == 2 ? "Irrelevant" : "");
        // An irrelevant relation gets blank figures rather than zeros, which would read as
        // measured values.
        bool numbers = r.type != 2;
        put(3, numbers ? hcFormatDouble("%.2lf", r.frequency) : RWCString());
        put(4, numbers ? hcFormatLong("%ld", r.occurrence) : RWCString());
        // The fraction is cut off towards zero, not rounded: 12.9 becomes 12 and -3.7 becomes -3.
        put(5, numbers ? hcFormatLong("%ld", static_cast<long>(std::trunc(r.impact))) : RWCString());
        put(8, numbers && job.differentiation_ == 1 ? hcFormatDouble("%.2lf", r.differentiation) : RWCString());
        if (rows->add(row) != 0) {
            job.setErrorCode(2, HC_ERR_ROW_NOT_ADDED, static_cast<long>(read), name.data(), rows->getError());
            return -1;
        }
        return 0;
    }
    // Closes what noInput opened, in reverse order: the relation context belongs to the model's
    // handle and so goes before closePLX. A failed close turns a good result into -1, but when rc
    // is already -1 the first error is kept.
    long finish(long rc) override
    {
        if (rows)
            rows->close();
        rows.reset();
        if (relations && relations->close(rc == -1 ? 1 : 0) != 0 && rc != -1) {
            job.setErrorCode(2, HC_ERR_MODEL_STEP, HC_DETAIL_CONTEXT_CLOSE, model->getName().data(),
                             relations->getError());
            rc = -1;
        }
        relations.reset();
        // closePLX stands before the test of rc, so an opened model is closed after a failed run
        // as well.
        if (opened && model->closePLX() != 0 && rc != -1) {
            job.shareError(*model, 2);
            rc = -1;
        }
        return rc;
    }

    HCJobUnderstand &job;
    // Neither the model nor the result source is owned here; lookUp sets both.
    HCModel *model = nullptr;
    HCLogicalDataSource *result = nullptr;
    RWCString name;
    HCExample row;
    std::unique_ptr<HCLogicalDataSourceIterator> rows;
    std::unique_ptr<HCRelationIterator> relations;
    bool opened = false;
    unsigned long read = 0;
};

HCJobUnderstand::HCJobUnderstand() { setAutoDetectRemote(0); }

HCJobUnderstand *HCJobUnderstand::create()
{
    auto *job = new HCJobUnderstand();
    job->makeSafeForDelete();
    return job;
}

void HCJobUnderstand::destroy(HCJobUnderstand *job) { HCJob::destroy(job); }

// The id arrays are not copied: each job frees its own, and sharing them would free them twice.
// The copy finds its ids again from the filter names in lookUp.
HCJobUnderstand::HCJobUnderstand(const HCJobUnderstand &other)
    : HCJob(other), topic_(other.topic_), inputFilter_(other.inputFilter_), outputFilter_(other.outputFilter_),
      typeMask_(other.typeMask_), requiredMask_(other.requiredMask_), inputKindMask_(other.inputKindMask_),
      minFrequency_(other.minFrequency_), minImpact_(other.minImpact_),
      minDifferentiation_(other.minDifferentiation_), differentiation_(other.differentiation_),
      resultLdsId_(other.resultLdsId_)
{
}

HCJobUnderstand &HCJobUnderstand::operator=(const HCJobUnderstand &other)
{
    if (this == &other)
        return *this;
    HCJob::operator=(other);
    // The ids belong to the filter names about to be replaced. With the arrays gone, lookUp
    // resolves the new names.
    freeIds();
    topic_ = other.topic_;
    inputFilter_ = other.inputFilter_;
    outputFilter_ = other.outputFilter_;
    typeMask_ = other.typeMask_;
    requiredMask_ = other.requiredMask_;
    inputKindMask_ = other.inputKindMask_;
    minFrequency_ = other.minFrequency_;
    minImpact_ = other.minImpact_;
    minDifferentiation_ = other.minDifferentiation_;
    differentiation_ = other.differentiation_;
    resultLdsId_ = other.resultLdsId_;
    return *this;
}

HCJobUnderstand::~HCJobUnderstand()
{
    // The worker has to end first, since a run still under way reads the id arrays and other
    // members of this class.
    stopWorker();
    freeIds();
}

void HCJobUnderstand::freeIds()
{
    if (inputIds_)
        hcFree(inputIds_);
    if (outputIds_)
        hcFree(outputIds_);
    // Null is what tells lookUp to resolve the names again, and it makes a second call harmless.
    inputIds_ = outputIds_ = nullptr;
    inputCapacity_ = outputCapacity_ = 0;
}

// The order of the fields is the stored format and has to match readFrom. Topic and ids are left
// out, as lookUp finds them again.
long HCJobUnderstand::writeTo(RWpostream &out)
{
    long rc = HCJob::writeTo(out);
    if (rc != 0)
        return rc;
    out << resultLdsId_ << inputFilter_ << outputFilter_ << typeMask_ << requiredMask_ << inputKindMask_
        << minFrequency_ << minImpact_ << minDifferentiation_ << differentiation_;
    return out.good() ? 0 : -1;
}

long HCJobUnderstand::readFrom(RWpistream &in)
{
    long rc = HCJob::readFrom(in);
    if (rc != 0)
        return rc;
    // Ids found for the former filter names would otherwise be used with the names read now.
    freeIds();
    in >> resultLdsId_ >> inputFilter_ >> outputFilter_ >> typeMask_ >> requiredMask_ >> inputKindMask_ >>
        minFrequency_ >> minImpact_ >> minDifferentiation_ >> differentiation_;
    return in.good() ? 0 : -1;
}

// A change to the job's model makes the relations written earlier out of date, so the job counts
// as not started. The id -1 matches nothing, even when the job's model id is -1 too.
void HCJobUnderstand::handleNotification(long id, short what)
{
    if (id != -1 && id == getModelId() && (what == HC_NOTIFY_FIELD_CHANGED || what == HC_NOTIFY_MODEL_FORGOT))
        setStatus(JobNotStarted);
}

// The result source is brought up to date even when the base class failed. Only -1 counts as a
// failure; other codes of the base class become 0.
long HCJobUnderstand::updateAll()
{
    long rc = HCJob::updateAll();
    HCLogicalDataSource *result = getResultLDS();
    if (!result)
        return -1;
    if (result->updateAll() == -1) {
        shareError(*result, 7);
        return -1;
    }
    return rc == -1 ? -1 : 0;
}

// The access mode itself is not used; reading it only shows whether the model can be reached.
int HCJobUnderstand::canYouRun()
{
    if (!HCJob::canYouRun() || !getResultLDS())
        return 0;
    HCModel *model = getModel();
    unsigned long mode = 0;
    return model && model->getAccessMode(mode) == 0 ? 1 : 0;
}

// Adds the result source, whose id is held by this class, to what the base class reports. -1 is
// never counted as a use of it.
int HCJobUnderstand::isUses(long id)
{
    return HCJob::isUses(id) || (id != -1 && id == resultLdsId_) ? 1 : 0;
}

// This job takes its data from the model and runs without an input source, so both forms refuse
// one. They differ in the error place, 4 here and 5 in the form with a mask.
long HCJobUnderstand::setInputLDS(HCLogicalDataSource *)
{
    setErrorCode(4, HC_ERR_MODEL_STEP, HC_DETAIL_NO_INPUT);
    return -1;
}

long HCJobUnderstand::setInputLDS(HCLogicalDataSource *, HCOutputMask &)
{
    setErrorCode(5, HC_ERR_MODEL_STEP, HC_DETAIL_NO_INPUT);
    return -1;
}

long HCJobUnderstand::setResultLDS(HCLogicalDataSource *lds)
{
    if (!lds) {
        setErrorCode(6, HC_ERR_BAD_ARGUMENT, HC_DETAIL_NULL, "pLDS");
        return -1;
    }
    // Only the id is kept, so the source stays with its owner. A null argument leaves the former
    // result source in place.
    resultLdsId_ = lds->getId();
    return 0;
}

// Replaces ids with the criteria the names stand for, closed by a 0 as the relation iterator
// expects. A name the model does not know is skipped. The array is owned by the job, and place
// marks the error: 3 for inputs, 4 for outputs. After initFor succeeds, each way out calls
// closePLX.
long HCJobUnderstand::findIds(const HCStringArray &names, uint32_t *&ids, int &capacity, unsigned long place)
{
    if (ids)
        hcFree(ids);
    ids = nullptr;
    capacity = 0;
    if (names.length() == 0)
        return 0;
    HCModel *model = getModel();
    if (!model)
        return -1;
    if (model->initFor(HC_TYPE_JOB_UNDERSTAND) != 0) {
        shareError(*model, place);
        return -1;
    }
    int count = 0;
    for (unsigned i = 0; i < names.length(); ++i) {
        RWCString name = names(i);
        unsigned long id = 0;
        if (model->getPlxID(name, &id) != 0)
            continue;
        if (count == capacity) {
            // Always one entry more than capacity counts, kept for the closing 0. The first name
            // finds capacity 0, gets 2 entries (8 bytes) and capacity becomes 1; the second gets 3
            // entries and capacity 2.
            auto *grown = static_cast<uint32_t *>(hcRealloc(ids, static_cast<long>(capacity + 2) * 4));
            if (!grown) {
                // A failed hcRealloc leaves the old block allocated, so it is freed here.
                if (ids)
                    hcFree(ids);
                ids = nullptr;
                capacity = 0;
                setErrorCode(place, HC_ERR_NO_MEMORY_CLS, 4);
                model->closePLX();
                return -1;
            }
            ids = grown;
            ++capacity;
        }
        ids[count++] = static_cast<uint32_t>(id);
    }
    if (model->closePLX() != 0) {
        shareError(*model, place);
        return -1;
    }
    if (ids)
        ids[count] = 0;
    return 0;
}

long HCJobUnderstand::setInputFilter(HCStringArray &names)
{
    if (!getModel())
        return -1;
    // The names are what gets stored and copied, while the ids only follow from them. Without a
    // model the former filter stays.
    inputFilter_ = names;
    return findIds(inputFilter_, inputIds_, inputCapacity_, 3);
}

long HCJobUnderstand::setOutputFilter(HCStringArray &names)
{
    if (!getModel())
        return -1;
    outputFilter_ = names;
    return findIds(outputFilter_, outputIds_, outputCapacity_, 4);
}

long HCJobUnderstand::setFilterOptions(unsigned char typeMask, unsigned char requiredMask,
                                       unsigned char inputKindMask, double minFrequency, double minImpact,
                                       double minDifferentiation, int differentiation)
{
    typeMask_ = typeMask;
    requiredMask_ = requiredMask;
    inputKindMask_ = inputKindMask;
    minFrequency_ = minFrequency;
    minImpact_ = minImpact;
    minDifferentiation_ = minDifferentiation;
    differentiation_ = differentiation;
    return 0;
}

long HCJobUnderstand::getFilterOptions(unsigned char *typeMask, unsigned char *requiredMask,
                                       unsigned char *inputKindMask, double *minFrequency, double *minImpact,
                                       double *minDifferentiation, int *differentiation) const
{
    if (typeMask)
        *typeMask = typeMask_;
    if (requiredMask)
        *requiredMask = requiredMask_;
    if (inputKindMask)
        *inputKindMask = inputKindMask_;
    if (minFrequency)
        *minFrequency = minFrequency_;
    if (minImpact)
        *minImpact = minImpact_;
    if (minDifferentiation)
        *minDifferentiation = minDifferentiation_;
    if (differentiation)
        *differentiation = differentiation_;
    return 0;
}

// The final filter on a relation: it has to reach all three minimums and have its bit set in each
// of the three masks.
int HCJobUnderstand::isMatchingRelation(const HCRelation &r) const
{
    // Differentiation counts by size, so -12 passes a minimum of 10; frequency and impact are
    // compared with their sign.
    if (r.frequency < minFrequency_ || r.impact < minImpact_ || std::fabs(r.differentiation) < minDifferentiation_)
        return 0;
    // Bit 0x1 admits conjunctions, bit 0x2 single inputs.
    if (!(inputKindMask_ & (r.conjunction ? 0x1 : 0x2)))
        return 0;
    // Indexed by the codes getNext sets: 0 needs bit 0x4, 1 needs 0x1 and 2 needs 0x2. A typeMask_
    // of 0x5 thus admits types 0 and 1 but not irrelevant relations (2). The range checks below
    // keep the index inside the tables.
    static const unsigned char kRequiredBit[3] = {0x4, 0x1, 0x2};
    static const unsigned char kTypeBit[3] = {0x4, 0x1, 0x2};
    if (r.required < 0 || r.required > 2 || !(requiredMask_ & kRequiredBit[r.required]))
        return 0;
    if (r.type < 0 || r.type > 2 || !(typeMask_ & kTypeBit[r.type]))
        return 0;
    return 1;
}

// Creates a topic field for each result column and maps the result source to them. noInput later
// looks the fields up by the same names, so this has to come before it.
long HCJobUnderstand::prepareForExecution()
{
    HCLogicalDataSource *result = getResultLDS();
    HCModel *model = result ? getModel() : nullptr;
    if (!model)
        return -1;
    topic_ = model->getTopic();
    if (!topic_) {
        setErrorCode(1, HC_ERR_INTERNAL, HC_DETAIL_NULL, "m_pTopic");
        return -1;
    }
    HCINT32Array mapping;
    for (int i = 0; i < 9; ++i)
        mapping.insert(static_cast<INT32>(topic_->createField(
            kUnResultColumns[i], HC_VIEW_INTERNAL, un_isText(i) ? HCFieldString : HCFieldNumber, HCUsageIgnored)));
    result->setMapping(mapping);
    return 0;
}

long HCJobUnderstand::run()
{
    // Holds the state of this one run. Its members are released when run returns, so nothing of it
    // may be kept beyond that.
    Work work(*this);
    return runShared(work, HC_RUN_PREPARE | HC_RUN_NO_INPUT);
}
