#pragma once
// A decimal number: up to 38 significant decimal digits and a power-of-ten exponent, or "not a number". Its text
// form is plain (a full stop as decimal separator, no grouping, no exponent), so values written to the state
// read back unchanged.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Object.h"

namespace zentile {

class ZTDecimalNumber : public base::Object {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr int kMaxDigits = 38;

    ZTDecimalNumber(Private, bool negative, std::string digits, int exponent, bool notANumber);

    // Parses a number in the "en_US_POSIX" way: leading white space, an optional sign, digits with an optional
    // full stop, an optional exponent; reading stops at the first character that does not fit. Text without a
    // digit gives "not a number".
    static std::shared_ptr<ZTDecimalNumber> decimalNumberWithString(std::string_view text);
    static std::shared_ptr<ZTDecimalNumber> decimalNumberWithMantissa(std::uint64_t mantissa, int exponent,
                                                                      bool isNegative);
    static std::shared_ptr<ZTDecimalNumber> notANumber();

    bool isNotANumber() const { return _notANumber; }
    std::string stringValue() const;
    double doubleValue() const;

    std::string description() const override { return stringValue(); }
    bool isEqual(const base::Object* other) const override;
    std::size_t hash() const override;

private:
    bool _negative;
    std::string _digits;  // significant digits without leading or trailing zeros; empty for zero
    int _exponent;
    bool _notANumber;
};

}  // namespace zentile
