// The Settings sheet's keys, ranges and threshold text (see hcsetlogic.h).
#include "hcsetlogic.h"

#include "hcbx.h"

#include <cstdio>

// Converts the frequency threshold between text and number, checks its range, and tries a login on
// the compute server. Each function works from its arguments alone.
double hc_ParseThreshold(const char *text) {
  double value = 0.0;
  if (!text || std::sscanf(text, "%lf", &value) != 1)
    return 0.0;
  return value;
}

std::string hc_FormatThreshold(double value) {
  // The longest finite double prints as a sign, 309 digits, a point and six decimals, 317
  // characters, so 512 bytes never truncate.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%lf", value);
  return buffer;
}

int hc_ThresholdAccepted(double value) { return value >= HC_THRESHOLD_MIN && value <= HC_THRESHOLD_MAX ? 1 : 0; }

int hc_TestServer(const char *service, const char *host, const char *token_file, std::string *reason,
                  const char *cert_file, const char *fingerprint) {
  std::string why;
  int ok = 0;
  if (!host || !*host) {
    why = "no server is named: tasks run on this computer";
  } else {
    const HcTlsPin pin = hcbx_pin_from(cert_file, fingerprint);
    // HCbxTestServer reports success as 0, which is turned into 1 here.
    ok = HCbxTestServer(service ? service : "", host, token_file, why, &pin) == 0 ? 1 : 0;
  }
  if (reason)
    *reason = ok ? std::string() : why;
  return ok;
}
