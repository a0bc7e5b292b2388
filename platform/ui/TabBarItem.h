#pragma once
// What a tab bar shows for one controller: a title, an image and a tag. Bars follow changes through key-value
// observing ("title", "image"). Main thread only.
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace ui {

class Image;

class TabBarItem : public base::Object {
public:
    // initWithTitle:image:tag:
    static std::shared_ptr<TabBarItem> create(const std::string& title = {}, std::shared_ptr<Image> image = nullptr,
                                              int tag = 0);

    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);
    const std::shared_ptr<Image>& image() const { return _image; }
    void setImage(std::shared_ptr<Image> image);
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

private:
    TabBarItem() = default;

    std::string _title;
    std::shared_ptr<Image> _image;
    int _tag = 0;
};

}  // namespace ui
