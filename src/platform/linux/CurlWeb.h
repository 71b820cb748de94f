#pragma once

#include <curl/curl.h>

namespace platform {

// curl_global_init, once for every user of libcurl in the program; true when it worked. Call it
// before the first handle: libcurl's own implicit start is not safe on several threads at once.
bool CurlReady();

// What every transfer of the program keeps to: http(s) only, redirects included and at most
// maxRedirects of them, and no signals (transfers run on threads of their own).
void KeepToTheWeb(CURL* curl, long maxRedirects);

} // namespace platform
