// The study's directory and signature as its objects use them.
#include "hcstudy.h"

#include "sys_deps.h"

long HCStudyManager::setPath(const RWCString &path)
{
    path_ = path;
    if (path_.isNull())
        return -1;
    if (path_(path_.length() - 1) != SYS_DEPS_PATH_SEP)
        path_ += SYS_DEPS_PATH_SEP;
    return 0;
}
