#pragma once

#include <string>
#include <vector>

namespace refserver {

// One part of the response stream.
struct Part {
    std::string contentType;
    std::string contentDescription;
    std::string contentParameters; // the "Content-Parameters" value; left out when empty
    std::string data;
};

// Frames parts as one batch of the response stream, the way the clients' stream parser reads it:
//   CR LF, then for each part: B CR LF, header lines, CR LF, body, CR LF; then B "--" CR LF.
// B is the whole boundary line (with its leading "--"). The next batch begins with its own CR LF.
std::string frameBatch(const std::string& boundary, const std::vector<Part>& parts);

// A header value must stay on its line, or it would break the framing of every later part.
bool isSafeHeaderValue(const std::string& value);

} // namespace refserver
