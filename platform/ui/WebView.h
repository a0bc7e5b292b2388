#pragma once
// A page for an address, fetched with the application's HTTP client (net::HTTPClient::shared, so the session's
// cookies go along) and shown by the answer's type: PDF pages one below the other (ui::PdfDocument), plain text,
// PNG and JPEG pictures; HTML as its text without the markup (no layout, no scripts, no forms, no media).
// "about:blank" is the empty page. A failed request, a status outside 2xx or a type it cannot show gives a plain
// page naming the status or the error. Only http, https and "about:blank" load; other schemes are ignored and
// logged. The page scrolls. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "net/URL.h"
#include "ui/ScrollView.h"

namespace base {
class Data;
}
namespace net {
class HTTPClientTask;
}

namespace ui {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidFinishLoad(WebView&) {}
    // The page shows the failure; the text names it.
    virtual void webViewDidFailLoad(WebView&, const std::string& /*failure*/) {}
};

class WebView : public ScrollView {
public:
    static constexpr const char* kAboutBlank = "about:blank";

    static std::shared_ptr<WebView> create(const Rect& frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { _delegate = std::move(delegate); }

    // Starts loading the address (what was loading stops); false, with nothing changed, for a scheme it does not
    // load.
    bool loadRequest(const net::URL& url);
    bool loadAddress(const std::string& address);
    void stopLoading();
    bool isLoading() const { return _task != nullptr; }
    // The address of the page shown or loading.
    const std::optional<std::string>& currentAddress() const { return _address; }
    // The failure shown, empty while the page is not a failure page.
    const std::optional<std::string>& failure() const { return _failure; }
    // What the page shows, as views under the scroll view: the text of a text page or failure page.
    std::string displayedText() const;

    // Shows the bytes as the media type says; a type it cannot show, or bytes that do not open, give the failure
    // page. Used by the loading, the tests and the fuzzing.
    void showData(const base::Data& data, const std::string& mimeType);

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    WebView() = default;
    void clearPage();
    void showText(const std::string& text);
    void showFailure(const std::string& failure);
    void finished();

    std::weak_ptr<WebViewDelegate> _delegate;
    std::shared_ptr<net::HTTPClientTask> _task;
    std::optional<std::string> _address;
    std::optional<std::string> _failure;
    std::uint64_t _generation = 0;
};

// The text of an HTML page without its markup, scripts and styles, with the common entities decoded.
std::string textOfHTML(std::string_view html);

}  // namespace ui
