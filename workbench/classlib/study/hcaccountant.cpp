// The accountant: output bins, per-example counting, the field accountant
// collection and their stored forms.
#include "hcaccountant.h"

#include "hcexample.h"
#include "hcfield.h"
#include "hcstudy.h"

#include <algorithm>
#include <string>
#include <unordered_set>

// ---- collection --------------------------------------------------------------

HCFieldAccountantCollection::~HCFieldAccountantCollection() { deleteAccountants(); }

void HCFieldAccountantCollection::deleteAccountants()
{
    for (unsigned p = 0; p < accountants_.length(); ++p) {
        delete accountants_(p);
        // The slots keep their place until the caller reshapes the vector; nulling them prevents a
        // second delete through the same pointer.
        accountants_(p) = nullptr;
    }
}

long HCFieldAccountantCollection::clear()
{
    deleteAccountants();
    ids_.clear();
    map_.reshape(0);
    accountants_.reshape(0);
    outputBins_ = 0;
    return 0;
}

long HCFieldAccountantCollection::forgetEverything()
{
    for (unsigned p = 0; p < accountants_.length(); ++p)
        if (accountants_(p))
            accountants_(p)->forgetEverything();
    // The accountants and the mapping stay. With the count back at 0, the next addOutputBin
    // answers 0 again, in step with an emptied label list.
    outputBins_ = 0;
    return 0;
}

// The accountant returned has no output bins yet; the caller adds as many as there are and takes
// ownership. Null means the error has already been set.
HCFieldAccountant *HCFieldAccountantCollection::createAccountantForField(HCField *field)
{
    switch (field->getFieldType()) {
    case HCFieldString:
        return new HCStringFieldAccountant();
    case HCFieldNumber: {
        auto *s = new HCStringFieldAccountant();
        s->setStringForNumeric(1);
        return s;
    }
    case HCFieldDate:
        setErrorCode(3, HC_ERR_FIELD_TYPE, 0, "date field type not supported");
        return nullptr;
    default:
        setErrorCode(3, HC_ERR_FIELD_TYPE, static_cast<long>(field->getFieldType()), "unknown field type");
        return nullptr;
    }
}

long HCFieldAccountantCollection::setFields(const HCINT32Array &ids, HCTopic *topic, int keep,
                                            unsigned outputBins)
{
    if (!keep)
        clear();
    for (unsigned i = 0; i < ids.entries(); ++i) {
        long id = ids(i);
        if (id < 0 || ids_.contains(id))
            continue;
        // The id is entered before the lookup, so a field that fails keeps its position without an
        // accountant. A later call with keep set skips it as known; fitFieldType can still fill
        // the place.
        ids_.insert(static_cast<INT32>(id));
        HCField *field = nullptr;
        long rc = topic ? topic->getField(id, field) : -1;
        if (rc != 0 || !field) {
            setErrorCode(1, HC_ERR_DUPLICATE, id, "in the mapping", topic ? topic->getError() : nullptr);
            accountants_.reshape(ids_.entries());
            accountants_(ids_.entries() - 1) = nullptr;
            constructMap(); // the fields mapped so far stay reachable
            return rc != 0 ? rc : -1;
        }
        accountants_.reshape(ids_.entries());
        HCFieldAccountant *fa = createAccountantForField(field);
        accountants_(ids_.entries() - 1) = fa;
        // A field type without an accountant, such as a date, ends the mapping here: the ids after
        // it are not entered. The map is rebuilt first so that the positions made so far can be
        // found.
        if (!fa) {
            constructMap();
            return -1;
        }
        for (unsigned o = 0; o < outputBins; ++o)
            fa->addOutputBin();
    }
    return constructMap() == 5 ? 5 : 0;
}

// Builds the table from field id to position, as long as the largest id plus one. Ids 7 and 3, in
// that order, give length 8 with entry 7 = 0, entry 3 = 1 and -1 in the gaps. It has to run after
// ids_ changes, or findFieldAccountant works from old positions.
long HCFieldAccountantCollection::constructMap()
{
    if (ids_.entries() == 0) {
        setErrorCode(2, 0, 0, "no fields");
        map_.reshape(0);
        return 5;
    }
    long largest = -1;
    for (unsigned p = 0; p < ids_.entries(); ++p)
        largest = std::max(largest, static_cast<long>(ids_(p)));
    map_.reshape(static_cast<unsigned>(largest + 1));
    for (unsigned i = 0; i < map_.length(); ++i)
        map_(i) = -1;
    for (unsigned p = 0; p < ids_.entries(); ++p)
        if (ids_(p) >= 0)
            map_(static_cast<unsigned>(ids_(p))) = static_cast<INT32>(p);
    return 0;
}

// Null has two meanings here: the field is not mapped, or it is mapped but its position holds no
// accountant. fitFieldType tells them apart by asking ids_ first.
HCFieldAccountant *HCFieldAccountantCollection::findFieldAccountant(long fieldId) const
{
    if (fieldId < 0 || static_cast<unsigned long>(fieldId) >= map_.length())
        return nullptr;
    INT32 p = map_(static_cast<unsigned>(fieldId));
    if (p < 0 || static_cast<unsigned>(p) >= accountants_.length())
        return nullptr;
    return accountants_(static_cast<unsigned>(p));
}

long HCFieldAccountantCollection::replaceWith(long fieldId, HCFieldAccountant *fa)
{
    if (fieldId < 0 || static_cast<unsigned long>(fieldId) >= map_.length())
        return -1;
    INT32 p = map_(static_cast<unsigned>(fieldId));
    if (p < 0 || static_cast<unsigned>(p) >= accountants_.length())
        return -1;
    // Pointers obtained earlier for this field are dead from here on. fa may be null, which leaves
    // the position mapped but empty.
    delete accountants_(static_cast<unsigned>(p));
    accountants_(static_cast<unsigned>(p)) = fa;
    return 0;
}

long HCFieldAccountantCollection::fitFieldType(long fieldId, HCField *field)
{
    if (!field || !ids_.contains(static_cast<INT32>(fieldId)))
        return 0;
    HCFieldAccountant *fa = findFieldAccountant(fieldId);
    const HCFieldType type = field->getFieldType();
    if (type != HCFieldString && type != HCFieldNumber)
        // No accountant counts such a field.
        return fa ? replaceWith(fieldId, nullptr) : 0;
    // A numeric accountant stays as it is for both string and number fields. The test also
    // protects the cast below, which takes whatever is not numeric for an HCStringFieldAccountant.
    if (fa && fa->isNumeric())
        return 0;
    if (fa && static_cast<HCStringFieldAccountant *>(fa)->convertTo(type == HCFieldNumber ? 1 : 0) == 0)
        return 0;
    // None (dropped while the field was a date) or one that could not be
    // converted: a fresh one of the field's type, counted again from the
    // next examples on.
    HCFieldAccountant *made = createAccountantForField(field);
    if (!made)
        return -1;
    // The fresh accountant needs as many histograms as its neighbours, because output bin numbers
    // are shared by the whole collection.
    for (unsigned long o = 0; o < outputBins_; ++o)
        made->addOutputBin();
    if (replaceWith(fieldId, made) != 0) {
        // A refused replaceWith has not taken the object, so it is still ours to delete.
        delete made;
        return -1;
    }
    return 0;
}

unsigned long HCFieldAccountantCollection::addOutputBin()
{
    for (unsigned p = 0; p < accountants_.length(); ++p)
        if (accountants_(p))
            accountants_(p)->addOutputBin();
    // The old count is the index of the bin just added. Positions without an accountant are passed
    // over, but the count goes up all the same, so one made later by fitFieldType gets the right
    // number of bins.
    return outputBins_++;
}

unsigned long HCFieldAccountantCollection::width() const
{
    if (accountants_.length() == 0 || !accountants_(0))
        return 0;
    return accountants_(0)->getOutputBinCount();
}

long HCFieldAccountantCollection::getFields(HCINT32Array &out) const
{
    out.clear();
    for (unsigned p = 0; p < ids_.entries(); ++p)
        out.insert(ids_(p));
    return 0;
}

long HCFieldAccountantCollection::writeTo(RWpostream &out)
{
    out << static_cast<const INT32RWGOrderedVector &>(ids_);
    for (unsigned p = 0; p < ids_.entries() && out.good(); ++p) {
        HCFieldAccountant *fa = p < accountants_.length() ? accountants_(p) : nullptr;
        if (!fa) {
            out << HC_FA_KIND_NONE;
            continue;
        }
        // The kind goes ahead of the record because readFrom must know which class to create
        // before it can read on; isNumeric's 0 and 1 serve as the string and numeric kinds.
        out << static_cast<unsigned long>(fa->isNumeric());
        if (fa->writeTo(out) != 0)
            return -1;
    }
    return out.good() ? 0 : -1;
}

long HCFieldAccountantCollection::readFrom(RWpistream &in)
{
    static const char *const what = "HCFieldAccountantCollection";
    clear();
    if (in.fail()) {
        setErrorCode(0, HC_ERR_FILE_CORRUPT, 0, what);
        return -1;
    }
    in >> static_cast<INT32RWGOrderedVector &>(ids_);
    bool ok = in.good();
    // Checked before anything is built from the ids: constructMap allocates up to the largest id,
    // so this limit holds the map to 65536 entries, and a negative id would have no entry at all.
    for (unsigned p = 0; ok && p < ids_.entries(); ++p)
        ok = ids_(p) >= 0 && ids_(p) <= HC_FA_MAX_FIELD_ID;
    if (ok) {
        accountants_.reshape(ids_.entries());
        // Emptied up front so that a clear() after a partly read record deletes just the
        // accountants that were really created.
        for (unsigned p = 0; p < accountants_.length(); ++p)
            accountants_(p) = nullptr;
    }
    for (unsigned p = 0; ok && p < ids_.entries(); ++p) {
        unsigned long kind = HC_FA_KIND_NONE;
        in >> kind;
        if (in.fail()) {
            ok = false;
            break;
        }
        HCFieldAccountant *fa = nullptr;
        if (kind == HC_FA_KIND_STRING)
            fa = new HCStringFieldAccountant();
        else if (kind == HC_FA_KIND_NUMERIC)
            fa = new HCNumericFieldAccountant();
        // A position stored without an accountant has no record behind its kind, so nothing more
        // is read for it.
        if (!fa)
            continue;
        accountants_(p) = fa;
        if (fa->readFrom(in) != 0) {
            // The error has to be taken over first, since clear() deletes fa along with the rest.
            shareError(*fa, 0);
            clear();
            return -1;
        }
        // The last accountant read decides the count for now. HCAccountant::readFrom then compares
        // each one with the number of labels and sets the final value.
        outputBins_ = fa->getOutputBinCount();
    }
    if (!ok) {
        clear();
        setErrorCode(0, HC_ERR_FILE_CORRUPT, 0, what);
        return -1;
    }
    constructMap();
    return 0;
}

// ---- accountant ----------------------------------------------------------------

HCAccountant::HCAccountant() = default;

HCAccountant::HCAccountant(long outputFieldId) : outputFieldId_(outputFieldId) {}

HCAccountant::~HCAccountant() = default;

HCAccountant *HCAccountant::create()
{
    auto *a = new HCAccountant();
    a->makeSafeForDelete();
    return a;
}

// Deletes only an accountant marked as safe for delete, the mark create() sets; null and unmarked
// objects are left alone.
void HCAccountant::destroy(HCAccountant *accountant)
{
    if (accountant && accountant->isSafeForDelete())
        delete accountant;
}

void HCAccountant::setOutputFieldId(long id)
{
    outputFieldId_ = id;
    // Dropped before the lookup, so that a failed lookup leaves null rather than the former field.
    // The failure is not returned here, but addExample tries again while the pointer is null.
    outputField_ = nullptr;
    if (id != -1)
        refreshOutputField();
}

long HCAccountant::refreshOutputField()
{
    HCStudyManager *study = getStudy();
    if (!study) {
        setErrorCode(4, HC_ERR_INTERNAL, 160, "m_pStudy");
        return -1;
    }
    HCTopic *topic = study->getTopic();
    if (!topic) {
        setErrorCode(4, HC_ERR_INTERNAL, 160, "pTopic");
        return -1;
    }
    HCField *field = nullptr;
    long rc = topic->getField(outputFieldId_, field);
    if (rc != 0) {
        if (topic->getError())
            shareError(*topic, 4);
        else
            setErrorCode(4, HC_ERR_INTERNAL, outputFieldId_, "pOutputField");
        return rc;
    }
    outputField_ = field;
    return 0;
}

long HCAccountant::setFields(const HCINT32Array &ids, int keep)
{
    if (!keep) {
        // A filled mapping can be replaced only while nothing has been counted, as clearing it
        // would throw the histograms away. After counting, forgetEverything must come first.
        if (!collection_.isEmpty() && !fresh_) {
            setErrorCode(3, HC_ERR_REMAPPING, 0, "mapping");
            return -1;
        }
        collection_.clear();
    }
    HCStudyManager *study = getStudy();
    if (!study) {
        setErrorCode(3, HC_ERR_INTERNAL, 160, "m_pStudy");
        return -1;
    }
    HCTopic *topic = study->getTopic();
    if (!topic) {
        setErrorCode(3, HC_ERR_INTERNAL, 160, "pTopic");
        return -1;
    }
    // Passing the present number of labels gives a field mapped later the same histograms as the
    // others; the examples counted before are simply absent from it.
    collection_.setFields(ids, topic, keep, static_cast<unsigned>(outputValues_.length()));
    return 0;
}

// Counts each value of a mapped field into one output bin and skips the unmapped ones. A value
// that fails does not stop the loop, so the others are counted even when the answer is -1.
long HCAccountant::addExampleWithOutput(HCExample &example, unsigned long outputBin, long weight)
{
    long rc = 0;
    HCStudyManager *study = getStudy();
    HCTopic *topic = study ? study->getTopic() : nullptr;
    static const RWCString missing;
    for (unsigned i = 0; i < example.length(); ++i) {
        HCValue &v = example[i];
        HCFieldAccountant *fa = collection_.findFieldAccountant(v.fieldId);
        if (!fa)
            continue;
        // A number field's missing-value marker counts as the missing value.
        HCField *f = nullptr;
        // The order of the tests matters: f is set by getField and may be used only after that
        // call has succeeded. Without a topic no marker is recognised and the text is counted as
        // it stands.
        bool marker = topic && !v.text.isNull() && topic->getField(v.fieldId, f) == 0 && f &&
                      f->isMissingMarker(v.text);
        if (fa->addValue(marker ? missing : v.text, outputBin, weight) != 0)
            rc = -1;
    }
    return rc;
}

long HCAccountant::addExample(HCExample &example, long weight)
{
    if (collection_.isEmpty()) {
        setErrorCode(1, HC_ERR_NO_MAPPING, 0, getName().data());
        return -1;
    }
    if (outputFieldId_ == -1) {
        // The one output bin is made once, also when a first example failed.
        if (outputValues_.length() == 0) {
            collection_.addOutputBin();
            // The empty label is entered together with the bin, which keeps the number of labels
            // equal to the number of histograms, as readFrom demands.
            outputValues_.insert(RWCString());
        }
        long rc = addExampleWithOutput(example, 0, weight);
        if (rc == 0)
            fresh_ = 0;
        return rc;
    }
    // The pointer is null after loading or a failed lookup, so the field is looked up on first
    // use.
    if (!outputField_ && refreshOutputField() != 0)
        return -1;
    int found = 0;
    // Counting happens inside the loop, before it is known how often the output field occurs. An
    // example with two output values goes into both bins with its full weight, and only then is 5
    // returned.
    for (unsigned i = 0; i < example.length(); ++i) {
        if (example[i].fieldId != outputFieldId_)
            continue;
        ++found;
        // translate works on a copy, so the example is counted below with its own values.
        HCValue v = example[i];
        outputField_->translate(v);
        RWCString label = v.binned.isNull() ? RWCString(HC_MISSING_LABEL) : v.binned;
        long bin = outputValues_.find(label);
        if (bin < 0) {
            // A label's index is its bin number, so label and bin must be added as a pair. If
            // "yes" comes first it gets bin 0; a following example with an empty label adds
            // "-Missing-" as bin 1.
            bin = outputValues_.insert(label);
            collection_.addOutputBin();
        }
        if (addExampleWithOutput(example, static_cast<unsigned long>(bin), weight) == -1)
            return -1;
        fresh_ = 0;
    }
    if (found == 0) {
        setErrorCode(1, HC_ERR_NO_OUTPUT, 0, "undefined in this example");
        return -1;
    }
    if (found > 1) {
        setErrorCode(1, HC_ERR_DUPLICATE, 0, "output field found twice");
        return 5;
    }
    return 0;
}

long HCAccountant::forgetEverything()
{
    // The counts and labels go before the types are fitted, so an accountant made afresh below
    // starts with no output bins, like the emptied ones.
    collection_.forgetEverything();
    outputValues_.clear();
    fresh_ = 1;
    // The next count goes into accountants of the fields' present types.
    if (getStudy() && getStudy()->getTopic())
        fitFieldTypes();
    return 0;
}

long HCAccountant::fitFieldTypes()
{
    HCStudyManager *study = getStudy();
    HCTopic *topic = study ? study->getTopic() : nullptr;
    if (!topic)
        return 0;
    long rc = 0;
    for (unsigned p = 0; p < collection_.height(); ++p) {
        long id = collection_.getFieldId(p);
        HCField *field = nullptr;
        // Ids the topic does not know are passed over without an error. A field that cannot be
        // fitted makes the answer -1, but the remaining fields still get their turn.
        if (topic->getField(id, field) != 0 || !field)
            continue;
        if (collection_.fitFieldType(id, field) != 0) {
            shareError(collection_, 0);
            rc = -1;
        }
    }
    return rc;
}

long HCAccountant::updateAll() { return fitFieldTypes(); }

void HCAccountant::handleNotification(long id, short what)
{
    if (extractTypeFromId(id) != HC_TYPE_FIELD)
        return;
    // For a field that is not mapped, fitFieldType does nothing, so no test is needed here.
    if (what == HC_NOTIFY_FIELD_CHANGED) {
        HCStudyManager *study = getStudy();
        HCTopic *topic = study ? study->getTopic() : nullptr;
        HCField *field = nullptr;
        if (topic && topic->getField(id, field) == 0 && field)
            collection_.fitFieldType(id, field);
        return;
    }
    if (what != HC_NOTIFY_FIELD_REMOVED)
        return;
    // The stored pointer must not outlive the removed field. With the id back at -1, later
    // examples are counted without an output field.
    if (id == outputFieldId_) {
        outputFieldId_ = -1;
        outputField_ = nullptr;
    }
    // Losing one counted field drops the whole mapping, not just its position; addExample then
    // fails with 571 until setFields is called again.
    if (collection_.findFieldAccountant(id))
        collection_.clear();
}

long HCAccountant::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    // The order must match readFrom. The output field goes out as its id alone; the pointer is
    // looked up again after loading.
    out << static_cast<long>(fresh_) << outputFieldId_
        << static_cast<const RWCStringRWGVector &>(outputValues_);
    return collection_.writeTo(out);
}

long HCAccountant::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0) {
        if (in.fail())
            setErrorCode(0, HC_ERR_FILE_CORRUPT, 0, "HCAccountant");
        return rc;
    }
    // The values go into locals first, and the members take them over once all checks have passed.
    // The collection is read in place and therefore has to be cleared on failure.
    long fresh = 1;
    long outputId = -1;
    HCStringSet values;
    in >> fresh >> outputId >> static_cast<RWCStringRWGVector &>(values);
    if (collection_.readFrom(in) != 0) {
        shareError(collection_, 0);
        return -1;
    }
    // Every field accountant must hold one histogram per output label.
    bool ok = in.good();
    // A label may occur once only, because find leads from a label to a single bin and a repeated
    // label would make that ambiguous.
    std::unordered_set<std::string> seen;
    for (unsigned i = 0; ok && i < values.length(); ++i)
        ok = seen.insert(values(i).str()).second;
    for (unsigned p = 0; ok && p < collection_.height(); ++p) {
        HCFieldAccountant *fa = collection_.getFieldAccountant(p);
        ok = !fa || fa->getOutputBinCount() == values.length();
    }
    if (!ok) {
        collection_.clear();
        setErrorCode(0, HC_ERR_FILE_CORRUPT, 0, "HCAccountant");
        return -1;
    }
    // Set from the labels because a collection whose positions are all empty has no accountant to
    // take the count from.
    collection_.outputBins_ = values.length();
    fresh_ = fresh ? 1 : 0;
    outputFieldId_ = outputId;
    outputValues_ = values;
    outputField_ = nullptr;
    return 0;
}
