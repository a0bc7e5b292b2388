#pragma once
// Helpers of the XML tests.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/base/Exception.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace xmltest {

using Ref = zentile::ZTXmlElement::Ref;

// A tree from text; an unparsable fixture fails the test with the parser's reason rather than crash it.
inline Ref parse(std::string_view text) {
    base::Error error;
    auto element = zentile::ZTXmlElement::createWithXMLString(text, &error);
    EXPECT_TRUE(element) << error.description() << " for " << text;
    return element;
}

}  // namespace xmltest

// What every XML test uses unqualified.
using xmltest::parse;
using xmltest::Ref;
