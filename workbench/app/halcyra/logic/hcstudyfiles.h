/* hcstudyfiles.h - the study document's work on the files of a study
 * directory, without message boxes: copying the directory tree for Save
 * As, emptying it for Delete, and the subject of the save question.
 *
 * Paths are DOS paths; the disk is reached through hc_DosToUnix.
 */
#ifndef HCSTUDYFILES_H
#define HCSTUDYFILES_H

#include <string>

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

/* 1 when a Unix directory may be emptied: an absolute path of at least
 * two named levels without "..". */
int hc_StudyFilesDeletable(const std::string &unix_dir);

/* Deletes every file directly inside the directory; subdirectories and
 * the directory stay. The number of files that could not be deleted; -1
 * (nothing deleted) for a directory hc_StudyFilesDeletable refuses. */
int hc_DeleteStudyFiles(const std::string &directory);

/* What the save question names: "Study: <title>" and the study's
 * directory in parentheses, or "the study <directory>" for an empty title
 * ("the study" alone without a directory); a final backslash of the
 * directory is dropped. */
std::string hc_SaveQuestionSubject(const std::string &title, const std::string &directory = std::string());

#endif
