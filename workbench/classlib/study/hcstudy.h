/* hcstudy.h - the study: its objects, their ids, the study index and the
 * object files, names remembered for the user interface, the settings.
 *
 * HCStudyManager owns every study object in seven tables; table n holds
 * the objects whose object type has n as its low byte (1 jobs, 2 topics,
 * 3 models, 4 logical data sources, 5 accountants, 6 reports; table 0 is
 * not used). An object's id is its object type << 16 | its slot; slots of
 * removed objects are reused, ids of remaining objects never change. A new
 * study holds its topic in slot 0 of table 2 (id 0x20000).
 *
 * The study directory always ends with the path separator; the signature
 * (0 to 32767) is carried by every object file of the study, so a file of
 * another study is recognised.
 *
 * Study index "study.hc" in the study directory (portable stream):
 *   1. unsigned short  257, the index version
 *   2. text            title
 *   3. text            description
 *   4. unsigned long   signature
 *   5. unsigned long   7, the number of tables
 *   6. tables 1 to 6: unsigned long slot count, then per slot the object
 *      type as unsigned short (0 for a free slot)
 *   7. remembered names: unsigned long count, then each text
 *   8. remembered ids: unsigned long count, then each as long
 * A slot count above HC_STUDY_MAX_SLOTS, or name and id lists of different
 * lengths, is a corrupt index (607).
 *
 * Saving is one transaction. Every object file and the index are first
 * written beside their places under temporary names ("<name>.new") and
 * forced to the disk, then the folder. The commit list "study.hcj" (one
 * file name a line, each ending in a line feed: the index and the object
 * files written) is written as "study.hcj.new", forced out and renamed into
 * place: that one rename is the switch from the old save to the new one.
 * Then the written files are renamed into place (the index last), the
 * folder is forced out and the commit list removed. A save that fails (or
 * is killed) before the switch leaves the last save as it was; one that
 * stops after it is finished by the next load or save of the study, which
 * first renames into place what the commit list names and is still under
 * its temporary name. So a study always reopens as exactly the last
 * complete save or the new one, never a mix. Studies saved before the
 * commit list existed simply have none.
 *
 * Errors (place, code, detail, text):
 *   3 562 0 "ofstream"     the index cannot be created
 *   2 562 0 "ifstream"     the index cannot be opened
 *   1 563 type  name       an object not safe for deletion stays (a load
 *                          then stops: the stored objects would take its
 *                          slot)
 *   2 603 version          the index version is not 257
 *   2 607 0 "study.hc"     the index is corrupt
 *   3 604 id name          an object cannot be saved (its error related)
 *   3 610 0 the path       a written file cannot be renamed into place
 *                          (or the folder cannot be forced out)
 *   2 607 0 "study.hcj"    the commit list is damaged (not loaded)
 *   2 605 id name          an object cannot be loaded (its error related;
 *                          the object is listed by getDamaged)
 *   1 561 160 "path"       empty path for a merge check
 *   1 577 161              the models of the other study cannot be walked
 */
#ifndef HCSTUDY_H
#define HCSTUDY_H

#include "hcatom.h"
#include "hcvectors.h"

#include <string>
#include <vector>

class HCAppSettings;
class HCObject;
class HCTopic;
class HCModel;
class HCLogicalDataSource;
class HCAccountant;
class HCReport;
class HCJob;

#define HC_STUDY_TABLES 7
#define HC_STUDY_INDEX "study.hc"
#define HC_STUDY_INDEX_VERSION 257
#define HC_STUDY_MAX_SLOTS 65536
#define HC_STUDY_TEMP_SUFFIX ".new"
#define HC_STUDY_COMMIT "study.hcj"
#define HC_ERR_STUDY_STREAM 562
#define HC_ERR_NOT_DELETED 563
#define HC_ERR_OBJECT_SAVE 604
#define HC_ERR_OBJECT_LOAD 605
#define HC_ERR_RENAME 610

typedef void (*HCRunJobCallback)(long jobId, short percent, long rowsDone, char *title,
                                 char *state);

/* Test seam of the save: called before each step with the step's number
 * (from 0) and what the step does; an answer other than 0 ends the save
 * right there, as if the process had been killed (nothing is cleaned up,
 * save answers -1). Null (the default) never stops. */
typedef int (*HCSaveStopHook)(int step, const char *what);
void hc_setSaveStopHook(HCSaveStopHook hook);

/* The names (without folder) of the files in the study folder dir (ending
 * with the separator) that belong to the study itself: the index, the
 * object files it names, the commit list, and the temporary form
 * ("<name>.new") of each. Only the index is read. -1 (names untouched) when
 * the folder holds no index that can be read. */
long hc_studyOwnFiles(const RWCString &dir, std::vector<std::string> &names);

class HCStudyManager : public HCAtom {
public:
    HCStudyManager();
    HCStudyManager(const HCStudyManager &) = delete;
    HCStudyManager &operator=(const HCStudyManager &) = delete;
    ~HCStudyManager() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    unsigned long getAtomType() const override { return HC_ATOM_STUDY; }

    virtual long addLDS(HCLogicalDataSource *lds, long &id);
    virtual long addJob(HCJob *job, long &id);
    virtual long addModel(HCModel *model, long &id);
    virtual long addAccountant(HCAccountant *accountant, long &id);
    virtual long addReport(HCReport *report, long &id);
    /* 1 when the study differs from what it was after its last save or
     * load (its index and every object as they would be written), also
     * when it was never saved or loaded; 0 otherwise. */
    virtual int IsModified();
    /* The study as it is now is what its files hold (a remote run saved
     * what came back): IsModified is 0 until the next change. */
    void markSaved() { hc_markUnchanged(); }
    /* Takes the object out of its table (the caller destroys it). */
    virtual long remove(HCObject *obj);
    /* Removes the jobs of type (1: all) that use the object; how many, or
     * -1. */
    virtual short removeJobsUsing(long objectId, long type);

    /* Objects by id: slot = low 16 bits of id, table = table & 0xFF. */
    HCObject *getObject(long id, long table);
    long getJob(HCJob *&out, long id);
    long getTopic(HCTopic *&out, long id);
    long getModel(HCModel *&out, long id);
    long getLDS(HCLogicalDataSource *&out, long id);
    long getAccountant(HCAccountant *&out, long id);
    long getReport(HCReport *&out, long id);
    HCTopic *getTopic();
    /* Number of slots of a table (0 outside 0..6). */
    unsigned tableLength(long table) const;

    /* Objects by name, compared without regard to case. */
    HCObject *getObject(const RWCString &name, long table);
    HCJob *getJob(const RWCString &name);
    HCReport *getReport(const RWCString &name);
    HCModel *getModel(const RWCString &name, int create);
    HCLogicalDataSource *getLDS(const RWCString &name, int create);
    HCAccountant *getAccountant(const RWCString &name, int create);

    HCModel *createModel();
    HCLogicalDataSource *createLDS();

    /* Deletes the objects safe for deletion; 5 when any stayed, else 0. */
    long deleteObjects();

    HCAccountant *getAccountantForField(long fieldId);
    /* The first logical data source that uses the field; null when none. */
    virtual HCLogicalDataSource *getLDSForField(long fieldId);
    HCAccountant *getAccountantForLds(long ldsId, int create);
    long findJobId(long &jobId, const long &ldsId, const long &modelId, long type);

    void remember(long id, const RWCString &name);
    void remember(HCObject *obj, const RWCString &name);
    HCObject *getRemembered(const RWCString &name, long table);
    void forget(const RWCString &name, long);
    void forget(long id);
    const HCStringArray &getRememberedNames() const { return rememberedNames_; }
    const HCINT32Array &getRememberedIds() const { return rememberedIds_; }

    const RWCString &getPath() const { return path_; }
    /* Every path the study's objects name (HCObject::addNamedPaths). */
    void namedPaths(std::vector<RWCString> &out) const;
    /* Every file the study's work made, as full paths: each model's engine
     * files, the delimited tables its jobs write (results and summaries)
     * and the files of its report's pages. Whether they exist is not
     * looked at. */
    void madePaths(std::vector<RWCString> &out);
    long getPath(RWCString &out) const
    {
        out = path_;
        return 0;
    }
    /* The study directory; the separator is appended when missing, and the
     * directory becomes the default one of delimited text sources. An
     * empty path gives -1 and leaves the path empty. */
    long setPath(const RWCString &path);
    const RWCString &getTitle() const { return title_; }
    const RWCString &getDescription() const { return description_; }
    long setTitle(RWCString t)
    {
        title_ = std::move(t);
        return 0;
    }
    long setDescription(RWCString d)
    {
        description_ = std::move(d);
        return 0;
    }
    unsigned long getSignature() const { return signature_; }
    void setSignature(unsigned long signature) { signature_ = signature; }

    /* The index and every object file, all or nothing (see above). */
    long save();
    /* Makes the object for a stored type (the caller owns it, safe for
     * deletion); null for an unknown type. */
    static HCObject *hc_makeObject(unsigned short type);
    /* What load gives beside 0 and -1 (see above). */
    enum : long {
        LoadNoIndex = 2,    /* the directory holds no index */
        LoadNotUpdated = 5  /* loaded, but an object could not be brought up to date */
    };
    /* LoadNoIndex, 0, LoadNotUpdated or -1. */
    long load();
    /* An object the last load could not read (or of a type this version
     * does not know in its table): its id, its type, its object file (name
     * without folder) and the table of its slot. Its slot stays taken, the
     * index keeps naming it and its file is left as it is, so a save loses
     * nothing and the next load tries the file again. */
    struct Damaged {
        long id;
        unsigned short type;
        std::string file;
        long table = 0;
    };
    const std::vector<Damaged> &getDamaged() const { return damaged_; }

    /* Tells every object of the study about a change (id, what). */
    virtual void notify(long id, short what);

    /* The settings object; made on first use over "halcyra.app" in the
     * application directory (WIN.INI, section "Halcyra", key "HC
     * Directory", default "C:\\Halcyra") and kept. */
    HCAppSettings *getDefaultSettings();
    /* Installs a settings object that the study does not own. */
    void setDefaultSettings(HCAppSettings *settings);
    /* out becomes the setting (default "") when there are settings; 0. */
    long getStrSetting(RWCString name, RWCString &out);
    long setStrSetting(RWCString name, RWCString value);

    /* Runs the job synchronously; its run result, or -1 without the job. */
    long runJob(long jobId, HCRunJobCallback callback);

    /* result 0 when every model of the study at path that has a namesake
     * here is included in it (and at least one is); else 1. */
    long isModelsMerge(const RWCString &path, unsigned short &result);
    /* Merges the namesake models of the study at path into this one. */
    long doModelsMerge(const RWCString &path);

protected:
    long insertObject(HCObject *obj, long &id);
    long createTopic(long &id);
    long createModel(long &id, RWCString name);

private:
    friend long hc_studyOwnFiles(const RWCString &dir, std::vector<std::string> &names);
    /* Writes every object file and the index under temporary names; the
     * written paths go into done. */
    long hc_writeAll(RWGOrderedVector<RWCString> &done, int &step);
    /* Finishes a save whose commit list is left in the folder; 0 when none
     * is left or it is finished, -1 (error set) otherwise. */
    long hc_finishCommit();
    /* A digest of the index and every object as save writes them; -1 when
     * one of them cannot be written. */
    long hc_stateDigest(uint64_t &digest);
    /* Remembers the state just saved or loaded. */
    void hc_markUnchanged();

    PHCObjectRWGVector tables_[HC_STUDY_TABLES];
    RWCString path_;
    RWCString title_;
    RWCString description_;
    HCStringArray rememberedNames_;
    HCINT32Array rememberedIds_;
    unsigned long signature_ = 0;
    std::vector<Damaged> damaged_;
    bool hc_isDamagedSlot(long table, unsigned slot) const;
    unsigned short hc_damagedType(long table, unsigned slot) const;
    bool unchangedKnown_ = false;
    uint64_t unchangedDigest_ = 0;
    HCAppSettings *settings_ = nullptr;
    bool ownsSettings_ = false;
};

#endif
