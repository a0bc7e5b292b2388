// The help documents seen from outside: signed-in only but for the contact page, the light-test patterns exactly
// as large as asked within their bounds, and a route's scripted delay.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace refserver::test;

namespace {

// Checks the help routes over HTTP: who may read each document, what the user guide says, which
// pattern sizes are accepted and how a scripted delay behaves. GoogleTest builds a fresh fixture
// for each test, so each starts its own ServerProcess and no scripted delay or request record
// carries over. SetUp signs in first and keeps the cookie that get() sends. Calls made directly on
// http go out without it, which is how the tests ask anonymously and reach the control routes.
class HelpDocumentsTest : public ::testing::Test {
protected:
    HelpDocumentsTest() : http("127.0.0.1", server.port()) {}

    void SetUp() override {
        auto signedIn = demoSignInCookie(http);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // cookie.
        ASSERT_TRUE(signedIn) << "the demo user signs in";
        cookie = *signedIn;
    }
    httplib::Result get(const std::string& target) { return http.Get(target, cookie); }
    // Width and height from a PNG's header; {0, 0} for anything else.
    static std::pair<int, int> pngSize(const std::string& body) {
        // Width sits at byte 16 and height at 20, so 24 bytes are needed. The comparison starts at
        // 1 because a PNG's first byte, 0x89, is not text.
        if (body.size() < 24 || body.compare(1, 3, "PNG") != 0) return {0, 0};
        // Reads four bytes, highest first: 1008 arrives as 00 00 03 F0, giving 3 * 256 + 240.
        // Without the casts, F0 in a signed char would turn into -16 and spoil the result.
        auto word = [&](std::size_t at) {
            return (static_cast<unsigned char>(body[at]) << 24) | (static_cast<unsigned char>(body[at + 1]) << 16) |
                   (static_cast<unsigned char>(body[at + 2]) << 8) | static_cast<unsigned char>(body[at + 3]);
        };
        return {word(16), word(20)};
    }

    // Must stay declared before http: members are initialised in this order, and http's
    // initialiser asks server for its port.
    ServerProcess server;
    httplib::Client http;
    httplib::Headers cookie;
};

TEST_F(HelpDocumentsTest, DocumentsAnswerSignedInClientsButTheContactPageAnyone) {
    struct Case {
        std::string target, type;
        bool open;
    };
    const Case cases[] = {
        {"/zentile/documentation/orvix/ifu.txt", "text/plain; charset=utf-8", false},
        {"/zentile/documentation/orvix/userguide/index.html", "text/html; charset=utf-8", false},
        {"/zentile/documentation/orvix/userguide.pdf", "application/pdf", false},
        {"/zentile/documentation/regulatory/ios", "text/html; charset=utf-8", false},
        {"/zentile/documentation/orvix/tg18/orvix/TG18CT_8x8.png", "image/png", false},
        {"/contact/", "text/html; charset=utf-8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto anonymous = http.Get(c.target);
        ASSERT_TRUE(anonymous);
        EXPECT_EQ(anonymous->status, c.open ? 200 : 401);
        auto signedIn = get(c.target);
        ASSERT_TRUE(signedIn);
        EXPECT_EQ(signedIn->status, 200);
        EXPECT_EQ(signedIn->get_header_value("Content-Type"), c.type);
        EXPECT_FALSE(signedIn->body.empty());
    }
    // Searching backwards from position 0 can match only at the very start of the body. The index
    // picks the PDF row, so a row inserted above it must change it.
    EXPECT_EQ(get(cases[2].target)->body.rfind("%PDF-1.4", 0), 0u);
}

// The user guide tells the gestures the application's own help names, the desktop's mouse and keys among them, and
// no gesture the viewer does not have.
TEST_F(HelpDocumentsTest, TheUserGuideTellsTheViewersTouchAndDesktopGestures) {
    auto guide = get("/zentile/documentation/orvix/userguide/index.html");
    ASSERT_TRUE(guide);
    ASSERT_EQ(guide->status, 200);
    for (const char* phrase : {"drag one finger", "Control + Shift drag", "tap, hold and drag", "double click, hold and drag",
                               "pinch", "Control + wheel, or Control drag", "click the top or bottom fifth",
                               "Page Up", "Page Down", "Home and End", "Escape closes", "Delete removes"})
        EXPECT_NE(guide->body.find(phrase), std::string::npos) << phrase;
    EXPECT_EQ(guide->body.find("swipe"), std::string::npos) << "the viewer has no swipe between series";
    EXPECT_EQ(guide->body.find("Drag to change window and level"), std::string::npos);
}

TEST_F(HelpDocumentsTest, PatternsComeInTheSizeAskedForWithinTheirBounds) {
    struct Case {
        std::string name;
        int status;
        std::pair<int, int> size;
    };
    // Each side is tried at both ends of its range, 1 and 4096. A side of 0, one above 4096 or one
    // that is no number gives 400, but an unknown pattern name gives 404.
    const Case cases[] = {
        {"TG18CT_640x1008", 200, {640, 1008}}, {"TG18MP_1136x512", 200, {1136, 512}},
        {"TG18CT_1x4096", 200, {1, 4096}},     {"TG18MP_4096x1", 200, {4096, 1}},
        {"TG18CT_0x10", 400, {0, 0}},          {"TG18CT_4097x10", 400, {0, 0}},
        {"TG18CT_10x99999", 400, {0, 0}},      {"TG18CT_abcx10", 400, {0, 0}},
        {"TG18CT_x10", 400, {0, 0}},           {"TG18XX_10x10", 404, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = get("/zentile/documentation/orvix/tg18/orvix/" + c.name + ".png");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(pngSize(result->body), c.size);
    }
    // The two pages differ, and neither is one flat grey.
    const auto contrast = get("/zentile/documentation/orvix/tg18/orvix/TG18CT_64x64.png")->body;
    const auto ramps = get("/zentile/documentation/orvix/tg18/orvix/TG18MP_64x64.png")->body;
    EXPECT_NE(contrast, ramps);
    EXPECT_GT(contrast.size(), 80u);
}

TEST_F(HelpDocumentsTest, ARoutesScriptedDelayHoldsItsAnswers) {
    ASSERT_EQ(http.Post("/_control/catalogue?delayMs.ifu=400", "", "text/plain")->status, 200);
    const auto started = std::chrono::steady_clock::now();
    auto slow = get("/zentile/documentation/orvix/ifu.txt");
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
    // Only the lower bound is checked, so a slow machine cannot fail this.
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    for (const char* bad : {"delayMs.ifu=-1", "delayMs.ifu=600001", "delayMs.ifu=soon"})
        EXPECT_EQ(http.Post(std::string("/_control/catalogue?") + bad, "", "text/plain")->status, 400) << bad;
    ASSERT_EQ(http.Post("/_control/catalogue?delayMs.ifu=0", "", "text/plain")->status, 200);
    auto recorded = http.Get("/_control/catalogue")->body;
    // Just the timed request counts for the route; the control posts that name ifu do not.
    EXPECT_EQ(xpathCount(recorded, "/requests/request[@route='ifu']"), 1);
}

} // namespace
