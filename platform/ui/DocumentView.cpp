/*
 * Shows one document at a time, either a PDF that drawRect paints page by page or a video whose
 * frames become the contents of a subview's layer. loadData clears the previous document before it
 * looks at the new one. While a video plays, a display link asks the player at each refresh for
 * the frame due at playbackTime(), and pause() or the end of the clip stops the link.
 */
#include "platform/ui/DocumentView.h"

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/graphics/Color.h"
#include "platform/ui/DisplayLink.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/documents/PdfDocument.h"
#include "platform/documents/VideoPlayer.h"

namespace ui {

namespace {

// The display link holds its target strongly: a small relay that holds the view weakly, so a view that goes away
// while a clip plays is not kept alive by its link.
class DisplayLinkRelay : public base::Object {
public:
    explicit DisplayLinkRelay(std::weak_ptr<DocumentView> view) : _view(std::move(view)) {}
    void fired() {
        if (auto view = _view.lock()) view->displayLinkFired();
    }

private:
    std::weak_ptr<DocumentView> _view;
};

// A monotonic clock, so setting the system's time does not make playback jump.
double now() { return base::Clock::current()->monotonicSeconds(); }

}  // namespace

std::shared_ptr<DocumentView> DocumentView::create(const Rect& frame) {
    auto view = std::shared_ptr<DocumentView>(new DocumentView());
    view->initWithFrame(frame);
    view->setBackgroundColor(Color::black());
    return view;
}

// A run loop keeps a link alive until it is invalidated, so dropping the reference would leave it
// firing.
DocumentView::~DocumentView() { stopDisplayLink(); }

bool DocumentView::isVideoType(const std::string& mimeType) {
    return mimeType == "video/mp4" || mimeType == "video/x-msvideo" || mimeType == "video/quicktime";
}

bool DocumentView::isPdfType(const std::string& mimeType) { return mimeType == "application/pdf"; }

bool DocumentView::loadData(const base::Data& data, const std::string& mimeType, std::string* error) {
    clear();
    if (isPdfType(mimeType)) {
        _pdf = PdfDocument::documentWithData(data, error);
        setNeedsDisplay();
        return _pdf != nullptr;
    }
    if (isVideoType(mimeType)) {
        _frameView = View::create(bounds());
        _frameView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        _frameView->layer()->setContentsGravity(ContentsGravity::ResizeAspect);
        // Touches must reach this view, whose touchesEnded toggles playback.
        _frameView->setUserInteractionEnabled(false);
        addSubview(_frameView);
        std::weak_ptr<DocumentView> weak = std::static_pointer_cast<DocumentView>(shared_from_this());
        // For a video, true means only that the type is accepted; whether it decodes is told to
        // the ready handler, with no value for success.
        _player = VideoPlayer::create(data, [weak] {
            auto self = weak.lock();
            // Nothing is done once the view is gone, the video was cleared or a frame is already
            // shown.
            if (!self || !self->_player || self->_displayedFrame) return;
            std::optional<std::string> failure;
            if (auto first = self->_player->takeFrameDueAt(0))
                self->showFrame(first->image);
            else
                failure = self->_player->error().value_or("video: no frame of it decodes");
            if (self->_videoReadyHandler) self->_videoReadyHandler(failure);
        });
        return true;
    }
    if (error) *error = "no document view for " + mimeType;
    return false;
}

void DocumentView::loadHTMLString(const std::string&) { clear(); }

// Returns to the state before loading, with the playback time at zero. The ready handler is kept
// for the next video.
void DocumentView::clear() {
    stopDisplayLink();
    _player.reset();
    _pdf.reset();
    _displayedFrame.reset();
    if (_frameView) _frameView->removeFromSuperview();
    _frameView.reset();
    _playing = false;
    _reachedEnd = false;
    _playedBefore = 0;
    _playingSince.reset();
    setNeedsDisplay();
}

void DocumentView::stopDisplayLink() {
    // The member is emptied first, so it no longer refers to the link while invalidation releases
    // the relay.
    auto link = std::move(_displayLink);
    if (link) link->invalidate();
}

void DocumentView::showFrame(std::shared_ptr<Image> image) {
    _displayedFrame = std::move(image);
    if (_frameView) _frameView->layer()->setContents(_displayedFrame);
}

double DocumentView::playbackTime() const {
    // Finished stretches plus the running one: 2 s played, a pause, then 1.5 s more give 3.5 s.
    return _playedBefore + (_playingSince ? now() - *_playingSince : 0.0);
}

void DocumentView::play() {
    // Once the end was reached, play does nothing until a new load clears the flag.
    if (!_player || _playing || _reachedEnd) return;
    _playing = true;
    _player->setPlaying(true);
    _playingSince = now();
    auto relay = std::make_shared<DisplayLinkRelay>(std::static_pointer_cast<DocumentView>(shared_from_this()));
    _displayLink = DisplayLink::displayLinkWithTarget(relay, base::Selector(&DisplayLinkRelay::fired, "fired:"));
    _displayLink->addToRunLoop(base::RunLoop::current());
}

void DocumentView::pause() {
    if (!_playing) return;
    // The time has to be read before _playingSince is reset, or the stretch just played would be
    // lost.
    _playedBefore = playbackTime();
    _playingSince.reset();
    _playing = false;
    if (_player) _player->setPlaying(false);
    stopDisplayLink();
}

void DocumentView::togglePlayback() {
    if (_playing)
        pause();
    else
        play();
}

void DocumentView::displayLinkFired() {
    if (!_player || !_playing) return;
    // A microsecond of slack: a frame at 1/30 s is due when the clock reads 1/30 s, whatever the rounding.
    if (auto due = _player->takeFrameDueAt(playbackTime() + 1e-6)) showFrame(std::move(due->image));
    if (_player->isFinished()) {
        // This invalidates the link from within its own call, which works because
        // DisplayLink::refresh holds the link and its target until the call returns.
        pause();
        _reachedEnd = true;
    }
}

void DocumentView::touchesEnded(const TouchSet& touches, const Event& event) {
    if (_player)
        togglePlayback();
    else
        View::touchesEnded(touches, event);
}

void DocumentView::layoutSubviews() {
    View::layoutSubviews();
    // The pages are scaled to the view's width, so a new size needs a new drawing.
    if (_pdf) setNeedsDisplay();
}

void DocumentView::drawRect(const Rect&, GraphicsContext& context) {
    cairo_t* cr = context.cairo();
    const Rect area = bounds();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, area.width(), area.height());
    cairo_fill(cr);
    if (_pdf) {
        // Each page at the view's width, one below the other, as far as the view reaches.
        double top = 0;
        for (int i = 0; i < _pdf->pageCount() && top < area.height(); ++i) {
            const Size page = _pdf->pageSize(i);
            // Written as a negation so that NaN is skipped too; a zero width would break the
            // division below.
            if (!(page.width > 0) || !(page.height > 0)) continue;
            // A page of 612 by 792 in a view 306 wide is drawn at 0.5, and the next one starts 396
            // points lower.
            const double scale = area.width() / page.width;
            // Saved for each page, because top is measured from the view's origin and the
            // translations would otherwise add up.
            cairo_save(cr);
            cairo_rectangle(cr, 0, 0, area.width(), area.height());
            cairo_clip(cr);
            cairo_translate(cr, 0, top);
            _pdf->drawPage(i, cr, scale);
            cairo_restore(cr);
            top += page.height * scale;
        }
    }
    cairo_restore(cr);
}

bool DocumentView::isKindOfClassNamed(std::string_view name) const {
    return name == "DocumentView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
