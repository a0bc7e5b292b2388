#include <gtest/gtest.h>

#include "base/DateFormatter.h"

namespace {

TEST(DateFormatTemplate, FieldsFollowTheLocalesOrderWithTheTemplatesWidths) {
    struct Case {
        std::string templ;
        std::string locale;
        std::string pattern;
    };
    const Case cases[] = {
        {"yyyyMMdd", "C", "MM/dd/yyyy"},
        {"yyyyMMdd", "POSIX", "MM/dd/yyyy"},
        {"yyMd", "C", "M/d/yy"},
        {"MMdd", "C", "MM/dd"},
        {"yyyy", "C", "yyyy"},
        {"yyyyMMdd", "xx_NOWHERE", "MM/dd/yyyy"},  // a locale the system lacks: the POSIX order
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::DateFormatter::dateFormatFromTemplate(c.templ, 0, c.locale), c.pattern)
            << c.templ << " in " << c.locale;
}

}  // namespace
