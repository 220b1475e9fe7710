// The study's directory and signature as its objects use them.
#include "hcstudy.h"

#include "hcsettings.h"
#include "profile.h"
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

HCStudyManager::~HCStudyManager()
{
    if (ownsSettings_)
        HCAppSettings::destroy(settings_);
}

void HCStudyManager::notify(long, short) {}

HCLogicalDataSource *HCStudyManager::getLDSForField(long) { return nullptr; }

HCAppSettings *HCStudyManager::getDefaultSettings()
{
    if (!settings_) {
        char dir[257];
        profile_GetString("Halcyra", "HC Directory", "C:\\Halcyra", dir, sizeof dir);
        RWCString path(dir);
        if (path.isNull() || (path(path.length() - 1) != '\\' && path(path.length() - 1) != '/'))
            path += SYS_DEPS_PATH_SEP; // this system's separator
        path += HC_SETTINGS_FILE;
        settings_ = HCAppSettings::create(path);
        ownsSettings_ = true;
    }
    return settings_;
}

void HCStudyManager::setDefaultSettings(HCAppSettings *settings)
{
    if (ownsSettings_ && settings_ != settings)
        HCAppSettings::destroy(settings_);
    settings_ = settings;
    ownsSettings_ = false;
}

long HCStudyManager::getStrSetting(RWCString name, RWCString &out)
{
    if (settings_)
        out = settings_->getSetting(name, "");
    return 0;
}
