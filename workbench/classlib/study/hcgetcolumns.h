/* hcgetcolumns.h - the get-columns job: maps the columns of its input
 * source to fields of the study's topic (HCLogicalDataSource::
 * initDefaultMapping), where the source is: locally, or on the compute
 * server for a source only the server reaches. Back from the server the
 * job reloads the topic and the source.
 *
 * The job has no model and no fields of its own; its stored form is the
 * job's (hcjob.h). It reads no rows, so a local run ends with progress 0.
 *
 * Errors (place, code, detail, text):
 *   3 94 95   setModel: a get-columns job has no model
 *   4 94 95   setModelId: likewise
 *   2 shared  the source's mapping failed (the source's error)
 * and the job's look-up errors (hcjob.h).
 */
#ifndef HCGETCOLUMNS_H
#define HCGETCOLUMNS_H

#include "hcjob.h"

class HCJobGetColumns : public HCJob {
public:
    static HCJobGetColumns *create();
    /* Waits for a worker, then deletes the job when it is safe to. */
    static void destroy(HCJobGetColumns *job);
    HCJobGetColumns(const HCJobGetColumns &other) = default;
    HCJobGetColumns &operator=(const HCJobGetColumns &other) = default;
    ~HCJobGetColumns() override;

    long writeTo(RWpostream &out) override { return HCJob::writeTo(out); }
    long readFrom(RWpistream &in) override { return HCJob::readFrom(in); }
    void handleNotification(long, short) override {}
    long updateAll() override { return HCJob::updateAll(); }
    long getObjectType() const override { return HC_TYPE_JOB_GETCOLUMNS; }
    unsigned short getObjectVersion() const override { return 2; }
    long prepareForExecution() override { return 0; }
    /* In Progress, the remote choice, the input source (none: Error, -1),
     * its mapping; -1 with the source's error, 1 passed on, else 0. */
    long run() override;
    /* The study's topic, then the input source, read again from their
     * files; -1 without the source, else the topic's result when not 0,
     * else the source's. */
    long reloadAfterRemote() override;
    int isUses(long objectId) override { return HCJob::isUses(objectId); }

    /* Refused: -1 with (3 | 4, 94, 95). */
    long setModel(HCModel *model);
    long setModelId(long id);

protected:
    HCJobGetColumns() = default;
};

#endif
