#pragma once
// The view of a "ClientView" entry: it holds one inner view for the item's kind (an image view for a picture, a
// document view for a video or a PDF, none otherwise), clips to its bounds, follows its parent's size and takes
// several touches at once.
//
// Main thread only. The inner views are made empty: the controller fetches the item once and hands its picture or
// its bytes to whichever inner view is current.
#include <cstdint>
#include <memory>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/ui/View.h"

namespace ui {
class DocumentView;
class Image;
class ImageView;
class Label;
}  // namespace ui

namespace orvix {

// What a view-list entry's MIME type shows.
enum NonDicomViewType : std::uint64_t {
    NonDicomViewTypeNone = 0,
    NonDicomViewTypeImage = 1,
    NonDicomViewTypeWeb = 2,
};

// Exact and case-sensitive: "image/tif" and an absent type show nothing.
NonDicomViewType nonDicomViewTypeForMimeType(const std::string& mimeType);

// Makes the inner views. They carry no content: the controller loads it.
class NonDicomViewFactory {
public:
    // An image view with the frame, flexible width and height, aspect-fit.
    static std::shared_ptr<ui::ImageView> imageViewUsingFrame(const ui::Rect& frame);
    // A document view with the frame on black, scrolling off, aspect-fit, flexible width and height.
    static std::shared_ptr<ui::DocumentView> webViewUsingFrame(const ui::Rect& frame);

    // The pixel size at which the picture fills `area` (points) aspect-fit on a screen of that scale; empty for
    // an empty area or picture.
    static ui::Size fittedPixelSize(const ui::Image& picture, ui::Size area, double scale);
    // The picture to draw at that pixel size: the picture itself when it is no larger, else a smoothed copy at it
    // (carrying the scale). For a thread other than the main one: shrinking a picture many times the cell's size
    // is the costly part.
    static std::shared_ptr<ui::Image> pictureForPixelSize(const std::shared_ptr<ui::Image>& picture, ui::Size target,
                                                          double scale);
};

class NonDicomView : public ui::View {
public:
    // initWithFrame:
    static std::shared_ptr<NonDicomView> create(const ui::Rect& frame = {});
    ~NonDicomView() override;

    const std::shared_ptr<ui::View>& nonDicomDataView() const { return _nonDicomDataView; }
    // The inner view as a picture's or a document's, when it is one.
    std::shared_ptr<ui::ImageView> imageView() const;
    std::shared_ptr<ui::DocumentView> documentView() const;
    NonDicomViewType viewType() const { return _viewType; }
    const zentile::ZTGuid::Ref& guid() const { return _guid; }
    void setGuid(zentile::ZTGuid::Ref guid) { _guid = std::move(guid); }

    // = clearViews: every subview goes (the inner view is dropped).
    void reset() { clearViews(); }
    void clearViews();
    // The inner view for the current type, added.
    void createAllViewsWithURL();
    // The inner view for the current type, with this view's frame; nullptr for NonDicomViewTypeNone.
    std::shared_ptr<ui::View> createNonDicomDataViewWithURL();
    // Stops a document view's video, then: another type replaces every subview with a new inner view; the same
    // type makes a new inner view behind the other subviews.
    void updateViewWithURL(NonDicomViewType type);

    // A line over the cell's black saying that the item cannot be shown here (a document whose decoders this
    // program lacks), centred; the next item, or clearing the views, takes it away.
    void showUnsupportedNotice(const std::string& text);
    void hideUnsupportedNotice();
    const std::shared_ptr<ui::Label>& unsupportedNotice() const { return _unsupportedNotice; }

    bool isKindOfClassNamed(std::string_view name) const override;
    void layoutSubviews() override;

private:
    NonDicomView() = default;

    std::shared_ptr<ui::View> _nonDicomDataView;
    NonDicomViewType _viewType = NonDicomViewTypeNone;
    zentile::ZTGuid::Ref _guid;
    std::shared_ptr<ui::Label> _unsupportedNotice;
};

}  // namespace orvix
