/* hcscorejob.h - what the evaluation and the prediction jobs share: a
 * model run over the input source with the run's occurrence and
 * discrimination thresholds, a report mask that chooses the result
 * columns, the number of output criteria the columns were made for,
 * alternate scoring (percentages instead of counts) and a result source.
 *
 * Alternate scoring comes from the setting "AlternateScoring" when the
 * result source is set, unless it was set by hand before. A change of the
 * model's fields or of what it learnt (notifications 2 and 4) puts the job
 * back to Not Started.
 *
 * Stored form, the head of each kind's own part after the job's
 * (hcjob.h): discrimination threshold, occurrence threshold (double
 * each), report mask (unsigned char), output criteria count (unsigned
 * short), result source id (long). Alternate scoring and its
 * from-settings flag are stored by each kind where its form puts them.
 *
 * Errors (place, code, detail, text):
 *   2 shared            a model's error during a run
 *   2 577 160 step      a model failed with no error of its own
 *   n 582 1 name        a table to write cannot be made or emptied
 *                       (n the place of the step; the table's error)
 *   2 584 rows name     a result row not added (the iterator's error)
 *   3 561 160 "pLDS"    setResultLDS(null)
 */
#ifndef HCSCOREJOB_H
#define HCSCOREJOB_H

#include "hcjob.h"

#define HC_ERR_EMPTY_RESULT 564
#define HC_ERR_ROW_NOT_ADDED 584

class HCLogicalDataSourceIterator;

class HCScoringJob : public HCJob {
public:
    void handleNotification(long id, short what) override;
    /* The result source and the job's own objects. */
    int isUses(long objectId) override;
    /* The result source, when there is one. */
    void getResultTables(std::vector<HCLogicalDataSource *> &out) override;

    long setResultLDS(HCLogicalDataSource *lds);
    HCLogicalDataSource *getResultLDS() { return restoreLdsPtr(resultLdsId_); }
    long getResultLdsId() const { return resultLdsId_; }
    void setOccurrenceThreshold(double value) { occurrence_ = value; }
    double getOccurrenceThreshold() const { return occurrence_; }
    void setDiscriminationThreshold(double value) { discrimination_ = value; }
    double getDiscriminationThreshold() const { return discrimination_; }
    void setAlternateScoring(int value)
    {
        alternateScoring_ = value;
        scoringFromSettings_ = 0;
    }
    int getAlternateScoring() const { return alternateScoring_; }
    void setReportMask(unsigned char mask) { reportMask_ = mask; }
    unsigned char getReportMask() const { return reportMask_; }
    unsigned short getOutputCriteriaCount() const { return criteriaCount_; }

protected:
    explicit HCScoringJob(unsigned char defaultMask) : reportMask_(defaultMask) {}

    /* The head of the stored form (see above). */
    void writeScoringHead(RWpostream &out);
    void readScoringHead(RWpistream &in);
    /* model's error on the job (place 2), or a record naming the step when
     * it has none. */
    void takeModelError(HCModel &model, const char *step);
    /* Makes sure lds's table exists and empties it; 0, or -1 recorded at
     * place. */
    long emptyTable(HCLogicalDataSource &lds, unsigned long place);
    /* Records that rows could not add the row just read into the table
     * named name. */
    void rowNotAdded(const RWCString &name, HCLogicalDataSourceIterator &rows);
    /* The model's number of output criteria. The count opens a closed
     * model for reading: it is closed again. */
    static unsigned short outputCriteriaOf(HCModel &model);

    double occurrence_ = 0.0;
    double discrimination_ = 0.0;
    unsigned char reportMask_;
    unsigned short criteriaCount_ = 0;
    int alternateScoring_ = 0;
    int scoringFromSettings_ = 1;
    long resultLdsId_ = -1;
};

#endif
