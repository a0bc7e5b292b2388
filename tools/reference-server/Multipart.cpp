/*
 * Joins parts into the text of one batch. Header values are copied as they come, so
 * isSafeHeaderValue has to be asked before they get here.
 */
#include "Multipart.h"

namespace refserver {

std::string frameBatch(const std::string& boundary, const std::vector<Part>& parts) {
    std::string out = "\r\n";
    for (const Part& part : parts) {
        out += boundary;
        out += "\r\n";
        out += "Content-Type: " + part.contentType + "\r\n";
        // Counts the body alone, not the CR LF written after it.
        out += "Content-Length: " + std::to_string(part.data.size()) + "\r\n";
        out += "Content-Description: " + part.contentDescription + "\r\n";
        if (!part.contentParameters.empty()) {
            out += "Content-Parameters: " + part.contentParameters + "\r\n";
        }
        out += "\r\n";
        out += part.data;
        out += "\r\n";
    }
    // Written even without parts; a boundary "--b" closes as "--b--".
    out += boundary;
    out += "--\r\n";
    return out;
}

bool isSafeHeaderValue(const std::string& value) {
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

} // namespace refserver
