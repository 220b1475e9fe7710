// What the evaluation and the prediction jobs share.
#include "hcscorejob.h"

#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "textenc.h"

void HCScoringJob::handleNotification(long id, short what)
{
    if (id != -1 && id == getModelId() && (what == HC_NOTIFY_FIELD_CHANGED || what == HC_NOTIFY_MODEL_FORGOT))
        setStatus(JobNotStarted);
}

int HCScoringJob::isUses(long id) { return HCJob::isUses(id) || (id != -1 && id == resultLdsId_) ? 1 : 0; }

void HCScoringJob::getResultTables(std::vector<HCLogicalDataSource *> &out)
{
    HCLogicalDataSource *result = resultLdsId_ == -1 || !getStudy() ? nullptr : getResultLDS();
    if (result)
        out.push_back(result);
}

long HCScoringJob::setResultLDS(HCLogicalDataSource *lds)
{
    if (!lds) {
        setErrorCode(3, HC_ERR_BAD_ARGUMENT, HC_DETAIL_NULL, "pLDS");
        return -1;
    }
    resultLdsId_ = lds->getId();
    HCStudyManager *study = getStudy();
    if (scoringFromSettings_ == 1 && study && study->getDefaultSettings())
        alternateScoring_ = study->getDefaultSettings()->getIntSetting("AlternateScoring", 0L) != 0 ? 1 : 0;
    return 0;
}

void HCScoringJob::writeScoringHead(RWpostream &out)
{
    out << discrimination_ << occurrence_ << reportMask_ << criteriaCount_ << resultLdsId_;
}

void HCScoringJob::readScoringHead(RWpistream &in)
{
    in >> discrimination_ >> occurrence_ >> reportMask_ >> criteriaCount_ >> resultLdsId_;
}

void HCScoringJob::takeModelError(HCModel &model, const char *step)
{
    if (model.getError())
        shareError(model, 2);
    else
        setErrorCode(2, HC_ERR_INTERNAL, HC_DETAIL_NULL, step);
}

long HCScoringJob::emptyTable(HCLogicalDataSource &lds, unsigned long place)
{
    // The results are written in the encoding of the rows they come from:
    // code page 1252 for a 1252 (or Latin-1) table, else UTF-8; every text
    // of another reading (the model's values, the job's own labels) is
    // recoded into it, so no result file mixes the two.
    HCLogicalDataSource *input = getInputLdsId() != -1 ? getInputLDS() : nullptr;
    lds.setWriteEncoding(input && input->getTextEncoding() == TEXTENC_CP1252 ? TEXTENC_CP1252 : TEXTENC_UTF8);
    // Numbers too keep the rows' way: a table of decimal commas gives
    // results with decimal commas (where no comma separates their values).
    lds.setWriteDecimalComma(input && input->hasDecimalCommas());
    if (lds.makeSureTableExists() != 0 || lds.deleteAllRows() != 0) {
        setErrorCode(place, HC_ERR_JOB_LDS, 1, lds.getName().data(), lds.getError());
        return -1;
    }
    return 0;
}

void HCScoringJob::rowNotAdded(const RWCString &name, HCLogicalDataSourceIterator &rows)
{
    unsigned long read = 0;
    getProgress(&read, nullptr);
    setErrorCode(2, HC_ERR_ROW_NOT_ADDED, static_cast<long>(read), name.data(), rows.getError());
}

unsigned short HCScoringJob::outputCriteriaOf(HCModel &model)
{
    bool wasOpen = model.getHandle() != nullptr;
    unsigned short n = model.getOutputCriteriaCount();
    if (!wasOpen)
        model.closePLX();
    return n;
}
