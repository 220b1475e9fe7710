/* hcdiscovery.h - the discovery job: teaches its model every selected
 * example of its input source. A successful run leaves a learnt model and
 * tells the study that the model changed (notification 2), so that the
 * jobs that predict with it start again; a job that is In Progress or Done
 * does not run (579) until its model forgets (notification 4).
 *
 * A failed or aborted run takes back what it taught: a new model forgets
 * everything; a model that had learnt before gets its engine files and its
 * description back as they were before the run (a copy of the file set is
 * kept next to the model's files while the job runs).
 *
 * The job has no fields of its own; its stored form is the job's
 * (hcjob.h).
 *
 * Errors (place, code, detail, text):
 *   2 579 status name   run: the job is In Progress or Done; when Done,
 *                       with the reason below it: 2 621 0 the model's
 *                       name (the model has learnt: it must forget first)
 *   2 shared            the model's error (field definitions, an example
 *                       refused, the close)
 *   3 589 0 file        the copy of the learnt model cannot be made
 *   2 641 0 table name  the input gave no row: nothing is learnt, and a
 *                       model that had learnt keeps what it had
 *   2 657 rows goal, 2nd text the value
 *                       every row learnt held one and the same value of
 *                       the goal: a warning beside a run that learnt (its
 *                       result 0), or the reason of a run the question
 *                       below took back (result 1)
 *
 * A goal of one value: a model that learns it predicts that value for
 * every case and is right every time. The run counts the goal's values as
 * the model takes them (by the engine's criteria, so values binned alike
 * count as one); when the rows gave one only, it asks the question of its
 * thread (setOneValueQuestion) after the last row, before the model is
 * written. Yes learns as without the question; No takes the run back as an
 * abort does (nothing learnt), the job Not Started again and the result 1.
 * Without a question (a run with no one to ask: the compute server, a
 * worker thread) it learns and leaves the warning. acceptOneValueGoal()
 * tells the next run that the user said Yes already.
 * and the job's look-up errors (hcjob.h).
 */
#ifndef HCDISCOVERY_H
#define HCDISCOVERY_H

#include "hcjob.h"

#define HC_ERR_JOB_CANNOT_RUN 579
#define HC_ERR_JOB_MODEL_LEARNT 621
#define HC_ERR_NO_ROWS_TO_LEARN 641
#define HC_ERR_GOAL_OF_ONE_VALUE 657

class HCDiscoveryJob;

/* Asked before a model learns a goal of one value: the job, the goal's
 * name, its value (binned) and the rows learnt; 1 learns, 0 does not. */
typedef int (*HCOneValueGoalQuestion)(HCDiscoveryJob &job, const char *goal, const char *value,
                                      unsigned long rows, void *context);

class HCDiscoveryJob : public HCJob {
public:
    static HCDiscoveryJob *create();
    /* Waits for a worker, then deletes the job when it is safe to. */
    static void destroy(HCDiscoveryJob *job);
    HCDiscoveryJob(const HCDiscoveryJob &other) = default;
    HCDiscoveryJob &operator=(const HCDiscoveryJob &other) = default;
    ~HCDiscoveryJob() override;

    long writeTo(RWpostream &out) override { return HCJob::writeTo(out); }
    long readFrom(RWpistream &in) override { return HCJob::readFrom(in); }
    /* The model forgot (4): Not Started again. */
    void handleNotification(long id, short what) override;
    long updateAll() override { return HCJob::updateAll(); }
    long getObjectType() const override { return HC_TYPE_JOB_DISCOVERY; }
    unsigned short getObjectVersion() const override { return 2; }
    /* Offers the input source's mapped fields to the model for its default
     * usages; -1 without the source or the model. */
    long prepareForExecution() override;
    /* 0 taught, 1 aborted, -1 failed or refused (see above). */
    long run() override;
    /* Not In Progress, source and model found, model access mode 0. */
    int canYouRun() override;
    /* The model read again from its object file; -1 without the model. */
    long reloadAfterRemote() override;
    int isUses(long objectId) override { return HCJob::isUses(objectId); }

    /* The question of the calling thread (null: none, the default) and
     * what it is given back; returns the one it replaces. */
    static HCOneValueGoalQuestion setOneValueQuestion(HCOneValueGoalQuestion ask, void *context);
    /* The next run learns a goal of one value without the question (the
     * user was asked before it); every run ends this. */
    void acceptOneValueGoal(bool accepted = true) { oneValueAccepted_ = accepted; }
    bool isOneValueGoalAccepted() const { return oneValueAccepted_; }

protected:
    HCDiscoveryJob() = default;

private:
    struct Work;
    bool oneValueAccepted_ = false; /* not stored */
};

#endif
