/*
 * Writes a small PDF by hand, from content stream and objects to cross-reference table and
 * trailer, and keeps the bytes for later calls. Offsets are noted while the objects are written,
 * so the text can change without adjusting the table.
 */
#pragma once
// A one-page PDF letter of text lines and a few filled shapes, like a scanned report, for the benchmarks that draw
// PDF pages.
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline const std::string& letterPdf() {
    static const std::string bytes = [] {
        // TL sets a line step of 14, and the ' operator steps down before it shows a line. The 45
        // baselines therefore run from 726 to 110.
        std::string stream = "BT /F1 11 Tf 72 740 Td 14 TL ";
        for (int i = 0; i < 45; ++i) stream += "(Line " + std::to_string(i) + " of the report, findings and impressions) '";
        stream += " ET 0.3 g 72 60 200 80 re f 0.6 g 320 60 200 80 re f";
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
        std::string out = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // Taken before the object's header is written, because the table must point at "1 0
            // obj" itself. The first offset is 9, the length of the "%PDF-1.4" line.
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets) {
            char line[24];
            // A table entry must be exactly 20 bytes, which is why a space precedes the newline;
            // readers locate entries by multiplying.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }();
    return bytes;
}

}  // namespace bench
