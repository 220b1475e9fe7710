// Shared set-up of the report-side tests: a study with its report
// (report_test_env.h) and a host that records every message, error dialog
// and refused path instead of showing it.
#ifndef REPORT_HOST_LOG_H
#define REPORT_HOST_LOG_H

#include <string>
#include <vector>

#include "../../classlib/study/report_test_env.h"
#include "hcreportout.h"

struct ReportHostLog {
  std::vector<unsigned> messages;
  std::vector<unsigned> errors;
  std::vector<HCAtom *> error_objects;
  std::vector<std::string> unsafe;

  static void Message(unsigned id, void *ctx) { static_cast<ReportHostLog *>(ctx)->messages.push_back(id); }
  static void Error(unsigned id, HCAtom *object, void *ctx) {
    static_cast<ReportHostLog *>(ctx)->errors.push_back(id);
    static_cast<ReportHostLog *>(ctx)->error_objects.push_back(object);
  }
  static void Unsafe(const std::string &p, void *ctx) { static_cast<ReportHostLog *>(ctx)->unsafe.push_back(p); }
};

class ReportHostTest : public ReportTestEnv {
protected:
  ReportHostLog log;
  HcReportHost host;
  void SetUp() override {
    ReportTestEnv::SetUp();
    host.message = ReportHostLog::Message;
    host.error = ReportHostLog::Error;
    host.unsafe = ReportHostLog::Unsafe;
    host.context = &log;
  }
};

#endif
