// Built as C++23 (see the framework's CMakeLists.txt) for std::string::resize_and_overwrite: growing the output
// with resize would fill every new byte with zeros only for the writer to overwrite it.
#include "Zentile/Xml/ZTXmlOutput.h"

namespace zentile {

void ZTXmlOutput::grow(std::size_t needed) {
    std::size_t size = _out.size() * 2;
    if (size < _used + needed) size = _used + needed;
    if (size < 256) size = 256;
    _out.resize_and_overwrite(size, [](char*, std::size_t room) { return room; });
    _data = _out.data();
    _capacity = _out.size();
}

}  // namespace zentile
