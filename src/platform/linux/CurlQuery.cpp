/*
 * Runs one web query to its end on the calling thread and returns the answer in memory. Get sets
 * up a curl handle and a Transfer on its stack, and curl hands that Transfer to both callbacks
 * while curl_easy_perform runs: OnBody gathers the body, OnTick looks for a stop request.
 * Afterwards Get turns curl's result code, the HTTP status and the tooLarge flag into the answer's
 * way and error.
 */
#include "platform/linux/CurlQuery.h"
#include "platform/linux/CurlWeb.h"

#include <curl/curl.h>

#include <memory>

namespace platform {
namespace {

struct Transfer {
    const WebQueryLimits& limits;
    std::stop_token stop;
    std::string body;
    bool tooLarge = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Checked before appending, so the body never grows past the limit: with maxBytes 10 and 8
    // bytes held, a block of 4 is refused and the 8 stay.
    if (transfer.body.size() + bytes > transfer.limits.maxBytes) {
        transfer.tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer.body.append(data, bytes);
    return bytes;
}

int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes curl end with CURLE_ABORTED_BY_CALLBACK, which Get reports as
    // Stopped.
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

struct CurlEasyFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

} // namespace

WebAnswer CurlQuery::Get(
    const std::string& address, const WebQueryLimits& limits, std::stop_token stop)
{
    WebAnswer answer;
    if (!CurlReady()) {
        answer.error = "libcurl could not start";
        return answer;
    }
    const std::unique_ptr<CURL, CurlEasyFree> handle(curl_easy_init());
    if (!handle) {
        answer.error = "the transfer could not be set up";
        return answer;
    }
    CURL* curl = handle.get();
    Transfer transfer { limits, std::move(stop), {} };
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    KeepToTheWeb(curl, 5);
    // Covers the whole transfer, connecting and redirects included; curl takes 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // whatever libcurl can decode
    curl_easy_setopt(curl, CURLOPT_USERAGENT, limits.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Lets curl refuse early when the announced length is too large. OnBody still has to count,
    // since a length may be missing and a compressed body grows when decoded.
    if (limits.maxBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OK:
        // Without CURLOPT_FAILONERROR a 404 also ends in CURLE_OK, so the status decides here.
        if (answer.status < 200 || answer.status > 299) {
            answer.way = WebAnswer::Way::ServerAnswer;
            answer.error = "HTTP " + std::to_string(answer.status);
        } else {
            answer.way = WebAnswer::Way::Ok;
            answer.body = std::move(transfer.body);
            answer.error.clear();
        }
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        answer.way = WebAnswer::Way::Stopped;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        answer.way = WebAnswer::Way::TimedOut;
        break;
    case CURLE_FILESIZE_EXCEEDED:
        answer.way = WebAnswer::Way::TooLarge;
        break;
    case CURLE_WRITE_ERROR:
        // tooLarge tells OnBody's own refusal from other write errors.
        answer.way = transfer.tooLarge ? WebAnswer::Way::TooLarge : WebAnswer::Way::NoConnection;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
        answer.way = WebAnswer::Way::Refused;
        break;
    default:
        answer.way = WebAnswer::Way::NoConnection;
        break;
    }
    return answer;
}

} // namespace platform
