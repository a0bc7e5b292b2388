#pragma once
// A page that shows a web page for an address, loaded again each time the page is about to appear ("about:blank"
// without an address). On disappearing and on a memory warning the web view loses its delegate and stops loading.
// The web view belongs to the page's view; the page holds it weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/net/URL.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace orvix {

class WebViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static std::shared_ptr<WebViewController> create();
    // initForURL:withTitle:
    static std::shared_ptr<WebViewController> createForURL(net::URL url, const std::string& title);

    std::shared_ptr<ui::WebView> webView() const { return _webView.lock(); }
    const std::optional<net::URL>& url() const { return _url; }
    // Taken up at the next appearance.
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    void refreshView();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    WebViewController() = default;
    void detachWebView();

    std::weak_ptr<ui::WebView> _webView;
    std::optional<net::URL> _url;
};

}  // namespace orvix
