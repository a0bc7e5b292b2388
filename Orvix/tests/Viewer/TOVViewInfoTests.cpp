// The layout model's value classes: what a view-list entry must carry to become a view info, and what is refused
// with which line.
#include <gtest/gtest.h>

#include "Orvix/Viewer/TOVLayout.h"
#include "Orvix/Viewer/TOVLayoutSubViewInfo.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "ViewerTestSupport.h"
#include "platform/base/Exception.h"

using namespace zentile;
using namespace orvix;

namespace {

using viewertest::guidText;
using viewertest::xml;

// Each row goes through TOVViewInfo::create(). A refusal gives null and one error line naming the
// first thing that is wrong: the identifier in the element name, the Type child or the ViewName
// child. The broken identifiers are one digit short, one digit long, under another prefix, or of
// the right length without being hexadecimal.
TEST(TOVViewInfoTest, AnEntryNeedsAGuidNameATypeAndAViewName) {
    const std::string guid = guidText(7);
    struct Case {
        std::string element;
        bool accepted;
        std::string logLine;  // the error line of a refusal
    } cases[] = {
        {viewertest::viewEntry(guid, "2d", "/Single2DView"), true, ""},
        // An empty text is there: only a missing child is refused.
        {viewertest::viewEntry(guid, "", ""), true, ""},
        // Upper-case digits name the same identifier.
        {"<GUID-" + std::string("0000000A-0000-4000-8000-00000000000A") + "><Type>3d</Type><ViewName>v</ViewName></GUID-" +
             "0000000A-0000-4000-8000-00000000000A>",
         true, ""},
        {"<GUID-" + guid.substr(0, 35) + "><Type>2d</Type><ViewName>v</ViewName></GUID-" + guid.substr(0, 35) + ">",
         false, "ERROR Failed to parse view guid in TOVViewInfo"},
        {"<GUID-" + guid + "0><Type>2d</Type><ViewName>v</ViewName></GUID-" + guid + "0>", false,
         "ERROR Failed to parse view guid in TOVViewInfo"},
        {"<VIEW-" + guid + "><Type>2d</Type><ViewName>v</ViewName></VIEW-" + guid + ">", false,
         "ERROR Failed to parse view guid in TOVViewInfo"},
        // 41 characters, "GUID-" and no identifier.
        {"<GUID-zzzzzzzz-0000-4000-8000-000000000000><Type>2d</Type><ViewName>v</ViewName>"
         "</GUID-zzzzzzzz-0000-4000-8000-000000000000>",
         false, "ERROR Failed to parse view guid in TOVViewInfo"},
        {"<GUID-" + guid + "><ViewName>v</ViewName></GUID-" + guid + ">", false,
         "ERROR Failed to parse view type in TOVViewInfo"},
        {"<GUID-" + guid + "><Type>2d</Type></GUID-" + guid + ">", false,
         "ERROR Failed to parse view name in TOVViewInfo"},
    };
    // The capture is made anew for each row, so error lines of an earlier refusal cannot count for
    // a later one.
    for (const auto& c : cases) {
        orvixtest::LogCapture log;
        auto info = TOVViewInfo::create(*xml(c.element));
        EXPECT_EQ(bool(info), c.accepted) << c.element;
        if (c.accepted) {
            EXPECT_TRUE(log.linesStartingWith("ERROR").empty()) << c.element;
            continue;
        }
        // The whole list is compared, so a refusal that logs a second error line fails as well as
        // one that logs none.
        EXPECT_EQ(log.linesStartingWith("ERROR"), std::vector<std::string>{c.logLine}) << c.element;
    }

    auto info = TOVViewInfo::create(*xml(viewertest::viewEntry(guid, "MipMprThickSlab", "/MipMprView/ThickSlabPane")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->viewguid()->stringValue(), guid);
    EXPECT_EQ(info->type(), "MipMprThickSlab");
    EXPECT_EQ(info->name(), "/MipMprView/ThickSlabPane");
    // A view-list entry names no cell, so the cell identifier stays empty.
    EXPECT_FALSE(info->cellguid());

    // The identifier comes from the element's name alone; this element has no children and would
    // not do for create(). The text comes back in lower case, which matters wherever it serves as
    // a key.
    auto upper = TOVViewInfo::guidForXml(*xml("<GUID-0000000A-0000-4000-8000-00000000000A/>"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->stringValue(), "0000000a-0000-4000-8000-00000000000a");
}

TEST(TOVViewInfoTest, ThereIsNoViewInfoWithoutItsValues) {
    try {
        TOVViewInfo::create();
        // Reached only if create() returns instead of throwing.
        FAIL() << "plain creation made a view info";
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.name(), base::NSInternalInconsistencyException);
        EXPECT_EQ(exception.reason(), "-[TOVViewInfo init] not supported");
    }
}

// The layout keeps its sub-views in the order they were added, and a sub-view made without values
// has no view info and an empty rectangle.
TEST(TOVLayoutTest, SubViewsKeepTheirOrderAndAPlainOneIsEmpty) {
    auto empty = TOVLayoutSubViewInfo::create();
    EXPECT_FALSE(empty->viewInfo());
    EXPECT_EQ(empty->viewRect(), ui::Rect());

    auto layout = TOVLayout::create();
    EXPECT_TRUE(layout->viewsInLayout().empty());
    // Name and width both carry n, so a swapped entry or a rectangle paired with the wrong view
    // shows up. The third entry, for example, is "/v3" with width 3.
    for (int n = 1; n <= 5; ++n) {
        layout->addSubViewInfo(TOVLayoutSubViewInfo::create(
            TOVViewInfo::create(ZTGuid::guidWithString(guidText(n)), "2d", "/v" + std::to_string(n)),
            ui::Rect(0, 0, n, 1)));
    }
    // A fatal check, because the loop below indexes five entries.
    ASSERT_EQ(layout->viewsInLayout().size(), 5u);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(layout->viewsInLayout()[n - 1]->viewInfo()->name(), "/v" + std::to_string(n));
        EXPECT_EQ(layout->viewsInLayout()[n - 1]->viewRect().size.width, n);
    }
}

}  // namespace
