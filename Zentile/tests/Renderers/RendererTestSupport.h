/*
 * Gives the renderer tests a recorder of published events, a target layer and simple pictures with
 * known pixels. Subscribing through the recorder makes a listener that shares the recorder's two
 * lists, so an event appends a name and its argument at the same index. A test subscribes first,
 * acts, then compares the names in order or takes the argument at the index of a name.
 */
#pragma once
// Shared chunks of the renderer tests: an event recorder and a target layer the size of a view.
#include <memory>
#include <string>
#include <vector>

#include "Zentile/Events/ZTEventPublisher.h"
#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"
#include "platform/base/Data.h"
#include "platform/ui/Layer.h"

namespace renderertest {

// One listener per publisher, all writing into one shared list of names.
class Listener : public base::Object {
public:
    static std::shared_ptr<Listener> create(std::string name, std::shared_ptr<std::vector<std::string>> log,
                                            std::shared_ptr<std::vector<base::Value>> arguments) {
        // The constructor is private, so make_shared cannot reach it and the object is made with
        // new.
        auto l = std::shared_ptr<Listener>(new Listener);
        l->_name = std::move(name);
        l->_log = std::move(log);
        l->_arguments = std::move(arguments);
        return l;
    }
    void onEvent(const base::Value& argument) {
        _log->push_back(_name);
        _arguments->push_back(argument);
    }

private:
    Listener() = default;
    std::string _name;
    std::shared_ptr<std::vector<std::string>> _log;
    std::shared_ptr<std::vector<base::Value>> _arguments;
};

class Events {
public:
    void listen(const std::shared_ptr<zentile::ZTEventPublisher>& publisher, const std::string& name) {
        auto listener = Listener::create(name, names, arguments);
        publisher->addSubscriber(listener, base::Selector(&Listener::onEvent, "onEvent:"));
        // The recorder holds a reference too, so a listener lives at least as long as the
        // recorder.
        _listeners.push_back(listener);
    }
    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& x : *names) n += x == name;
        return n;
    }
    void clear() {
        // Both lists are emptied in place and together: the listeners hold these same vectors, and
        // the indexes must keep matching.
        names->clear();
        arguments->clear();
    }
    std::shared_ptr<std::vector<std::string>> names = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<base::Value>> arguments = std::make_shared<std::vector<base::Value>>();

private:
    std::vector<std::shared_ptr<Listener>> _listeners;
};

inline std::shared_ptr<ui::Layer> targetOfSize(double width, double height) {
    auto layer = ui::Layer::create();
    layer->setFrame({0, 0, width, height});
    return layer;
}

}  // namespace renderertest

#include <png.h>

namespace renderertest {

// An opaque PNG of one colour, written by libpng.
inline base::Data solidPNG(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer libpng only reports the size to allocate; the row stride of 0 means tightly
    // packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    // The second call sets size to the bytes written, so any surplus is cut off.
    out.resize(size);
    return base::Data(std::move(out));
}

// Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8040 gives 255, 128
// and 64.
inline int red(std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
inline int green(std::uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
inline int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

}  // namespace renderertest
