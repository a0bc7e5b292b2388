#include "platform/base/Base64.h"

#include <openssl/evp.h>

#include <array>
#include <vector>

namespace base {

std::string base64Encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock writes the whole encoding with padding and no line breaks, plus a terminating NUL.
    std::vector<unsigned char> buffer(out.size() + 1);
    int written = EVP_EncodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));
    return out;
}

std::string base64Encode(const Data& data) { return base64Encode(data.view()); }

// OpenSSL's block decoder accepts white space and keeps the padding's zero bytes in its output, so decoding is
// done here, strictly.
std::optional<Data> base64Decode(std::string_view text) {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            char c = text[i + j];
            if (c == '=') {
                // Padding only at the very end, at most two, and nothing after it.
                if (!last || j < 2) return std::nullopt;
                ++padding;
                v[j] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;
            v[j] = table[static_cast<unsigned char>(c)];
            if (v[j] < 0) return std::nullopt;
        }
        std::uint32_t group = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        if (padding == 2 && (v[1] & 0x0F)) return std::nullopt;
        if (padding == 1 && (v[2] & 0x03)) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return Data(std::move(out));
}

}  // namespace base
