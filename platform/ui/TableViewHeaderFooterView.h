#pragma once
// The header or footer of a table section: a content view with a text label (the section's title), over an
// optional background view. Its label is its own part: appearance rules for labels in header-footer views apply.
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Label;

class TableViewHeaderFooterView : public View {
public:
    static std::shared_ptr<TableViewHeaderFooterView> create(const std::string& reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return _reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return _contentView; }
    const std::shared_ptr<Label>& textLabel() const { return _textLabel; }
    const std::shared_ptr<View>& backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TableViewHeaderFooterView() = default;

private:
    std::string _reuseIdentifier;
    std::shared_ptr<View> _contentView;
    std::shared_ptr<Label> _textLabel;
    std::shared_ptr<View> _backgroundView;
};

}  // namespace ui
