/* hcnewstudy.h - the logic of the Create New Study dialog and of the
 * directory chooser, without their windows: the numbered directory a new
 * study is proposed in, the path the chooser builds from its directory
 * list, the chooser's name check, and where Browse opens the chooser.
 *
 * Proposal: the setting "StudiesDirectory" (the current directory when
 * empty, stored back), then "\Stdy_" and the next free number of
 * "StudyNumber" written "%3.3d". Numbers run 001 .. 998 and wrap to 001;
 * each number tried is stored at once. After 998 taken numbers the search
 * stops without a proposal.
 */
#ifndef HCNEWSTUDY_H
#define HCNEWSTUDY_H

#include <string>
#include <vector>

class HCAppSettings;

/* String-table id shown when every study number is taken. */
#define HC_IDS_NO_FREE_STUDY_NUMBER 430
#define HC_STUDY_NUMBER_LAST 998

struct HcStudyNumbering {
  HCAppSettings *settings = nullptr;
  /* 1 when a file or directory of the DOS path exists. Null: the disk
   * through hc_DosToUnix. */
  int (*exists)(const std::string &dos_path, void *context) = nullptr;
  /* The current directory (DOS form); 0 when it cannot be read. Null: the
   * process's directory. */
  int (*current_dir)(std::string &out, void *context) = nullptr;
  void *context = nullptr;
};

struct HcStudyProposal {
  int found = 0;          /* 0: all numbers taken (or no settings) */
  std::string directory;  /* the proposal, or the prefix tried when none */
};

HcStudyProposal hc_ProposeStudyDirectory(const HcStudyNumbering &numbering);

/* The number that follows a stored "StudyNumber". */
int hc_NextStudyNumber(long stored);

/* The chooser's path from its directory list: entries 0 .. selection, the
 * first two joined as they are, each later one after a backslash. Empty
 * for a selection outside the list. */
std::string hc_ChooserPath(const std::vector<std::string> &entries, int selection);

/* What the chooser's directory-name box shows when it opens, before its
 * directory list is filled: its start folder as the list would give it,
 * without the trailing separators of a folder that is not a root ("c:\",
 * "\", "/"). */
std::string hc_ChooserStartPath(const std::string &start);

/* 0 when the path holds one of * ? | / < > " (the chooser then shows
 * hc_InvalidPathMessage), else 1. */
int hc_IsValidPathName(const std::string &path);
std::string hc_InvalidPathMessage(const std::string &path);

/* The directory Browse opens the chooser in: the text up to and with its
 * last backslash or slash (a separator at position 0 gives the root, "\"
 * or "/"); empty when there is none. */
std::string hc_BrowseStartDirectory(const std::string &text);

#endif
