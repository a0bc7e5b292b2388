#pragma once
// The client's model of the server's current layout: its views with their cells, in the order of the server's
// image cells. Built whole from the state and replaced, never changed in place once published.
#include <memory>
#include <vector>

#include "Orvix/Viewer/TOVLayoutSubViewInfo.h"
#include "platform/base/Object.h"

namespace orvix {

class TOVLayout : public base::Object {
public:
    using Ref = std::shared_ptr<TOVLayout>;

    static Ref create();

    void addSubViewInfo(TOVLayoutSubViewInfo::Ref info) { _viewsInLayout.push_back(std::move(info)); }
    const std::vector<TOVLayoutSubViewInfo::Ref>& viewsInLayout() const { return _viewsInLayout; }

    std::string description() const override;

private:
    TOVLayout() { _viewsInLayout.reserve(4); }

    std::vector<TOVLayoutSubViewInfo::Ref> _viewsInLayout;
};

}  // namespace orvix
