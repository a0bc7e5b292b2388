#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/base/Data.h"
#include "platform/base/DispatchQueue.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPClientTask.h"
#include "platform/net/HTTPResult.h"
#include "platform/html/HTMLDocument.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextColumnView.h"
#include "platform/documents/PdfDocument.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/base/TextValues.h"

namespace ui {

namespace {

constexpr double kInset = 8;
// A page is drawn at most this many pixels per point, so one large page stays within memory.
constexpr double kMaxScale = 2;
// Pages of a PDF drawn beyond the visible ones on each side, so scrolling a little finds them ready.
constexpr int kPdfPagesAround = 2;
// The drawn pages kept, visible or recently seen; the visible ones and those around them stay even beyond it.
constexpr std::size_t kPdfCacheBytes = 32 * 1024 * 1024;

// The media type without its parameters, lower case.
std::string mediaType(const std::string& contentType) {
    auto type = base::asciiLowercased(contentType.substr(0, contentType.find(';')));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    return type;
}

bool isLoadable(const net::URL& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// What a page may load: a page that came over https loads nothing in clear, where it could be read or changed and
// would carry the host's cookies that are not marked Secure.
bool mayLoadFrom(const std::optional<std::string>& page, const net::URL& url) {
    if (!isLoadable(url)) return false;
    const auto from = page ? net::URL::parse(*page) : std::nullopt;
    return !(from && from->scheme() == "https" && url.scheme() == "http");
}

std::size_t bytesOf(const Image& image) { return image.bytesPerRow() * static_cast<std::size_t>(image.height()); }

// The pictures of one HTML page keep at most this many bytes of pixels together, one picture at most a quarter of
// it, so that one huge picture leaves room for the others.
constexpr std::size_t kPagePictureBytes = 64 * 1024 * 1024;
constexpr std::size_t kPictureBytes = kPagePictureBytes / 4;

// The most pixels a picture of the page is decoded to: no wider or taller than the screen's pixels, and within
// the bytes left to the page. Its size in points stays its own, so the page lays out as with the full picture.
Image::PixelSize pictureBound(Image::PixelSize full, double screenPixels, std::size_t budget) {
    const double width = full.width, height = full.height;
    double factor = std::min({1.0, screenPixels / width, screenPixels / height});
    const double fitted = std::floor(width * factor) * std::floor(height * factor) * 4;
    if (fitted > static_cast<double>(budget)) factor *= std::sqrt(static_cast<double>(budget) / fitted);
    return {static_cast<int>(std::floor(width * factor)), static_cast<int>(std::floor(height * factor))};
}

// Decoded straight to that bound where the header tells the size (JPEG, PNG), so no full-size copy exists;
// otherwise decoded whole and reduced. nullptr when nothing of it fits or it does not decode.
std::shared_ptr<Image> decodedPicture(const base::Data& data, double screenPixels, std::size_t budget) {
    if (auto size = Image::pixelSizeOfData(data.bytes(), data.length())) {
        const auto bound = pictureBound(*size, screenPixels, budget);
        if (bound.width < 1 || bound.height < 1) return nullptr;
        return Image::imageWithData(data.bytes(), data.length(), bound);
    }
    auto full = Image::imageWithData(data);
    if (!full) return nullptr;
    const auto bound = pictureBound({full->width(), full->height()}, screenPixels, budget);
    return full->reducedTo(bound.width, bound.height);
}

// The address without its query and fragment: what the logs may name.
std::string withoutQuery(const net::URL& url) { return url.origin() + url.path(); }

// The visible part of an HTML page: as large as the web view's bounds and kept over them as the page scrolls, so
// a long page never needs a bitmap of its whole height.
class HTMLPageView : public View {
public:
    static std::shared_ptr<HTMLPageView> create(std::shared_ptr<HTMLDocument> document) {
        auto view = std::shared_ptr<HTMLPageView>(new HTMLPageView());
        view->initWithFrame({});
        view->_document = std::move(document);
        view->setUserInteractionEnabled(false);
        return view;
    }
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect&, GraphicsContext& context) override {
        if (_document) _document->draw(context, frame());
    }
    bool isKindOfClassNamed(std::string_view name) const override {
        return name == "HTMLPageView" || View::isKindOfClassNamed(name);
    }

private:
    HTMLPageView() = default;
    std::shared_ptr<HTMLDocument> _document;
};

}  // namespace

std::string textOfHTML(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    const std::string lowered = base::asciiLowercased(html);
    std::size_t i = 0;
    auto skipElement = [&](const char* name) {
        const std::string close = std::string("</") + name;
        const auto end = lowered.find(close, i);
        i = end == std::string::npos ? html.size() : lowered.find('>', end);
        i = i == std::string::npos ? html.size() : i + 1;
    };
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            if (lowered.compare(i, 7, "<script") == 0) { skipElement("script"); continue; }
            if (lowered.compare(i, 6, "<style") == 0) { skipElement("style"); continue; }
            const auto end = html.find('>', i);
            const std::string tag = lowered.substr(i + 1, std::min<std::size_t>(4, html.size() - i - 1));
            if (tag.rfind("br", 0) == 0 || tag.rfind("p", 0) == 0 || tag.rfind("/p", 0) == 0 || tag.rfind("div", 0) == 0 ||
                tag.rfind("/div", 0) == 0 || tag.rfind("h", 0) == 0 || tag.rfind("/h", 0) == 0 || tag.rfind("li", 0) == 0 ||
                tag.rfind("tr", 0) == 0)
                if (!out.empty() && out.back() != '\n') out.push_back('\n');
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool decoded = false;
            for (const auto& [entity, character] : kEntities) {
                const std::size_t length = std::char_traits<char>::length(entity);
                if (lowered.compare(i, length, entity) == 0) {
                    out.push_back(character);
                    i += length;
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (space) {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out.push_back(' ');
        } else {
            out.push_back(c);
        }
        ++i;
    }
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

std::shared_ptr<WebView> WebView::create(const Rect& frame) {
    auto view = std::shared_ptr<WebView>(new WebView());
    view->initScrollView(frame);
    view->setBackgroundColor(Color::whiteColor());
    view->addGestureRecognizer(TapGestureRecognizer::create(view, base::Selector(&WebView::tapped)));
    return view;
}

WebView::~WebView() {
    if (_task) _task->cancel();
    for (const auto& [id, task] : _imageTasks) task->cancel();
}

bool WebView::isKindOfClassNamed(std::string_view name) const {
    return name == "WebView" || ScrollView::isKindOfClassNamed(name);
}

bool WebView::loadAddress(const std::string& address) {
    if (address == kAboutBlank) {
        stopLoading();
        clearPage();
        _address = address;
        finished();
        return true;
    }
    auto url = net::URL::parse(address);
    if (!url) {
        spdlog::info("WebView ignores an address that does not read");
        return false;
    }
    return loadRequest(*url);
}

bool WebView::loadRequest(const net::URL& url) {
    if (url.absoluteString() == kAboutBlank) return loadAddress(kAboutBlank);
    if (!isLoadable(url)) {
        spdlog::info("WebView ignores an address of scheme \"{}\"", url.scheme());
        return false;
    }
    stopLoading();
    _address = url.absoluteString();
    const auto generation = ++_generation;
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    _task = net::HTTPClient::shared()->GET(url, {}, {}, [weak, generation, url](const net::HTTPResult& result) {
        auto self = weak.lock();
        if (!self || generation != self->_generation) return;
        self->_task.reset();
        // A download that failed after its head (cut off, or beyond the download limit) has an answer but no
        // page: the error counts, not the status.
        if (!result.response || result.isTransportError() || !result.body) {
            self->showFailure("The page could not be loaded: " +
                              (result.error ? result.error->localizedDescription : std::string("no answer")));
            return;
        }
        const long status = result.statusCode();
        if (status < 200 || status > 299) {
            spdlog::info("WebView: status {} for {}", status, withoutQuery(url));
            self->showFailure("The page could not be loaded (HTTP status " + std::to_string(status) + ").");
            return;
        }
        // After redirects the page is the last hop's: its links and pictures resolve against that address.
        self->showData(result.body.value_or(base::Data()), result.response->MIMEType().value_or(""),
                       result.response->url().absoluteString());
    });
    return true;
}

void WebView::stopLoading() {
    ++_generation;
    if (_task) _task->cancel();
    _task.reset();
    for (const auto& [id, task] : _imageTasks) task->cancel();
    _imageTasks.clear();
    _waitingImages.clear();
}

void WebView::clearPage() {
    for (const auto& subview : subviews()) subview->removeFromSuperview();
    for (const auto& [id, task] : _imageTasks) task->cancel();
    _imageTasks.clear();
    _html.reset();
    _htmlText.clear();
    _text.reset();
    _pdf.reset();
    _pdfPages.clear();
    _pictureBytes = 0;
    _waitingImages.clear();
    _downloadLeft = kPageDownloadBytes;
    _decoding = 0;
    // What is still on its way belongs to the page that was.
    ++_generation;
    _failure.reset();
    setContentOffset({0, 0});
    setContentSize({0, 0});
}

void WebView::showData(const base::Data& data, const std::string& contentType, const std::string& address) {
    _address = address;
    showData(data, contentType);
}

void WebView::showData(const base::Data& data, const std::string& contentType) {
    clearPage();
    const std::string type = mediaType(contentType);
    if (type == "application/pdf") {
        std::string error;
        auto document = PdfDocument::documentWithData(data, &error);
        if (!document || document->pageCount() == 0) {
            showFailure("The PDF document could not be opened." + (error.empty() ? std::string() : " " + error));
            return;
        }
        // The pages are drawn when the width they are shown at is known (layoutSubviews).
        for (int page = 0; page < document->pageCount(); ++page) {
            const Size size = document->pageSize(page);
            if (size.width <= 0 || size.height <= 0) continue;
            auto pageView = ImageView::create();
            pageView->setTag(page + 1);
            addSubview(pageView);
        }
        _pdf = std::move(document);
        _pdfWidth = -1;
        setNeedsLayout();
        finished();
        return;
    }
    if (type == "image/png" || type == "image/jpeg") {
        auto image = Image::imageWithData(data);
        if (!image) {
            showFailure("The picture could not be read.");
            return;
        }
        addSubview(ImageView::createWithImage(std::move(image)));
        setNeedsLayout();
        finished();
        return;
    }
    const std::string text(reinterpret_cast<const char*>(data.bytes()), data.length());
    if (type == "text/plain") {
        showText(text);
        finished();
    } else if (type == "text/html" || type == "application/xhtml+xml") {
        showHTML(text);
    } else {
        showFailure("The page's content (" + (type.empty() ? std::string("no type") : type) + ") cannot be shown.");
    }
}

void WebView::showText(const std::string& text) {
    auto column = TextColumnView::create();
    column->setText(text);
    column->setTextColor(Color::black());
    addSubview(column);
    _text = std::move(column);
    setNeedsLayout();
}

void WebView::showHTML(const std::string& html) {
    std::optional<net::URL> base;
    if (_address) base = net::URL::parse(*_address);
    if (base && !isLoadable(*base)) base.reset();
    std::string error;
    // Its cost is tried at the size it will first be shown at: the view's, or before it has one the screen's.
    Size viewport = bounds().size;
    if (viewport.width < 1) viewport = Screen::mainScreen()->bounds().size;
    auto document = HTMLDocument::create(html, base, &error, viewport);
    if (!document) {
        // Nothing of the page is lost: its text is shown without the layout.
        spdlog::info("WebView shows an HTML page as text: {}", error);
        showText(textOfHTML(html));
        finished();
        return;
    }
    _html = std::move(document);
    _htmlText = textOfHTML(html);
    auto page = HTMLPageView::create(_html);
    _htmlView = page;
    addSubview(page);
    setNeedsLayout();
    fetchImages();
    if (_imageTasks.empty()) finished();
}

void WebView::fetchImages() {
    if (!_html) return;
    // A page shown from bytes, without a web address of its own, loads nothing more.
    const auto page = _address ? net::URL::parse(*_address) : std::nullopt;
    if (!page || !isLoadable(*page)) {
        _html->takeImageRequests();
        return;
    }
    for (const auto& url : _html->takeImageRequests()) {
        if (!mayLoadFrom(_address, url)) {
            spdlog::info("WebView: no picture in clear for a secure page: {}", withoutQuery(url));
            continue;
        }
        _waitingImages.push_back(url);
    }
    fetchWaitingImages();
}

void WebView::fetchWaitingImages() {
    const auto generation = _generation;
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    while (_imageTasks.size() < kPicturesAtOnce && !_waitingImages.empty()) {
        if (_downloadLeft == 0) {
            spdlog::info("WebView: {} pictures of the page are not loaded: its pictures downloaded all they may",
                         _waitingImages.size());
            _waitingImages.clear();
            break;
        }
        const net::URL url = _waitingImages.front();
        _waitingImages.pop_front();
        // Each download holds its share of what is left to the page until it ends, so the downloads under way
        // and those done never pass the page's bound together.
        const std::size_t share = std::min(kPictureDownloadBytes, _downloadLeft);
        _downloadLeft -= share;
        net::HTTPClient::Options options;
        options.maximumBodyLength = share;
        const auto id = ++_lastImageTask;
        auto task = net::HTTPClient::shared()->GET(url, {}, std::move(options), [weak, generation, url, id, share](
                                                                                     const net::HTTPResult& result) {
            auto self = weak.lock();
            if (!self || generation != self->_generation) return;
            self->_imageTasks.erase(id);
            // What it downloaded counts; one cut off after its head, its whole share; one that never got an answer,
            // nothing.
            const std::size_t spent =
                result.body ? std::min(share, result.body->length()) : (result.response ? share : 0);
            self->_downloadLeft += share - spent;
            const long status = result.response ? result.statusCode() : 0;
            if (result.response && !result.isTransportError() && status >= 200 && status <= 299 && result.body &&
                self->_html) {
                self->decodePicture(url, *result.body);
            } else {
                spdlog::info("WebView: no picture for {} (status {})", withoutQuery(url), status);
            }
            self->fetchWaitingImages();
            if (!self->isLoading()) self->finished();
        });
        if (task) _imageTasks.emplace(id, std::move(task));
    }
}

void WebView::decodePicture(const net::URL& url, const base::Data& data) {
    const std::size_t allowance = std::min(kPictureBytes, kPagePictureBytes - _pictureBytes);
    if (allowance == 0) {
        spdlog::info("WebView: the picture {} is not shown: the page's pictures take all they may", withoutQuery(url));
        return;
    }
    const auto screen = window() && window()->screen() ? window()->screen() : Screen::mainScreen();
    const Size points = screen->bounds().size;
    const double pixels = std::max(points.width, points.height) * std::max(1.0, screen->scale());
    // The allowance is the picture's until it is decoded, so pictures decoded one after the other share the budget.
    _pictureBytes += allowance;
    ++_decoding;
    const auto generation = _generation;
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    // One picture at a time, off the main thread: a large picture takes a second to decode.
    static const auto* queue = new std::shared_ptr<base::DispatchQueue>(base::DispatchQueue::serial("webview.pictures"));
    (*queue)->async([data, pixels, allowance, weak, generation, url] {
        std::shared_ptr<Image> image = decodedPicture(data, pixels, allowance);
        base::DispatchQueue::main()->async([image = std::move(image), allowance, weak, generation, url]() mutable {
            auto self = weak.lock();
            if (!self || generation != self->_generation) return;
            --self->_decoding;
            self->_pictureBytes -= allowance - (image ? std::min(allowance, bytesOf(*image)) : 0);
            if (image && self->_html) {
                self->_html->setImage(url, std::move(image));
                self->layOutHTML();
            } else {
                spdlog::info("WebView: the picture {} is not shown", withoutQuery(url));
            }
            if (!self->isLoading()) self->finished();
        });
    });
}

std::size_t WebView::pixelBytes() const {
    std::size_t bytes = _pictureBytes;
    for (const auto& [page, image] : _pdfPages)
        if (image) bytes += bytesOf(*image);
    return bytes;
}

void WebView::showFailure(const std::string& failure) {
    clearPage();
    showText(failure);
    _failure = failure;
    if (auto target = delegate()) target->webViewDidFailLoad(*this, failure);
}

void WebView::finished() {
    if (auto target = delegate()) target->webViewDidFinishLoad(*this);
}

std::string WebView::displayedText() const {
    if (_html) return _htmlText;
    return _text ? _text->text() : std::string();
}

void WebView::layOutHTML() {
    if (!_html) return;
    const Size viewport = bounds().size;
    _html->layout(viewport.width, viewport.height);
    if (!_html->refusal().empty()) {
        // Past the budget at this width: as a page refused at the start, its text is shown without the layout.
        spdlog::info("WebView shows an HTML page as text: {}", _html->refusal());
        std::string text = std::move(_htmlText);
        for (const auto& [id, task] : _imageTasks) task->cancel();
        _imageTasks.clear();
        _waitingImages.clear();
        for (const auto& subview : subviews()) subview->removeFromSuperview();
        _html.reset();
        _htmlText.clear();
        setContentOffset({0, 0});
        showText(text);
        return;
    }
    const Size content = _html->contentSize();
    setContentSize({viewport.width, content.height});
    if (auto page = _htmlView.lock()) {
        page->setFrame({contentOffset().x, contentOffset().y, viewport.width, viewport.height});
        page->setNeedsDisplay();
    }
}

void WebView::didScroll() {
    ScrollView::didScroll();
    if (auto page = _htmlView.lock()) {
        page->setFrame({contentOffset().x, contentOffset().y, bounds().size.width, bounds().size.height});
        page->setNeedsDisplay();
    }
    if (_text) _text->placeIn(*this, kInset);
    if (_pdf && _pdfWidth > 0) drawPdfPages(_pdfWidth);
}

bool WebView::followLinkAt(Point point) {
    if (!_html) return false;
    const auto link = _html->linkAt(point);
    if (!link) return false;
    const bool blank = *link == kAboutBlank;
    std::optional<net::URL> url = net::URL::parse(*link);
    if (!blank && (!url || !isLoadable(*url))) {
        const auto colon = link->find(':');
        spdlog::info("WebView ignores a link of scheme \"{}\"",
                     url ? url->scheme() : colon == std::string::npos ? std::string() : base::asciiLowercased(link->substr(0, colon)));
        return false;
    }
    if (!blank && !mayLoadFrom(_address, *url)) {
        spdlog::info("WebView ignores a link in clear from a secure page: {}", withoutQuery(*url));
        return false;
    }
    if (auto target = delegate(); target && !target->webViewShouldStartLoad(*this, *link)) return false;
    return blank ? loadAddress(kAboutBlank) : loadRequest(*url);
}

void WebView::tapped(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (recognizer->state() != GestureRecognizerState::Ended) return;
    followLinkAt(recognizer->locationInView(this));
}

void WebView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (_html) {
        if (_html->laidOutWidth() != bounds().size.width) {
            layOutHTML();
        } else if (auto page = _htmlView.lock()) {
            page->setFrame({contentOffset().x, contentOffset().y, bounds().size.width, bounds().size.height});
        }
        return;
    }
    const double width = std::max(0.0, bounds().size.width - 2 * kInset);
    if (_text) {
        _text->placeIn(*this, kInset);
        return;
    }
    double y = kInset;
    for (const auto& subview : subviews()) {
        Size size;
        auto picture = std::dynamic_pointer_cast<ImageView>(subview);
        if (picture && _pdf && picture->tag() > 0) {
            const Size page = _pdf->pageSize(static_cast<int>(picture->tag() - 1));
            const double scale = std::min(1.0, width / page.width);
            size = {page.width * scale, page.height * scale};
        } else if (picture && picture->image()) {
            const Size natural = picture->image()->size();
            const double scale = natural.width > 0 ? std::min(1.0, width / natural.width) : 1.0;
            size = {natural.width * scale, natural.height * scale};
        } else {
            continue;
        }
        subview->setFrame({kInset, y, size.width, size.height});
        y += size.height + kInset;
    }
    setContentSize({bounds().size.width, y});
    if (_pdf && width > 0) drawPdfPages(width);
}

void WebView::drawPdfPages(double width) {
    if (width != _pdfWidth) {
        // Pages drawn for another width are of no more use.
        _pdfWidth = width;
        _pdfPages.clear();
    }
    const double screenScale = window() && window()->screen() ? window()->screen()->scale() : Screen::mainScreen()->scale();
    std::vector<std::shared_ptr<ImageView>> pages;
    for (const auto& subview : subviews())
        if (auto picture = std::dynamic_pointer_cast<ImageView>(subview); picture && picture->tag() > 0)
            pages.push_back(std::move(picture));
    // The page views stand in page order, top to bottom: the visible ones are those that meet the bounds.
    const Rect visible = bounds();
    std::size_t first = pages.size(), last = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Rect frame = pages[i]->frame();
        if (frame.maxY() < visible.minY() || frame.minY() > visible.maxY()) continue;
        first = std::min(first, i);
        last = std::max(last, i);
    }
    if (first == pages.size()) first = last = 0;
    const std::size_t from = first > kPdfPagesAround ? first - kPdfPagesAround : 0;
    const std::size_t to = std::min(pages.size(), last + kPdfPagesAround + 1);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto& picture = pages[i];
        if (i < from || i >= to) {
            if (picture->image()) picture->setImage(nullptr);
            continue;
        }
        const int page = static_cast<int>(picture->tag() - 1);
        auto cached = std::find_if(_pdfPages.begin(), _pdfPages.end(), [&](const auto& entry) { return entry.first == page; });
        std::shared_ptr<Image> image;
        if (cached != _pdfPages.end()) {
            image = cached->second;
            _pdfPages.splice(_pdfPages.begin(), _pdfPages, cached);
        } else {
            const Size size = _pdf->pageSize(page);
            // As many pixels as the screen shows of the page at its width, never more than the page at kMaxScale.
            const double shown = std::min(size.width, width);
            const double scale = std::min(kMaxScale, std::max(1.0, screenScale) * shown / size.width);
            image = _pdf->imageOfPage(page, scale);
            _pdfPages.emplace_front(page, image);
        }
        if (picture->image() != image) picture->setImage(image);
    }
    // Recently seen pages stay while they fit the budget; those in view and around them stay in any case.
    const long firstNeeded = from < to ? pages[from]->tag() - 1 : 0;
    const long lastNeeded = from < to ? pages[to - 1]->tag() - 1 : -1;
    std::size_t bytes = 0;
    for (auto entry = _pdfPages.begin(); entry != _pdfPages.end();) {
        const bool needed = entry->first >= firstNeeded && entry->first <= lastNeeded;
        const std::size_t size = entry->second ? bytesOf(*entry->second) : 0;
        if (!needed && bytes + size > kPdfCacheBytes) {
            entry = _pdfPages.erase(entry);
            continue;
        }
        bytes += size;
        ++entry;
    }
}

}  // namespace ui
