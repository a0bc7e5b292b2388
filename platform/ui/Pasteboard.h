#pragma once
// The general pasteboard: the one text a copy action leaves for the user to paste elsewhere. While SDL's video is
// up (the desktop backend) the text also goes to the desktop's clipboard, so it can be pasted into another
// program; headless it stays in the process. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace ui {

class Pasteboard : public base::Object {
public:
    static std::shared_ptr<Pasteboard> generalPasteboard();

    std::optional<std::string> string() const { return _string; }
    void setString(const std::string& text);

private:
    Pasteboard() = default;
    std::optional<std::string> _string;
};

}  // namespace ui
