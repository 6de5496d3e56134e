#pragma once
// What the HTTP and FTP calls share: libcurl set-up, time-outs, the test seam.
// libcurl (and the twenty-odd libraries it needs) is opened on the first call
// that uses the network, not when a program starts: its functions are reached
// through the table below.
#include <curl/curl.h>

#include "Net.h"

namespace net::detail {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// libcurl opened and set up (curl_global_init) once per process; throws
// net::Error (CURLE_FAILED_INIT) when it cannot be opened.
const CurlApi& curl();
// The same when it could be opened, else nullptr; never throws.
const CurlApi* curlIfAvailable();
// Time-outs, certificate checks and the test seam's route and CA for a handle
// that is about to reach host. transfer: a file transfer (stall time-out and
// the transfer's total) rather than a command.
void applyCommon(CURL* h, const Timeouts& t, bool transfer, const QString& host, struct curl_slist** connectTo);

// libcurl write callback: appends what arrives to the QByteArray user points at.
inline size_t collect(char* data, size_t size, size_t n, void* user) {
  static_cast<QByteArray*>(user)->append(data, qsizetype(size * n));
  return size * n;
}

}  // namespace net::detail
