#pragma once
// The writer's output: appends to a std::string through a cursor of its own. The writer appends many small
// fragments (a bracket, a name, a quote), and going through std::string::append for each costs more than the copy.
// The string is sized to what was written when the output is destroyed.
#include <cstring>
#include <string>
#include <string_view>

namespace zentile {

class ZTXmlOutput {
public:
    explicit ZTXmlOutput(std::string& out)
        : _out(out), _used(out.size()), _data(out.data()), _capacity(out.size()) {}
    ~ZTXmlOutput() { _out.resize(_used); }
    ZTXmlOutput(const ZTXmlOutput&) = delete;
    ZTXmlOutput& operator=(const ZTXmlOutput&) = delete;

    [[gnu::always_inline]] void put(char c) {
        if (_used == _capacity) grow(1);
        _data[_used++] = c;
    }
    [[gnu::always_inline]] void put(std::string_view text) {
        const std::size_t n = text.size();
        if (n > _capacity - _used) grow(n);
        char* to = _data + _used;
        const char* from = text.data();
        // Names, brackets and short values: two overlapping word copies beat a call into memcpy.
        if (n >= 8 && n <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n < 4) {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, from, n);
        }
        _used += n;
    }
    void put(const std::string& text) { put(std::string_view(text)); }
    template <std::size_t N>
    void put(const char (&literal)[N]) {
        put(std::string_view(literal, N - 1));
    }
    // Direct writing: room for at least `count` bytes at the returned cursor; `commit` takes the cursor after
    // the last byte written.
    [[gnu::always_inline]] char* claim(std::size_t count) {
        if (count > _capacity - _used) grow(count);
        return _data + _used;
    }
    [[gnu::always_inline]] void commit(char* end) { _used = static_cast<std::size_t>(end - _data); }

    void repeat(char c, std::size_t count) {
        if (count > _capacity - _used) grow(count);
        std::memset(_data + _used, c, count);
        _used += count;
    }

private:
    // Makes room for `needed` more bytes. The new room is not filled first: every byte of it is written before
    // the string is read.
    [[gnu::noinline]] void grow(std::size_t needed);

    std::string& _out;
    std::size_t _used;
    char* _data;
    std::size_t _capacity;
};

}  // namespace zentile
