#pragma once
// An HTML page laid out and drawn without scripts: litehtml parses the markup and its inline style sheets and lays
// them out; our container measures and draws the text with Pango in the project's fonts, and the colours, borders,
// backgrounds, list markers and pictures with the Cairo drawing context. One CSS pixel is one point.
//
// Pictures are not fetched here: the document lists the addresses it wants (http and https only, resolved
// against the page), the owner fetches them and hands them back with setImage, then lays out again. Style sheets
// of other addresses are not loaded; scripts, forms and media do nothing.
//
// Markup that is too large, nested too deeply, more parse error than page, with tables (HTML or CSS ones) or style
// sheets too large, is refused (create gives nullptr and says why), so no page can exhaust the stack or memory or
// hold the main thread for long; table spans are bounded on every element. Main thread only; not copyable.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/URL.h"
#include "ui/Geometry.h"

namespace ui {

class GraphicsContext;
class Image;

class HTMLDocument {
public:
    // The largest markup laid out, and the deepest nesting of elements.
    static constexpr std::size_t kMaximumBytes = 2 * 1024 * 1024;
    static constexpr int kMaximumDepth = 256;
    // The deepest nesting the markup may seem to have at a first look, before it is parsed (the look errs deep).
    static constexpr int kMaximumScannedDepth = 2 * kMaximumDepth;
    // The most pictures one page asks for.
    static constexpr std::size_t kMaximumImages = 64;

    // baseURL: the page's address, against which links and pictures resolve (none: only absolute ones do).
    static std::unique_ptr<HTMLDocument> create(std::string_view html, std::optional<net::URL> baseURL,
                                                std::string* error = nullptr);
    ~HTMLDocument();
    HTMLDocument(const HTMLDocument&) = delete;
    HTMLDocument& operator=(const HTMLDocument&) = delete;

    // Lays the page out to the width (points) for a viewport of the height; answers the laid-out height. A page
    // that runs out of memory in its layout stays empty.
    double layout(double width, double viewportHeight = 0);
    double laidOutWidth() const { return _width; }
    Size contentSize() const;

    // Draws the part of the page inside `visible` (page coordinates) with that rectangle's top left at the
    // context's origin.
    void draw(GraphicsContext& context, const Rect& visible);

    // The address of the link at the point (page coordinates), resolved against the page; nullopt when the point
    // is on no link. The scheme is not checked here.
    std::optional<std::string> linkAt(Point point);

    // The title the page gives itself (empty without one).
    const std::string& title() const;

    // Picture addresses asked for and not yet handed out (each is handed out once).
    std::vector<net::URL> takeImageRequests();
    // A fetched picture for an address that was asked for; the page is laid out again by the owner.
    void setImage(const net::URL& url, std::shared_ptr<Image> image);

    class Container;

private:
    HTMLDocument();

    std::unique_ptr<Container> _container;
    double _width = -1;
    bool _broken = false;
};

}  // namespace ui
