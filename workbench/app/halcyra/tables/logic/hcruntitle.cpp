// The running-task dialog's title line.
#include "hcruntitle.h"

namespace {

// An unknown type gives id 0, for which the title's text lambda never asks the loader and yields
// an empty string.
unsigned rtt_kind(long type) {
  switch (type) {
  case 0x101:
    return HC_IDS_RUN_PREDICTION;
  case 0x201:
    return HC_IDS_RUN_EVALUATION;
  case 0x301:
    return HC_IDS_RUN_UNDERSTANDING;
  case 0x401:
    return HC_IDS_RUN_DISCOVERY;
  case 0x501:
    return HC_IDS_RUN_STATISTICS;
  default:
    return 0;
  }
}

} // namespace

std::string hc_RunningTaskTitle(const HcRunTitleFacts &facts, HcStringLoader load, void *context) {
  auto text = [&](unsigned id) {
    std::string s;
    if (id && load)
      load(id, s, context);
    return s;
  };
  std::string title = text(rtt_kind(facts.object_type));
  if (!facts.table.empty())
    title += text(HC_IDS_RUN_ON_TABLE) + facts.table;
  const std::string *host = nullptr;
  // auto_detect wins over remote_mode, and the two hosts never stand in for each other: with
  // auto_detect set and host_setting empty, the title says locally even if host is filled.
  if (facts.auto_detect)
    host = &facts.host_setting;
  else if (facts.remote_mode)
    host = &facts.host;
  if (host && !host->empty())
    title += text(HC_IDS_RUN_ON_HOST) + *host;
  else
    title += text(HC_IDS_RUN_LOCALLY);
  return title;
}
