// The help documents of the application's HTTP interface: the intended-use text, the user guide in HTML and PDF,
// the regulatory page, the maker's contact page and the ambient-light test's patterns. They are catalogue routes:
// recorded, scripted and (but for the contact page) signed-in only, like the rest of the catalogue.
#include "CatalogueInterface.h"
#include "Rendering.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <regex>
#include <vector>

namespace refserver {

namespace {

// Caps the memory of one request: at one byte a pixel, the largest pattern takes 4096 * 4096
// bytes, 16 MiB, before PNG encoding.
constexpr int kMaxPatternSide = 4096;

const char* kIfuText =
    "Indications for Use\n\n"
    "The application displays medical images and reports that the imaging server renders, for review by trained "
    "healthcare professionals. It is not intended for diagnosis on devices whose display has not passed the "
    "ambient-light test in the viewing conditions of use.\n";

const char* kUserGuideHtml =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>User Guide</title></head><body>"
    "<h1>User Guide</h1><p>Sign in to a server, search for a study and open its series in the viewer.</p>"
    "<h2>Gestures</h2><p>On a touch screen, and with the mouse and the keyboard on a desktop:</p><ul>"
    "<li>Scroll through the slices: drag one finger; on a desktop, drag.</li>"
    "<li>Pan: move two fingers together; on a desktop, Control + Shift drag.</li>"
    "<li>Window and level: tap, hold and drag; on a desktop, double click, hold and drag.</li>"
    "<li>Zoom: pinch; on a desktop, Control + wheel, or Control drag.</li>"
    "<li>One slice: tap the top or bottom fifth of the image; on a desktop, click the top or bottom fifth.</li>"
    "<li>Step through the slices on a desktop: the wheel, Up, Down, Page Up and Page Down; Home and End go to the "
    "first and the last.</li>"
    "<li>Escape closes the menu, the popover or the screen; Delete removes the measurement.</li>"
    "</ul></body></html>";

const char* kRegulatoryHtml =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Regulatory information</title></head><body>"
    "<h1>Regulatory information</h1><p>Server-provided labelling for this release.</p></body></html>";

const char* kContactHtml =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Contact Us</title></head><body>"
    "<h1>Contact Us</h1><p>Write to the support desk of your imaging server's provider.</p></body></html>";

// Sets status, body and type together; the error answers rely on the plain-text default.
void answer(httplib::Response& res, int status, const std::string& text, const char* type = "text/plain") {
    res.status = status;
    res.set_content(text, type);
}

// A side of 1 to kMaxPatternSide pixels written in decimal digits; nullopt otherwise.
std::optional<int> side(const std::string& text) {
    // These tests come before std::stoi, which would throw on empty or non-numeric text or on a
    // number too large for int. Four digits are enough for kMaxPatternSide, and leading zeros are
    // accepted, so "0064" is 64.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(text);
    // Catches what four digits still let through, such as "0" and "5000".
    if (value < 1 || value > kMaxPatternSide) return std::nullopt;
    return value;
}

// The contrast pattern: a 4 x 4 grid of grey patches from dark to light, each with a small square two levels
// brighter at its centre and one two levels darker beside it.
std::vector<uint8_t> contrastPattern(int width, int height) {
    // One grey byte per pixel, row after row without gaps: pixel (x, y) is at y * width + x. The
    // cast makes the multiplication run in size_t.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division splits each side into quarters: at width 100, x from 0 to 24 is
            // column 0, 25 to 49 is column 1, and 99 is column 3.
            const int column = std::min(3, x * 4 / width), row = std::min(3, y * 4 / height);
            // Patches brighten by 14 levels from left to right and on into the next row, from 16
            // up to 16 + 15 * 14 = 226. Row 1, column 2 has 16 + 6 * 14 = 100.
            const int level = 16 + (row * 4 + column) * 14;
            // Evaluated from left to right: x * 4 % width is what remains of x within its patch,
            // scaled by four, and the second * 4 / width cuts that into quarters. At width 100, x
            // = 35 gives 140 % 100 = 40, then 160 / 100 = 1.
            const int cx = x * 4 % width * 4 / width, cy = y * 4 % height * 4 / height;  // position in the patch, 0-3
            int value = level;
            // The brighter square is the cell up and left of the patch's middle, the darker one
            // the cell down and right of it, so they touch at a corner. A patch of level 100 holds
            // squares of 102 and 98.
            if (cy == 1 && cx == 1) value += 2;
            if (cy == 2 && cx == 2) value -= 2;
            // Values run from 14 to 228, so they fit the byte.
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return pixels;
}

// The multi-purpose pattern: horizontal bands of grey ramps (a smooth one, then ones of 16 and of 64 steps) with
// dark tick marks between the bands.
std::vector<uint8_t> multiPurposePattern(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const int band = std::min(3, y * 4 / height);
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the last column reach exactly 255. A single column would
            // divide by zero, so it gets 0.
            const int ramp = width > 1 ? x * 255 / (width - 1) : 0;
            int value = ramp;
            // Rounding down to a multiple makes the steps: a ramp value of 203 becomes 192 with 16
            // steps here and 200 with 64 steps in the next band. Band 0 keeps the smooth ramp.
            if (band == 1) value = ramp / 16 * 16;
            if (band == 2) value = ramp / 4 * 4;
            // The last band is the smooth ramp reversed, bright on the left.
            if (band == 3) value = 255 - ramp;
            // Blackens full-width lines at the top of each band, the first included; they thicken
            // with the height, from one row at 400 to ten at 4096. At height 4 each row starts a
            // band and the whole picture would turn black, so images under 8 rows get no lines.
            if (height >= 8 && y * 4 % height < std::max(1, height / 100)) value = 0;
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value);
        }
    }
    return pixels;
}

}  // namespace

// Compares the route name given in installHelpRoutes, not the URL path, so the name "contact" has
// to be changed in both places together.
bool CatalogueInterface::isOpenRoute(const std::string& route) { return route == "contact"; }

void CatalogueInterface::installHelpRoutes(httplib::Server& http) {
    // Turns a member function into a callback that goes through serve instead of calling the
    // handler directly. The inner lambda copies its captures because it outlives this call; name
    // may stay a bare pointer because string literals are passed.
    auto route = [this](const char* name, Handler handler) {
        return [this, name, handler](const httplib::Request& req, httplib::Response& res) {
            serve(name, false, handler, req, res);
        };
    };
    http.Get("/zentile/documentation/orvix/ifu.txt", route("ifu", &CatalogueInterface::handleIfu));
    http.Get("/zentile/documentation/orvix/userguide/index.html", route("userguide", &CatalogueInterface::handleUserGuide));
    http.Get("/zentile/documentation/orvix/userguide.pdf", route("userguidepdf", &CatalogueInterface::handleUserGuidePdf));
    http.Get("/zentile/documentation/regulatory/ios", route("regulatory", &CatalogueInterface::handleRegulatory));
    http.Get("/contact/", route("contact", &CatalogueInterface::handleContact));
    // The groups are folder, page, width and height: "TG18CT_1024x768.png" yields "TG18CT", "1024"
    // and "768". Width and height may match empty or non-numeric text, so that a malformed size
    // still reaches handleLightTest and gets its 400.
    http.Get(R"(/zentile/documentation/orvix/tg18/([^/]+)/([^/_]+)_([^/x]*)x([^/.]*)\.png)",
             route("lighttest", &CatalogueInterface::handleLightTest));
}

void CatalogueInterface::handleIfu(const httplib::Request&, httplib::Response& res) {
    answer(res, 200, kIfuText, "text/plain; charset=utf-8");
}

void CatalogueInterface::handleUserGuide(const httplib::Request&, httplib::Response& res) {
    answer(res, 200, kUserGuideHtml, "text/html; charset=utf-8");
}

void CatalogueInterface::handleUserGuidePdf(const httplib::Request&, httplib::Response& res) {
    answer(res, 200, pdfDocument("User Guide"), "application/pdf");
}

void CatalogueInterface::handleRegulatory(const httplib::Request&, httplib::Response& res) {
    answer(res, 200, kRegulatoryHtml, "text/html; charset=utf-8");
}

void CatalogueInterface::handleContact(const httplib::Request&, httplib::Response& res) {
    answer(res, 200, kContactHtml, "text/html; charset=utf-8");
}

void CatalogueInterface::handleLightTest(const httplib::Request& req, httplib::Response& res) {
    const std::string page = req.matches[2];
    const auto width = side(req.matches[3]), height = side(req.matches[4]);
    // The size is checked before the page name, so an unknown page with a bad size answers 400,
    // not 404. Both values must be present before they are dereferenced below.
    if (!width || !height) {
        answer(res, 400, "Width and height run from 1 to " + std::to_string(kMaxPatternSide) + " pixels");
        return;
    }
    if (page == "TG18CT") {
        res.set_content(encodePng(contrastPattern(*width, *height), *width, *height), "image/png");
    } else if (page == "TG18MP") {
        res.set_content(encodePng(multiPurposePattern(*width, *height), *width, *height), "image/png");
    } else {
        answer(res, 404, "No pattern " + page);
    }
}

} // namespace refserver
