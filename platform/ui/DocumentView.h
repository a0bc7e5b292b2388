#pragma once
// A view that shows a document that is no web page: the pages of a PDF, scaled to the view's width and stacked
// from the top on black, or a video clip. It stands where the platform would put a web view; it renders no HTML
// and runs no scripts.
//
// Video: the first frame shows once decoded; play() runs the clip on a display link, each frame shown at its
// presentation time by the installed clock; pause() holds the frame on display; at the end the last frame stays.
// loadHTMLString("") stops a clip and clears the view, as loading an empty page would.
//
// Main thread only. Decoding runs on the video player's thread; pages are drawn in the display pass.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/ui/View.h"

namespace ui {

class DisplayLink;
class Image;
class PdfDocument;
class VideoPlayer;

class DocumentView : public View {
public:
    static std::shared_ptr<DocumentView> create(const Rect& frame = {});
    ~DocumentView() override;

    // The MIME types this view shows.
    static bool isVideoType(const std::string& mimeType);
    static bool isPdfType(const std::string& mimeType);

    // Shows the bytes as the MIME type says; false (and the view cleared, the reason in error) when they do not
    // open as that type. A video's frames arrive later (see firstFrameShown()).
    bool loadData(const base::Data& data, const std::string& mimeType, std::string* error = nullptr);
    // An empty text stops and clears whatever is shown. Any other text is not rendered (this view shows no web
    // pages) and clears the view as well.
    void loadHTMLString(const std::string& html);

    // Scrolling is not offered: the view shows what fits.
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }

    // ---- video
    bool isPlaying() const { return _playing; }
    void play();
    void pause();
    // A tap on a clip: plays it when it is still, pauses it when it plays.
    void togglePlayback();
    // The frame on display (nullptr before the first one).
    const std::shared_ptr<Image>& displayedFrame() const { return _displayedFrame; }
    // Seconds of the clip played so far.
    double playbackTime() const;
    bool firstFrameShown() const { return _displayedFrame != nullptr; }
    // The clip has reached its end (its last frame stays on display).
    bool reachedEnd() const { return _reachedEnd; }
    const std::shared_ptr<VideoPlayer>& videoPlayer() const { return _player; }
    // Runs once per clip, on the main thread: with nothing when its first frame shows, or with the reason when the
    // clip turned out to have no frame that decodes (it did not open, or it is damaged or cut short).
    using VideoReadyHandler = std::function<void(const std::optional<std::string>& failure)>;
    void setVideoReadyHandler(VideoReadyHandler handler) { _videoReadyHandler = std::move(handler); }
    // One refresh of the display link (public for the benchmarks and the tests that step it).
    void displayLinkFired();

    // ---- PDF
    const std::shared_ptr<PdfDocument>& pdfDocument() const { return _pdf; }

    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    void layoutSubviews() override;
    // A touch that ends on a clip is a tap: togglePlayback.
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    DocumentView() = default;
    void clear();
    void stopDisplayLink();
    void showFrame(std::shared_ptr<Image> image);

    bool _scrollEnabled = false;
    std::shared_ptr<PdfDocument> _pdf;
    std::shared_ptr<VideoPlayer> _player;
    std::shared_ptr<DisplayLink> _displayLink;
    std::shared_ptr<Image> _displayedFrame;
    std::shared_ptr<View> _frameView;
    bool _playing = false;
    bool _reachedEnd = false;
    // Clip time at the last start, and the clock's reading then.
    double _playedBefore = 0;
    std::optional<double> _playingSince;
    VideoReadyHandler _videoReadyHandler;
};

}  // namespace ui
