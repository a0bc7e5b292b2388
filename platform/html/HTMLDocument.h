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
// sheets too large, is refused (create gives nullptr and says why), so no page can exhaust the stack or memory;
// table spans are bounded on every element, and tables nested in tables past markup::kMaximumTableNesting levels
// (of any kind: HTML, CSS, inline or anonymous) are laid out as plain blocks.
//
// Past those bounds of shape, every page is held to a budget of cost: before the page is built and laid out here, the
// page helper (HelperProcessBudget: a program of our own, apart from this process) builds it, lays it out at the
// width it will first be shown at and draws its first screen, and is stopped once it takes more than kLayoutSeconds
// of processor time or kLayoutBytes more memory; the page is then refused ("The page takes too long or too much memory
// to lay out."). The bounds of shape are checked here while the helper works. A later layout at a width well outside
// those tried is tried the same way first, with the sizes of the pictures the page has by then; one past the budget
// leaves the page empty and refused (refusal() says why). Whatever shape of markup makes litehtml's work explode, the
// helper pays for it, never the process. A helper that cannot judge the page (it does not start, it is killed, it is
// slow on a busy machine) is the program's problem, not the page's: the page is then laid out under the bounds of its
// shape alone, and the log says so. Main thread only; not copyable.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/html/HelperProcessBudget.h"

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
    // What building, laying out and drawing a page may cost (processor seconds in a release build, scaled by the
    // build's slowdown, and growth of memory); past it the page is refused. The seconds are three times what the
    // largest sound pages we know of take, so that a machine whose shared cores run slower refuses none of them.
    static const double kLayoutSeconds;
    static constexpr std::size_t kLayoutBytes = 300 * 1024 * 1024 * kBuildMemoryOverhead;
    static constexpr const char* kOverBudget = "The page takes too long or too much memory to lay out.";

    // What the last try in the helper cost (creation, layout and drawing), for the logs and the tests; judged is
    // false where the helper could not try the page.
    struct Cost {
        double seconds = 0;
        std::size_t bytes = 0;
        bool judged = false;
    };

    // baseURL: the page's address, against which links and pictures resolve (none: only absolute ones do).
    // viewport: the size the page will first be laid out and shown at (points), where its cost is tried.
    static std::unique_ptr<HTMLDocument> create(std::string_view html, std::optional<net::URL> baseURL,
                                                std::string* error = nullptr, Size viewport = {375, 667});
    // The page built under the bounds of its shape alone, without the helper's trial: what the helper itself builds,
    // and a measure of what a page costs without any trial.
    static std::unique_ptr<HTMLDocument> createUntried(std::string_view html, std::optional<net::URL> baseURL,
                                                       std::string* error = nullptr);
    // Builds, lays out and draws the page's first screen here, without a trial, and says whether it could: the
    // helper's work on a page it is given.
    static HelperOutcome tryHere(const PageTrial& page);
    ~HTMLDocument();
    HTMLDocument(const HTMLDocument&) = delete;
    HTMLDocument& operator=(const HTMLDocument&) = delete;

    // Lays the page out to the width (points) for a viewport of the height; answers the laid-out height. A page
    // that runs out of memory in its layout, or whose layout at a width not tried yet is past the budget, stays
    // empty (refusal() then says why).
    double layout(double width, double viewportHeight = 0);
    double laidOutWidth() const { return _width; }
    Size contentSize() const;

    // Draws the part of the page inside `visible` (page coordinates) with that rectangle's top left at the
    // context's origin.
    void draw(GraphicsContext& context, const Rect& visible);

    // The address of the link at the point (page coordinates), resolved against the page; nullopt when the point
    // is on no link. The scheme is not checked here.
    std::optional<std::string> linkAt(Point point);

    // Why the page stays empty: its layout was past the budget. Empty while it is not.
    const std::string& refusal() const { return _refusal; }
    // The cost measured by the last try in the helper.
    Cost measuredCost() const { return _cost; }

    // The title the page gives itself (empty without one).
    const std::string& title() const;

    // Picture addresses asked for and not yet handed out (each is handed out once).
    std::vector<net::URL> takeImageRequests();
    // A fetched picture for an address that was asked for; the page is laid out again by the owner.
    void setImage(const net::URL& url, std::shared_ptr<Image> image);

    class Container;

private:
    HTMLDocument();
    // Lays out at the pixel width and draws the first screen: what the helper tries.
    bool tryLayout(int width, int height);
    // Builds the page from markup within the bounds of its shape.
    static std::unique_ptr<HTMLDocument> build(const std::string& markup, std::optional<net::URL> baseURL,
                                               std::string* error);
    // The page as the helper is given it, at a pixel size, with the sizes of the pictures it has.
    PageTrial trialAt(int width, int height) const;

    std::unique_ptr<Container> _container;
    double _width = -1;
    bool _broken = false;
    std::string _refusal;
    Cost _cost;
    // The markup as it was built, and the address it was given: what a later trial sends again. A page built without
    // a trial is never tried.
    std::string _markup;
    std::optional<net::URL> _baseURL;
    bool _untried = false;
    // The widths (pixels) tried in the helper: a layout within them and a little around them is not tried again.
    int _triedNarrowest = 0;
    int _triedWidest = 0;
};

}  // namespace ui
