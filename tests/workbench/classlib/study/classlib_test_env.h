// Shared set-up of the class library's tests: the core module's scratch
// folder and private profile, a fixed log clock in UTC, cleared error
// records, and small concrete atom and object classes.
#ifndef CLASSLIB_TEST_ENV_H
#define CLASSLIB_TEST_ENV_H

#include "hcascii.h"
#include "hcatom.h"
#include "hcerror.h"
#include "hclog.h"
#include "hcobject.h"
#include "hcrb32.h"
#include "hcstudy.h"
#include "profile.h"

#include "../../core/core_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

// 14 September 2001, 01:46:40 UTC.
inline time_t cls_fixedTime(void) { return 1000432000; }

class ClassLibTestEnv : public CoreTestEnv {
protected:
    void SetUp() override
    {
        CoreTestEnv::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        hc_LogSetClock(cls_fixedTime, nullptr);
        hc_ResetError();
        hcrb_ResetLastError();
    }
    void TearDown() override
    {
        hc_LogSetClock(nullptr, nullptr);
        hc_ResetError();
        hcrb_ResetLastError();
        CoreTestEnv::TearDown();
    }
    void logErrorsTo(const std::string &file) { log_to("Log File", file); }
};

// An atom of a chosen type with its recording operations open to tests.
class ClsAtom : public HCAtom {
public:
    explicit ClsAtom(unsigned long type = HC_ATOM_DSR) : type_(type) {}
    unsigned long getAtomType() const override { return type_; }
    using HCAtom::resetError;
    using HCAtom::setErrorCode;
    using HCAtom::setErrorCodeExt;
    using HCAtom::setKernelError;
    using HCAtom::shareError;

private:
    unsigned long type_;
};

// A study object with two fields of its own after the HCObject part.
class ClsObject : public HCObject {
public:
    static ClsObject *create(long type = HC_TYPE_MODEL, unsigned short version = 2)
    {
        ClsObject *o = new ClsObject(type, version);
        o->makeSafeForDelete();
        return o;
    }
    long writeTo(RWpostream &out) override
    {
        long rc = HCObject::writeTo(out);
        if (rc != 0)
            return rc;
        out << extra << extraText;
        return out.good() ? 0 : -1;
    }
    long readFrom(RWpistream &in) override
    {
        long rc = HCObject::readFrom(in);
        if (rc != 0)
            return rc;
        in >> extra >> extraText;
        return 0;
    }
    void handleNotification(long id, short what) override
    {
        lastNotified = id;
        lastWhat = what;
    }
    long updateAll() override { return 0; }
    long getObjectType() const override { return type_; }
    unsigned short getObjectVersion() const override { return version_; }
    void setVersion(unsigned short v) { version_ = v; }

    using HCObject::asHexa;
    using HCObject::extractTypeFromId;
    using HCObject::getObjectName;
    using HCObject::setErrorCode;

    long extra = 0;
    RWCString extraText;
    long lastNotified = 0;
    short lastWhat = 0;

private:
    ClsObject(long type, unsigned short version) : type_(type), version_(version) {}
    long type_;
    unsigned short version_;
};

#endif
