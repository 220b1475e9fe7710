/* hcstudy.h - the study as its objects see it: the study directory and the
 * study's signature.
 *
 * HCStudyManager owns a study's objects, ids and index file; this header
 * holds the part that the objects use to find their object files. The
 * directory always ends with the path separator; the signature (0 to
 * 32767) is carried by every object file of the study, so a file of
 * another study is recognised.
 */
#ifndef HCSTUDY_H
#define HCSTUDY_H

#include "hcatom.h"

class HCAppSettings;
class HCLogicalDataSource;

class HCStudyManager : public HCAtom {
public:
    HCStudyManager() = default;
    ~HCStudyManager() override;

    unsigned long getAtomType() const override { return HC_ATOM_STUDY; }

    const RWCString &getPath() const { return path_; }
    long getPath(RWCString &out) const
    {
        out = path_;
        return 0;
    }
    /* The study directory; the separator is appended when missing. An
     * empty path gives -1 and leaves the path empty. */
    long setPath(const RWCString &path);

    unsigned long getSignature() const { return signature_; }
    void setSignature(unsigned long signature) { signature_ = signature; }

    /* Tells every object of the study about a change (id, what). */
    virtual void notify(long id, short what);
    /* The first logical data source that uses the field; null when none. */
    virtual HCLogicalDataSource *getLDSForField(long fieldId);

    /* The settings object; made on first use over "halcyra.app" in the
     * application directory (WIN.INI, section "Halcyra", key "HC
     * Directory", default "C:\\Halcyra") and kept. */
    HCAppSettings *getDefaultSettings();
    /* Installs a settings object that the study does not own. */
    void setDefaultSettings(HCAppSettings *settings);
    /* out becomes the setting (default "") when there are settings; 0. */
    long getStrSetting(RWCString name, RWCString &out);

private:
    RWCString path_;
    HCAppSettings *settings_ = nullptr;
    bool ownsSettings_ = false;
    unsigned long signature_ = 0;
};

#endif
