/* hcstudydir.h - the check of a new study's directory, without its message
 * boxes: which message refuses the directory, the Yes/No question before
 * anything existing is deleted, and the creation of the directory with its
 * empty archive "s.hct" (100 zero bytes).
 *
 * Paths are DOS paths as the user typed or picked them; the disk is reached
 * through hc_DosToUnix. Deletion is offered only for an empty directory or
 * a study directory (one holding "study.hc", "StudyDoc.hcs" or "s.hct") and
 * for a plain file; any other existing directory is refused untouched.
 */
#ifndef HCSTUDYDIR_H
#define HCSTUDYDIR_H

#include <string>
#include <vector>

/* String-table ids of the check. */
#define HC_IDS_DIR_CANNOT_WRITE 421
#define HC_IDS_DIR_SELECT 422
#define HC_IDS_DIR_CANNOT_CREATE 424
#define HC_IDS_DIR_EXISTS 425
#define HC_IDS_FILE_EXISTS 426
#define HC_IDS_DIR_DELETE_FAILED 427
#define HC_IDS_FILE_DELETE_FAILED 428

/* Bytes of the empty document archive a new study directory receives. */
#define HC_EMPTY_ARCHIVE_SIZE 100

struct HcStudyDirCheck {
    std::string directory;                 /* the candidate, DOS form */
    int create = 0;                        /* 1: create it when accepted */
    std::vector<std::string> open_studies; /* paths of open studies (end with '\') */
    std::string windir;                    /* "windir" of the environment, may be empty */
    std::string program_dir;               /* the program file's directory (no final '\') */
    /* Yes/No question (425 or 426 with the directory as %1): 1 for Yes.
     * Null: every question is answered No. */
    int (*ask)(unsigned id, const std::string &dir, void *context) = nullptr;
    /* Changes the current directory (DOS path); 0 on success. Null: the
     * process's directory through the Unix path. */
    int (*set_current_dir)(const std::string &dir, void *context) = nullptr;
    void *context = nullptr;
};

struct HcStudyDirResult {
    int accepted = 0;     /* 1 accepted, 0 refused */
    unsigned message = 0; /* the refusing message id; 0 when accepted or answered No */
};

HcStudyDirResult hc_CheckStudyDirectory(const HcStudyDirCheck &check);

/* 1 when the Unix directory is empty or holds one of the study files. */
int hc_IsStudyOrEmptyDirectory(const std::string &unix_dir);

#endif
