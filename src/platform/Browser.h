#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A picture of 24 bits per pixel: rows from the top, three bytes (red, green, blue) per pixel,
// no padding between rows.
struct Picture24 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// An embedded web browser as the player uses it.
class Browser {
public:
    virtual ~Browser() = default;

    // Starts loading the address and returns at once.
    virtual void Navigate(const std::string& address) = 0;
    // Shows a page given as UTF-8 text as the browser's document; while it shows, the
    // location reads "about:blank". Embedded media start by themselves.
    virtual void LoadPage(const std::string& pageText) = 0;
    // The address of the current document; empty before anything was loaded.
    virtual std::string LocationURL() const = 0;
    // A write to document.body.style of the current document.
    virtual void SetBodyStyle(const std::string& property, const std::string& value) = 0;
    // Renders the current content at the browser's size; false when it cannot be drawn.
    virtual bool Capture(Picture24& into) = 0;

    // What the stream playing in the current page says it plays now, as the station sent it
    // ("Artist - Title", UTF-8); empty when it says nothing (no stream, a stream without
    // titles).
    virtual std::string StreamTitle() const { return {}; }

    // Raised after every document has finished loading. A page handed to LoadPage is still
    // loading when that returns; until this is raised for it, the old document is on screen.
    std::function<void()> OnDocumentComplete;
    // Raised when StreamTitle changes.
    std::function<void()> OnStreamTitle;
};

} // namespace platform
