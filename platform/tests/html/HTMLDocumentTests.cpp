// Pages whose markup would build a tree too deep for the layout, that are more parse error than page, whose tables
// (HTML or CSS ones) hold too many cells, or whose style sheets nest their blocks too deeply or ask too much of the
// layout's selectors, are refused with the reason before litehtml builds anything; markup that only looks deep,
// because HTML closes its elements where the tags do not or reads them as text, is laid out; the first look at the
// markup reads as text only what the parser reads as text; and a span on any element shown as a table cell stays
// bounded.
#include <gtest/gtest.h>

#include <string>

#include "platform/html/HTMLDocument.h"
#include "platform/html/HTMLMarkupShape.h"

namespace {

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// Paragraphs that each leave a bold element of its own open: every paragraph reopens all of them.
std::string reopened(int paragraphs) {
    std::string out;
    for (int i = 0; i < paragraphs; ++i) out += "<p><b id=" + std::to_string(i) + ">bold</p>";
    return out;
}

struct Refusal {
    const char* what;
    std::string html;
    const char* reason;
};

template <std::size_t N>
void expectRefused(const Refusal (&cases)[N]) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(ui::HTMLDocument::create(c.html, std::nullopt, &error), nullptr);
        EXPECT_EQ(error, c.reason);
    }
}

TEST(HTMLDocument, MarkupThatBuildsTooDeepATreeOrIsMostlyErrorsIsRefused) {
    const char* deep = "The page nests its elements too deeply to lay out.";
    const Refusal cases[] = {
        {"self-closed elements that hold content", repeated("<div/>", 50000), deep},
        {"closing tags that close nothing", repeated("<div></x>", 50000), deep},
        {"closing tags beyond a table cell, which closes nothing", repeated("<div><table><td></div>", 60), deep},
        {"comments that end where they start", repeated("<!--><div>", 300), deep},
        {"formatting elements reopened in each paragraph", reopened(300), deep},
        {"stray closing tags", "<div>" + repeated("</x>", 20000), "The page's markup is too damaged to lay out."},
        {"style blocks inside one another", "<style>" + repeated("@media screen {", 100000) + "</style>x",
         "The page's style sheet nests too deeply to lay out."},
    };
    expectRefused(cases);
}

TEST(HTMLDocument, ElementsThatHTMLClosesByItselfDoNotDeepenThePage) {
    const std::string cases[] = {
        repeated("<div/>", 200) + "end",
        repeated("<p>line", 2000),
        "<ul>" + repeated("<li>item", 2000) + "</ul>",
        "<dl>" + repeated("<dt>term<dd>text", 1000) + "</dl>",
        "<select>" + repeated("<option>o", 1000) + "</select>",
        "<table>" + repeated("<tr><td>a<td>b", 300) + "</table>",
        "<table>" + repeated("<caption>c<colgroup><col><tbody><tr><td>d", 300) + "</table>",
        "<select>" + repeated("<optgroup label=g><option>o", 500) + "</select>",
        "<ruby>" + repeated("<rb>base<rt>text", 500) + "</ruby>",
        repeated("<td>no table", 1000),
        repeated("<h1>a<h2>b", 1000),
        repeated("<span>a</span></x>", 1000),
        repeated("<div><b>bold</b></div>", 1000),
        repeated("<!-- <div> -->", 1000) + repeated("<!-- <span> --!>", 1000),
        // Comments beside the page, which litehtml does not build, each read once.
        repeated("<!---->", 250000) + "<p>text",
        "<style>" + repeated("@media screen { a { color: red } }", 1000) + repeated("@media print {", 15) +
            "p { color: blue }" + repeated("}", 15) + "</style>text",
        // What the parser reads as text, whatever tags it holds.
        "<iframe>" + repeated("<div>", 1000) + "</iframe>after",
        "<noembed>" + repeated("<div>", 1000) + "</noembed>after",
        "<noframes>" + repeated("<div>", 1000) + "</noframes>after",
        "<script><!--<script></script>" + repeated("<div>", 1000) + "--></script>after",
        "<p>before<plaintext>" + repeated("<div>", 600),
        "<svg>" + repeated("<path d='M0 0 L9 9'/>", 1000) + "</svg>after",
        // Tables within the bound, and CSS that gives a table display only to the elements it names.
        "<table>" + repeated("<tr>" + repeated("<td>c", 20), 50) + "</table>",
        "<div style='display:table'>" + repeated("<p style='display:table-row'><b style='display:table-cell'>c</b>", 300) + "</div>",
        "<style>.row { display: table-row } .cell { display: table-cell }</style>" + repeated("<p>line <b>bold</b>", 500) +
            "<div style='display:table'>" + repeated("<div class=row><span class=cell>a</span></div>", 100) + "</div>",
        "<style>" + repeated("h1.title, div#main > p.note:first-child { color: red; margin: 0 } /* note */\n", 200) + "</style>x",
    };
    for (const std::string& html : cases) {
        SCOPED_TRACE(html.substr(0, 40));
        std::string error;
        auto document = ui::HTMLDocument::create(html, std::nullopt, &error);
        ASSERT_NE(document, nullptr) << error;
        EXPECT_GT(document->layout(375, 600), 0);
    }
}

std::string cssTableRows(int rows) {
    return "<style>p { display: table-row }</style><div style='display:table'>" + repeated("<p>", rows) + "</div>";
}

// Each would hold the main thread for seconds and take hundreds of megabytes to gigabytes in litehtml.
TEST(HTMLDocument, PagesWhoseBoxesTablesOrStyleSheetsWouldCostTheLayoutTooMuchAreRefused) {
    const char* boxes = "The page holds too many elements and words to lay out.";
    const char* tables = "The page's tables are too large to lay out.";
    const char* styles = "The page's style sheets are too large to lay out.";
    const char* deep = "The page nests its elements too deeply to lay out.";
    const Refusal cases[] = {
        {"one selector of ten thousand parts", "<style>" + repeated("a ", 10000) + "{ color: red }</style><a>x</a>", styles},
        {"selectors past the page's bound", "<style>" + repeated("a{}", 3000) + "</style>x", styles},
        {"selector text past the page's bound", "<style>" + repeated("div.c" + std::string(60, 'x') + ",", 1200) + "b{}</style>x", styles},
        {"declarations that matching elements copy",
         "<style>a, b, i, p, s, u, em, li, ol, ul {" + repeated("margin: 0;", 4000) + "}</style>x", styles},
        {"a sheet of comments", "<style>" + repeated("/* c */", 2000) + "</style>x", styles},
        {"rows made by CSS in a table made by CSS", cssTableRows(20000), tables},
        {"rows made only by style attributes, with no sheet",
         "<div style='display:table'>" + repeated("<p style='display: table-row'>", 6000) + "</div>", tables},
        {"rows made by a class's CSS",
         "<style>.row { display: table-row }</style><div>" + repeated("<p class=row>", 12000), tables},
        {"rows made by a selector with pseudo-classes and attributes, in a media block",
         "<style>@media screen { DIV > P.Row:first-child[data-x='a b']:not(.other) { display: table-row } }</style>"
         "<div>" + repeated("<p class='a row'>", 12000),
         tables},
        {"an HTML table past the bound", "<table>" + repeated("<tr>" + repeated("<td>x", 100), 200) + "</table>", tables},
        {"a table after an svg style element",
         "<svg><style><table><tr><td colspan=20>x" + repeated("<tr><td>x", 1000) + "</table>", tables},
        // Within the first look's bound, and so parsed: the tree the parser builds is held to the layout's.
        {"nested past the layout's bound", repeated("<div>", 300) + "x", deep},
        // litehtml makes a box of every element, word and white-space character.
        {"paragraphs of a word each", repeated("<p>x", 20000), boxes},
        {"empty elements", repeated("<b></b>", 20000), boxes},
        {"words of one paragraph", "<p>" + repeated("word ", 160000), boxes},
        {"ideographs, each a word, without a space", "<p>" + repeated("\u4e00\u9fcc", 160000), boxes},
        {"white space alone between elements, each character a box", repeated("<b></b>" + std::string(10, ' '), 15000), boxes},
        {"words apart by tabs and form feeds", "<p>" + repeated("x\ty\f", 80000), boxes},
    };
    expectRefused(cases);
}

// A user guide or a report of a few hundred kilobytes of ordinary text: headings, paragraphs with some markup, lists.
TEST(HTMLDocument, ALongOrdinaryPageIsLaidOut) {
    std::string html = "<html><head><title>User guide</title></head><body><h1>User guide</h1>\n";
    for (int section = 1; html.size() < 400 * 1024; ++section) {
        html += "<h2>Section " + std::to_string(section) + "</h2>\n<p>The examination shows <b>no acute abnormality</b> "
                "of the structures in this region, which are of normal size and attenuation without a focal lesion. "
                "Compared with the <a href=\"/reports/previous\">previous study</a> of the same region there is "
                "<i>no change</i> in the appearance of the findings described, and the ventricles, the cisterns and "
                "the sulci are of a size and a configuration that are normal for the age of the patient.</p>\n"
                "<ul><li>Drag to change window and level.</li>\n<li>Pinch to zoom, and swipe to move between the "
                "series of the study.</li>\n<li>Tap a thumbnail to open its series in the cell given input last.</li></ul>\n";
    }
    html += "</body></html>";
    std::string crlf;
    for (char c : html) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& page : {html, crlf}) {
        SCOPED_TRACE(page == html ? "line feeds" : "carriage returns and line feeds");
        // The parser makes one line feed of a carriage return and a line feed: the first look counts them as one.
        EXPECT_EQ(ui::markup::shapeOf(page, ui::HTMLDocument::kMaximumScannedDepth).boxes,
                  ui::markup::shapeOf(html, ui::HTMLDocument::kMaximumScannedDepth).boxes);
        std::string error;
        auto document = ui::HTMLDocument::create(page, std::nullopt, &error);
        ASSERT_NE(document, nullptr) << error;
        EXPECT_GT(document->layout(375, 600), 100000);
    }
}

// Pages far past the bound of boxes are refused at the first look, before the parser builds its tree.
TEST(HTMLDocument, APageFarPastTheBoundOfBoxesIsRefusedBeforeItIsParsed) {
    const std::string cases[] = {
        repeated("<p>x", 40000),
        repeated("<b></b>", 40000),
        repeated("word ", 310000),
        repeated("\u4e00", 650000),
        repeated("<svg><path/></svg>", 20000),
        repeated("<br>\n", 40000),
    };
    for (const std::string& html : cases) {
        SCOPED_TRACE(html.substr(0, 20));
        EXPECT_GT(ui::markup::shapeOf(html, ui::HTMLDocument::kMaximumScannedDepth).boxes, ui::markup::kMaximumScannedBoxes);
        std::string error;
        EXPECT_EQ(ui::HTMLDocument::create(html, std::nullopt, &error), nullptr);
        EXPECT_EQ(error, "The page holds too many elements and words to lay out.");
    }
}

// Boxes the markup alone does not show: the words that a "::before" or "::after" rule's content gives every element
// it matches (its quoted text, or an attribute that attr() copies in), and the declarations of style attributes.
// Each page here is within the bound by its elements and words alone.
TEST(HTMLDocument, BoxesThatStylesMakeCountTowardsTheBound) {
    const std::string words = repeated("w ", 400);
    const std::string tooMany = "The page holds too many elements and words to lay out.";
    const Refusal cases[] = {
        {"a before rule's text on every paragraph", "<style>p::before { content: \"" + words + "\" }</style>" +
                                                        repeated("<p>", 2000),
         tooMany.c_str()},
        {"an after rule that copies each element's title", "<style>*:after { content: attr(title) }</style>" +
                                                               repeated("<b title='" + words + "'></b>", 1000),
         tooMany.c_str()},
        {"style attributes of many declarations", repeated("<b style='" + repeated("a:b;", 80) + "'></b>", 5000),
         tooMany.c_str()},
    };
    for (const Refusal& c : cases)
        EXPECT_LE(ui::markup::shapeOf(c.html, ui::HTMLDocument::kMaximumScannedDepth).boxes, ui::markup::kMaximumBoxes)
            << c.what;
    expectRefused(cases);
    // The same rules on a page of a few elements lay out.
    std::string error;
    auto document = ui::HTMLDocument::create("<style>p::before { content: \"" + words + "\" } *:after { content: " +
                                                 "attr(title) }</style><p title='" + words + "'>x</p>",
                                             std::nullopt, &error);
    ASSERT_NE(document, nullptr) << error;
    EXPECT_GT(document->layout(375, 600), 0);
}

// The first look bounds the parser's own work, which grows with the depth of its stack: what it takes for markup must
// be at least as deep as what the parser builds, also where the parser reads tags as text only in some places.
TEST(HTMLDocument, TheFirstLookAtTheMarkupFindsWhatTheParserNestsAfterItsTextElements) {
    const int limit = ui::HTMLDocument::kMaximumScannedDepth;
    const std::string cases[] = {
        repeated("<div><iframe></div><iframe></iframe>", 2000),
        repeated("<div><noembed></div><noembed></noembed>", 2000),
        repeated("<div><noframes></div><noframes></noframes>", 2000),
        repeated("<div><script><!--<script></script></div>--></script>", 2000),
        repeated("<div><script></scripts></div></script>", 2000),
        "<svg><style>" + repeated("<div>", 2000),
        "<svg><title><style></style></title><script>" + repeated("<p><div>", 2000),
        "<math><mi><style><!--</style>" + repeated("<div>", 2000) + "-->",
        "<svg><![CDATA[ > <style> ]]>" + repeated("<div>", 2000),
        "<select><iframe></select>" + repeated("<div>", 2000) + "</iframe>",
    };
    for (const std::string& html : cases) {
        SCOPED_TRACE(html.substr(0, 60));
        EXPECT_GT(ui::markup::shapeOf(html, limit).depth, limit);
        std::string error;
        EXPECT_EQ(ui::HTMLDocument::create(html, std::nullopt, &error), nullptr);
        EXPECT_EQ(error, "The page nests its elements too deeply to lay out.");
    }
}

// Before the bound, the first page asked litehtml for a grid of a billion columns (many gigabytes, then a failure).
TEST(HTMLDocument, ASpanOnAnElementShownAsATableCellIsBounded) {
    const std::string cells[] = {
        "<div style='display:table'><div style='display:table-row'>"
        "<div style='display:table-cell' colspan=999999999>x</div></div></div>",
        "<div style='display:table'><div style='display:table-row'>"
        "<li style='display:table-cell' colspan=\"99999999\" rowspan='99999999'>y</li></div></div>",
    };
    for (const std::string& html : cells) {
        SCOPED_TRACE(html);
        std::string error;
        auto document = ui::HTMLDocument::create(html, std::nullopt, &error);
        ASSERT_NE(document, nullptr) << error;
        EXPECT_GT(document->layout(375, 600), 0);
    }
}

}  // namespace
