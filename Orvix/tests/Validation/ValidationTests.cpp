/*
 * Checks three validation helpers: the error builder, the in-place check for non-empty text and
 * the email formatter. The two table tests run each input twice, with an error slot and with a
 * null one, so the verdict must not depend on whether the caller wants the message. The text check
 * rewrites the very value it is given, while the formatter fills a separate out-value and clears
 * it on refusal.
 */
#include <gtest/gtest.h>

#include "Orvix/Validation/DescribedErrors.h"
#include "Orvix/Validation/NonEmptyTextValidation.h"
#include "Orvix/Validation/TOVEmailFormatter.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;

TEST(ErrorHelpers, ErrorCarriesOnlyItsText) {
    auto error = tovErrorWithDomain("com.example", 7, "Something failed");
    EXPECT_EQ(error.domain, "com.example");
    EXPECT_EQ(error.code, 7);
    EXPECT_EQ(error.localizedDescription, "Something failed");
    // The whole dictionary is compared, so an extra key fails the test just as a missing text
    // does.
    EXPECT_EQ(error.userInfo, (base::Dictionary{{base::NSLocalizedDescriptionKey, "Something failed"}}));
}

class Field : public base::Object {};

TEST(NonEmptyTextValidation, TrimsBlanksAndRefusesEmptiness) {
    Field field;
    struct Case {
        base::Value value;
        bool valid;
        base::Value after;
    };
    const Case cases[] = {
        {"  \tServer One \t ", true, "Server One"},
        {"name", true, "name"},
        {" a b ", true, "a b"},
        {"  \t ", false, "  \t "},
        {"", false, ""},
        {nullptr, false, nullptr},
        {"\nline\n", true, "\nline\n"},  // only blanks and tabs are trimmed
    };
    for (const auto& c : cases) {
        base::Value value = c.value;
        base::Error error;
        EXPECT_EQ(tovValidateNonEmptyString(field, &value, &error, "Please enter a name"), c.valid) << c.value.description();
        // A refused value comes back untrimmed: two blanks and a tab stay as they were, and null
        // does not turn into an empty text.
        EXPECT_EQ(value, c.after);
        if (!c.valid) {
            EXPECT_EQ(error.domain, TOVKeyValueCodingErrorDomain);
            EXPECT_EQ(error.code, 0);
            EXPECT_EQ(error.localizedDescription, "Please enter a name");
        }
        // A fresh copy, because the first run may already have trimmed the other one.
        base::Value again = c.value;
        EXPECT_EQ(tovValidateNonEmptyString(field, &again, nullptr, "m"), c.valid);
    }
    // Faults of the caller are reported and refused.
    EXPECT_FALSE(tovValidateNonEmptyString(field, nullptr, nullptr, "m"));
    // A number is refused and left alone, not converted to the text "5".
    base::Value number(5);
    EXPECT_FALSE(tovValidateNonEmptyString(field, &number, nullptr, "m"));
    EXPECT_EQ(number, base::Value(5));
}

TEST(EmailFormatter, AcceptsWholeAddressesOnly) {
    ScopedAppBundle bundle;
    auto formatter = TOVEmailFormatter::create();
    // Stops here if there is no expression, before the table reports refusals that have nothing to
    // do with the addresses.
    ASSERT_TRUE(formatter->regex());
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"jane.doe@hospital.org", true},
        {"Jane.Doe+scans@RADIOLOGY.EXAMPLE.COM", true},
        {"a_b%c-d@sub-domain.example.museum", true},
        {"jane@example.c", false},
        {"jane@example", false},
        {"@example.org", false},
        {"jane@@example.org", false},
        {"jane doe@example.org", false},
        {"jane@example.org trailing", false},
        {"jane@example.org\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Starts filled, so the null check after a refusal passes only if the formatter cleared
        // it.
        base::Value object("previous");
        std::string error;
        EXPECT_EQ(formatter->getObjectValue(&object, c.text, &error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(object, base::Value(c.text));
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_TRUE(object.isNull());
            EXPECT_EQ(error, "Email address is invalid.");
        }
        EXPECT_EQ(formatter->getObjectValue(&object, c.text, nullptr), c.valid);
    }
    // Even a valid address is refused when there is nowhere to put the result.
    EXPECT_FALSE(formatter->getObjectValue(nullptr, "jane@example.org", nullptr));
    EXPECT_EQ(formatter->stringForObjectValue("anything"), base::Value("anything"));
}

}  // namespace
