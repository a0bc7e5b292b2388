// Pages whose markup would build a tree too deep for the layout, that are more parse error than page, or whose style
// sheets nest their blocks too deeply, are refused with the reason before litehtml builds anything; markup that only looks deep, because HTML closes its
// elements where the tags do not, is laid out; and a span on any element shown as a table cell stays bounded.
#include <gtest/gtest.h>

#include <string>

#include "ui/HTMLDocument.h"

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

TEST(HTMLDocument, MarkupThatBuildsTooDeepATreeOrIsMostlyErrorsIsRefused) {
    struct Case {
        const char* what;
        std::string html;
        const char* reason;
    };
    const char* deep = "The page nests its elements too deeply to lay out.";
    const Case cases[] = {
        {"self-closed elements that hold content", repeated("<div/>", 50000), deep},
        {"closing tags that close nothing", repeated("<div></x>", 50000), deep},
        {"closing tags beyond a table cell, which closes nothing", repeated("<div><table><td></div>", 60), deep},
        {"comments that end where they start", repeated("<!--><div>", 300), deep},
        {"formatting elements reopened in each paragraph", reopened(300), deep},
        {"stray closing tags", "<div>" + repeated("</x>", 20000), "The page's markup is too damaged to lay out."},
        {"style blocks inside one another", "<style>" + repeated("@media screen {", 100000) + "</style>x",
         "The page's style sheet nests too deeply to lay out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(ui::HTMLDocument::create(c.html, std::nullopt, &error), nullptr);
        EXPECT_EQ(error, c.reason);
    }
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
        "<style>" + repeated("@media screen { a { color: red } }", 1000) + repeated("@media print {", 15) +
            "p { color: blue }" + repeated("}", 15) + "</style>text",
    };
    for (const std::string& html : cases) {
        SCOPED_TRACE(html.substr(0, 40));
        std::string error;
        auto document = ui::HTMLDocument::create(html, std::nullopt, &error);
        ASSERT_NE(document, nullptr) << error;
        EXPECT_GT(document->layout(375, 600), 0);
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
