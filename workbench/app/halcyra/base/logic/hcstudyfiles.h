/* hcstudyfiles.h - the study document's work on the files of a study
 * directory, without message boxes: copying the directory tree for Save
 * As, deleting the study's own files for Delete, and the subject of the
 * save question.
 *
 * Paths are DOS paths; the disk is reached through hc_DosToUnix.
 */
#ifndef HCSTUDYFILES_H
#define HCSTUDYFILES_H

#include <string>
#include <vector>

#define HC_IDS_NEW_DIR_FAILED 322
#define HC_IDS_SAVE_AS_FAILED 419

struct HcCopyResult {
  int rc = 0;           /* 0 copied, -1 failed */
  unsigned message = 0; /* 322 when the target could not be made, else 0 */
  std::string failed;   /* the DOS path of the first entry that failed */
};

/* Copies the tree of source into target (both without a final backslash).
 * A missing target is created; a file of that name is replaced by a
 * directory; an existing directory is used and its other entries stay. The
 * copy stops at the first entry that cannot be read or written. */
HcCopyResult hc_CopyStudyDirectory(const std::string &source, const std::string &target);

/* The document archive of a study and the new study's empty archive. */
#define HC_STUDY_ARCHIVE "StudyDoc.hcs"
#define HC_NEW_STUDY_ARCHIVE "s.hct"

/* 1 when a Unix path may name a study folder to delete from: an absolute
 * path of at least two named levels without "..". Only the text is
 * looked at. */
int hc_StudyPathAcceptable(const std::string &unix_dir);

/* 1 when the Unix folder may have its study deleted: its path is
 * acceptable, its last step is a folder and not a symbolic link, and it
 * holds the study's index file "study.hc" as a file of its own (not a
 * link). */
int hc_StudyFilesDeletable(const std::string &unix_dir);

/* The side files the program keeps beside a study's own files: the
 * document archive, its save's temporary file and the new study's empty
 * archive. */
std::vector<std::string> hc_StudySideFiles();

/* Deletes the study in the folder (a DOS path): the files the study names
 * itself (its index, the object files the index names, its commit list
 * and their temporary forms) and the side files above, the index last.
 * Anything else in the folder stays, and so do folders; a link among the
 * names is removed, never what it points to; the folder is opened once,
 * without following a link. The number of files that could not be
 * deleted; -1 (nothing deleted) for a folder hc_StudyFilesDeletable
 * refuses. */
int hc_DeleteStudyFiles(const std::string &directory);
/* As above, and also the files the study's work made (made: full Unix
 * paths, HCStudyManager::madePaths): each one that lies in the folder or
 * in a folder below it is removed, file by file, walking the folders
 * without following a link; a folder below that is left empty by this is
 * removed too. Paths outside the folder stay. */
int hc_DeleteStudyFiles(const std::string &directory, const std::vector<std::string> &made);
/* The names of the entries a folder (a DOS path) still holds, sorted; a
 * folder's name ends with "\\". */
std::vector<std::string> hc_StudyFolderLeft(const std::string &directory);

/* What the save question names: "Study: <title>" and the study's
 * directory in parentheses, or "the study <directory>" for an empty title
 * ("the study" alone without a directory); a final backslash of the
 * directory is dropped. */
std::string hc_SaveQuestionSubject(const std::string &title, const std::string &directory = std::string());

/* The lock that tells other workbenches a study is open: the file
 * "StudyDoc.lck" in the study folder, made with O_EXCL, holding the
 * process id and the host name of the workbench that opened the study
 * ("<pid> <host>\n"). */
#define HC_STUDY_LOCK "StudyDoc.lck"

struct HcStudyLock {
  int rc = 0;        /* 0 taken (or ours already), 1 held by another live
                        workbench, -1 could not be made (a folder this user
                        may not write: nothing to tell) */
  long holder = 0;   /* with 1: the holder's process id */
  std::string host;  /* with 1: its host */
};

/* Takes the lock of the study in unix_dir (a Unix folder). A lock whose
 * holder is gone (its process ended on this host; or a file that names no
 * process) is taken over. */
HcStudyLock hc_TakeStudyLock(const std::string &unix_dir);
/* Removes the lock of unix_dir when it is this process's own. */
void hc_ReleaseStudyLock(const std::string &unix_dir);

#endif
