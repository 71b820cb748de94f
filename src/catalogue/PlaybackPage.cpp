/*
 * Puts together a one-line HTML page from a fixed head, the plug-in's MIME type, the escaped
 * address and a fixed tail, and adds the quality suffix to addresses that begin with a given base.
 */
#include "catalogue/PlaybackPage.h"

namespace catalogue {
namespace {

constexpr std::string_view kBody = "<body style=\"margin:0px;padding:0px;\"><Embed type=\"";
constexpr std::string_view kSuffix
    = "\" Name=MMPlayer1 Autostart=1 ShowControls=0 ShowDisplay=0 ShowStatusBar=1 "
      "DefaultFrame=\"Slide\" style=\"height:100%;width:100%;margin:0px;\"></embed>";

std::string_view PluginType(int type)
{
    switch (type) {
    case kWindowsMedia:
        return "application/x-mplayer2";
    case kRealAudio:
        return "audio/x-pn-realaudio-plugin";
    case kFlash:
        return "application/x-shockwave-flash";
    default:
        return {};
    }
}

} // namespace

std::string EscapeAttribute(std::string_view address)
{
    std::string out;
    out.reserve(address.size());
    // The input is read once and the output never again, so the ampersand of a written reference
    // is not escaped a second time: a&b<c becomes a&amp;b&lt;c.
    for (char c : address) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::optional<std::string> BuildPlaybackPage(int type, std::string_view address)
{
    const std::string_view plugin = PluginType(type);
    if (plugin.empty()) {
        return std::nullopt;
    }
    std::string page;
    // The 7 is the length of the src piece added below, quotes and blank included. Escaping can
    // lengthen the address beyond this estimate; the string then grows as usual.
    page.reserve(kBody.size() + plugin.size() + 7 + address.size() + kSuffix.size());
    page += kBody;
    page += plugin;
    page += "\" src=\"";
    page += EscapeAttribute(address);
    page += kSuffix;
    return page;
}

std::string WithQualitySuffix(
    std::string_view address, std::string_view videoSiteBase, std::string_view qualitySuffix)
{
    std::string out(address);
    if (address.starts_with(videoSiteBase)) {
        out += qualitySuffix;
    }
    return out;
}

} // namespace catalogue
