#pragma once

namespace zentile {
// What a cine view tells its owner: a single finger lifted from it. Required: the view sends it without asking.
class ZTCineViewDelegate {
public:
    virtual ~ZTCineViewDelegate() = default;
    virtual void cineViewSingleTouch() = 0;
};

}  // namespace zentile
