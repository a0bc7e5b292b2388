/*
 * Hashes an input with SHA-512 and writes the digest as grouped hexadecimal text; a small helper
 * builds that input text by text.
 */
#include "Orvix/Models/IdentityKey.h"

#include <openssl/evp.h>

namespace orvix {

std::string identityKeyForInput(std::string_view input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha512(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    // For 64 bytes this gives 2 + 128 + 16 = 146, one more than the 145 characters written.
    key.reserve(2 + 2 * length + length / 4);
    key.push_back('<');
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0 && i % 4 == 0) key.push_back(' ');
        key.push_back(hex[digest[i] >> 4]);
        key.push_back(hex[digest[i] & 0x0f]);
    }
    key.push_back('>');
    return key;
}

void appendIdentityKeyInput(std::string& input, const std::optional<std::string>& text) {
    input += text ? std::string_view(*text) : std::string_view("(null)");
}

}  // namespace orvix
