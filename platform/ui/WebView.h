#pragma once
// A page for an address, fetched with the application's HTTP client (net::HTTPClient::shared, so the session's
// cookies go along) and shown by the answer's type: HTML laid out and drawn (ui::HTMLDocument: no scripts, forms or
// media), its pictures fetched through the same client, a few at a time and within a bound of bytes for the page
// in all (kPageDownloadBytes, kPictureDownloadBytes each), and decoded off the main thread, one at a time, to no
// more pixels than the screen has and within a budget for the page; PDF pages one below the other (ui::PdfDocument,
// drawn at the screen's pixels for the width they are shown at, only those in view and a few around them, with a
// bounded cache of pages seen); plain text, laid out only where it is seen (ui::TextColumnView); PNG and JPEG
// pictures. "about:blank" is the empty page. A failed request, a status outside 2xx or a type it cannot show gives
// a plain page naming the status or the error. Only http, https and "about:blank" load; other schemes are ignored
// and logged, and a page of an https address loads no picture and follows no link over http. The page scrolls;
// HTML and PDF pages are laid out again when the width changes, and a tap on a link of an HTML page loads the
// link's address in the page once the delegate agrees. Main thread only.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/URL.h"
#include "platform/ui/ScrollView.h"

namespace base {
class Data;
}
namespace net {
class HTTPClientTask;
}

namespace ui {

class GestureRecognizer;
class HTMLDocument;
class Image;
class PdfDocument;
class TextColumnView;
class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidFinishLoad(WebView&) {}
    // The page shows the failure; the text names it.
    virtual void webViewDidFailLoad(WebView&, const std::string& /*failure*/) {}
    // Asked before a tapped link loads (an address the page may load: http, https or "about:blank"); false
    // leaves the page as it is.
    virtual bool webViewShouldStartLoad(WebView&, const std::string& /*address*/) { return true; }
};

class WebView : public ScrollView {
public:
    static constexpr const char* kAboutBlank = "about:blank";
    // What the pictures of one page download in all, what one of them may, and how many download at once.
    static constexpr std::size_t kPageDownloadBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kPictureDownloadBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kPicturesAtOnce = 4;

    static std::shared_ptr<WebView> create(const Rect& frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { _delegate = std::move(delegate); }

    // Starts loading the address (what was loading stops); false, with nothing changed, for a scheme it does not
    // load.
    bool loadRequest(const net::URL& url);
    bool loadAddress(const std::string& address);
    void stopLoading();
    // While the page or the pictures of an HTML page are loading.
    bool isLoading() const { return _task != nullptr || !_imageTasks.empty() || _decoding > 0; }
    // The address of the page shown or loading.
    const std::optional<std::string>& currentAddress() const { return _address; }
    // The failure shown, empty while the page is not a failure page.
    const std::optional<std::string>& failure() const { return _failure; }
    // What the page shows: the text of a text page, an HTML page or the failure page.
    std::string displayedText() const;
    // The bytes of pixels the page keeps: its pictures and its drawn PDF pages.
    std::size_t pixelBytes() const;
    // The HTML page shown, laid out to the view's width; nullptr for other pages.
    std::shared_ptr<HTMLDocument> htmlDocument() const { return _html; }

    // Follows the link at the point (the view's content coordinates) of an HTML page, as a tap there does: true
    // when a load started. Links to other schemes are ignored and logged; the delegate may refuse.
    bool followLinkAt(Point point);

    // Shows the bytes as the media type says; a type it cannot show, or bytes that do not open, give the failure
    // page. Used by the loading, the tests and the fuzzing. The pictures of an HTML page are fetched only while the
    // page has a web address (currentAddress).
    void showData(const base::Data& data, const std::string& mimeType);
    // The same for bytes that came from the address: the page's links and pictures resolve against it, and a page
    // of an https address loads nothing over http.
    void showData(const base::Data& data, const std::string& mimeType, const std::string& address);

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    void didScroll() override;

private:
    WebView() = default;
    void clearPage();
    void showText(const std::string& text);
    void showHTML(const std::string& html);
    void showFailure(const std::string& failure);
    void finished();
    void fetchImages();
    void fetchWaitingImages();
    // Decodes a fetched picture for the page, reduced to the pixels it can be seen with and within the page's
    // budget, and hands it to the page.
    void decodePicture(const net::URL& url, const base::Data& data);
    void layOutHTML();
    // Draws the pages in view and a few around them, drops the pictures of the others.
    void drawPdfPages(double width);
    void tapped(const std::shared_ptr<GestureRecognizer>& recognizer);

    std::weak_ptr<WebViewDelegate> _delegate;
    std::shared_ptr<net::HTTPClientTask> _task;
    std::optional<std::string> _address;
    std::optional<std::string> _failure;
    std::uint64_t _generation = 0;
    std::shared_ptr<HTMLDocument> _html;
    std::string _htmlText;
    std::weak_ptr<View> _htmlView;
    std::shared_ptr<TextColumnView> _text;
    std::shared_ptr<PdfDocument> _pdf;
    double _pdfWidth = -1;
    // Drawn pages by page index, the most recently used first.
    std::list<std::pair<int, std::shared_ptr<Image>>> _pdfPages;
    std::map<std::uint64_t, std::shared_ptr<net::HTTPClientTask>> _imageTasks;
    // Pictures asked for and not yet downloading, and the bytes the page's pictures may still download.
    std::deque<net::URL> _waitingImages;
    std::size_t _downloadLeft = kPageDownloadBytes;
    std::size_t _pictureBytes = 0;
    int _decoding = 0;
    std::uint64_t _lastImageTask = 0;
};

// The text of an HTML page without its markup, scripts and styles, with the common entities decoded.
std::string textOfHTML(std::string_view html);

}  // namespace ui
