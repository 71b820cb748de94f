#pragma once

#include "HttpServer.h"

namespace server {

class DownloadStats;
class RequestLog;
class Resolver;
class UpdateFolder;

inline constexpr std::string_view kIdlePagePath = "/api/downloadstats.php";
inline constexpr std::string_view kResolverPath = "/flv.php";
inline constexpr std::string_view kUpdateListPath = "/download/autoupdate/files.php";
inline constexpr std::string_view kUpdateFilePrefix = "/download/autoupdate/";

// Answers the program's requests on `http` (GET, and HEAD alike), logs each request and
// counts it in `stats`. The parts are borrowed: they must outlive the server's listening.
//
//   /api/downloadstats.php          the idle page, with the statistics as of the request
//   /flv.php?param=ADDRESS          the resolver; ADDRESS is the rest of the query, "&" and
//                                   "?" included, with each %XX decoded once. HTTP 200 with
//                                   "200" CR LF address CR LF or a refusal line; 503 when it
//                                   may work later; 400 for a request without "param=".
//   /download/autoupdate/files.php  "name#size" CR LF per file of the update folder
//   /download/autoupdate/NAME       a file of the update folder, streamed; 404 for any name
//                                   that is not a file inside it
void InstallServices(HttpServer& http, const UpdateFolder& updateFolder, Resolver& resolver,
    RequestLog& log, DownloadStats& stats);

} // namespace server
