#pragma once
// What the HTTP and FTP calls share: libcurl set-up, time-outs, the test seam.
#include <curl/curl.h>

#include "Net.h"

namespace net::detail {

// curl_global_init once per process.
void ensureCurl();
// Time-outs, certificate checks and the test seam's route and CA for a handle
// that is about to reach host. transfer: a file transfer (stall time-out and
// the transfer's total) rather than a command.
void applyCommon(CURL* h, const Timeouts& t, bool transfer, const QString& host, struct curl_slist** connectTo);

}  // namespace net::detail
