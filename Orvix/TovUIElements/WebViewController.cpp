/*
 * Takes one web view through the page's appearances. loadView creates it, viewWillAppear makes the
 * page its delegate and has refreshView load the stored URL, and detachWebView undoes this on
 * disappearing or a memory warning. The URL may be set before any view exists, since it is read
 * only when a load starts.
 */
#include "Orvix/TovUIElements/WebViewController.h"

#include "Orvix/Logging/Logger.h"
#include "platform/ui/View.h"

namespace orvix {

std::shared_ptr<WebViewController> WebViewController::create() {
    return std::shared_ptr<WebViewController>(new WebViewController());
}

std::shared_ptr<WebViewController> WebViewController::createForURL(net::URL url, const std::string& title) {
    auto page = create();
    page->setTitle(title);
    page->_url = std::move(url);
    return page;
}

bool WebViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "WebViewController" || ui::ViewController::isKindOfClassNamed(name);
}

void WebViewController::loadView() {
    // A starting size only: the masks set here and in viewDidLoad let both views follow their
    // container.
    auto root = ui::View::create({0, 0, 320, 480});
    auto web = ui::WebView::create(root->bounds());
    web->setIdentifier("webView");
    web->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(web);
    setView(root);
    _webView = web;
}

void WebViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

void WebViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Set before refreshView, so that the delegate is in place when the load starts. The cast goes
    // through WebViewController because a static cast cannot cross directly from one base class to
    // the other.
    if (auto web = webView()) web->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(
        std::static_pointer_cast<WebViewController>(shared_from_this())));
    refreshView();
}

void WebViewController::refreshView() {
    auto web = webView();
    if (!web) return;
    if (_url) {
        // The address without its query: the query names studies and series.
        Logger::logVerbose("INFO", "Loading URL in WebViewController: " + _url->origin() + _url->path());
        web->loadRequest(*_url);
    } else {
        web->loadAddress(ui::WebView::kAboutBlank);
    }
}

void WebViewController::detachWebView() {
    if (auto web = webView()) {
        // The delegate goes first, so that the page is not called back about the load being
        // stopped.
        web->setDelegate({});
        web->stopLoading();
    }
}

void WebViewController::viewWillDisappear(bool animated) {
    detachWebView();
    ui::ViewController::viewWillDisappear(animated);
}

void WebViewController::didReceiveMemoryWarning() {
    // The page may still be on screen here. viewWillAppear sets the delegate again; a call to
    // refreshView alone loads the page without it.
    detachWebView();
    ui::ViewController::didReceiveMemoryWarning();
}

}  // namespace orvix
