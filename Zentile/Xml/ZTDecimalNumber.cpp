/*
 * Parses decimal text, holds it as sign, digits and a power of ten, and turns it back into plain
 * text or a double. Values from text and from a mantissa both end in the constructor, which trims
 * the digits and applies the range limits that the output methods, isEqual and hash build on. Zero
 * is stored as no digits, exponent 0 and no sign, and a value too large becomes "not a number"
 * instead of raising.
 */
#include "Zentile/Xml/ZTDecimalNumber.h"

#include <locale.h>

#include <limits>
#include <cstdlib>
#include <functional>

namespace zentile {

namespace {

// Bounds for the power of ten of the last stored digit, so 38 digits with exponent 127 write out
// as 165 digits.
constexpr int kMinExponent = -128;
constexpr int kMaxExponent = 127;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The Private tag lets make_shared reach a public constructor while code outside the class cannot
// name it.
ZTDecimalNumber::ZTDecimalNumber(Private, bool negative, std::string digits, int exponent, bool notANumber)
    : _negative(negative), _digits(std::move(digits)), _exponent(exponent), _notANumber(notANumber) {
    if (_notANumber) {
        _negative = false;
        _digits.clear();
        _exponent = 0;
        return;
    }
    // Keep the digits canonical: no leading zeros, no trailing zeros (moved into the exponent), at most 38.
    const auto first = _digits.find_first_not_of('0');
    if (first == std::string::npos) {
        _digits.clear();
        _exponent = 0;
        _negative = false;
        return;
    }
    _digits.erase(0, first);
    // Digits past 38 are cut, not rounded: 40 digits lose their last two and the exponent grows by
    // 2.
    if (_digits.size() > static_cast<std::size_t>(kMaxDigits)) {
        _exponent += static_cast<int>(_digits.size()) - kMaxDigits;
        _digits.resize(kMaxDigits);
    }
    // A non-zero digit is sure to be found because the first one is non-zero by now. "1200" with
    // exponent 0 becomes "12" with exponent 2.
    const auto last = _digits.find_last_not_of('0');
    _exponent += static_cast<int>(_digits.size() - 1 - last);
    _digits.resize(last + 1);
    if (_exponent > kMaxExponent) {
        _notANumber = true;  // overflow
        _digits.clear();
        _exponent = 0;
        _negative = false;
    } else if (_exponent < kMinExponent) {
        // Drop digits below the smallest exponent; a number that small reads as zero.
        const int drop = kMinExponent - _exponent;
        // "123" with exponent -130 drops two digits and keeps "1" with exponent -128; with -131
        // nothing is left.
        if (drop >= static_cast<int>(_digits.size())) {
            _digits.clear();
            _exponent = 0;
            _negative = false;
        } else {
            _digits.resize(_digits.size() - static_cast<std::size_t>(drop));
            _exponent = kMinExponent;
        }
    }
}

std::shared_ptr<ZTDecimalNumber> ZTDecimalNumber::decimalNumberWithString(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    long long exponent = 0;
    bool anyDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        digits.push_back(text[i]);
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            digits.push_back(text[i]);
            --exponent;
            anyDigit = true;
        }
    }
    if (!anyDigit) return notANumber();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent counts only when a digit follows, so "5e" and "5e+" both read as 5.
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
        if (j < text.size() && isDigit(text[j])) {
            // Growth stops once e reaches 100000, so it stays at or below 999999 and a long run of
            // digits cannot overflow it.
            long long e = 0;
            for (; j < text.size() && isDigit(text[j]); ++j)
                if (e < 100000) e = e * 10 + (text[j] - '0');
            exponent += expNegative ? -e : e;
        }
    }
    // Leading zeros only cost digits; cut them before the exponent is clamped.
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return decimalNumberWithMantissa(0, 0, false);
    digits.erase(0, first);
    if (exponent > 100000) exponent = 100000;
    if (exponent < -100000) exponent = -100000;
    return std::make_shared<ZTDecimalNumber>(Private{}, negative, std::move(digits), static_cast<int>(exponent), false);
}

std::shared_ptr<ZTDecimalNumber> ZTDecimalNumber::decimalNumberWithMantissa(std::uint64_t mantissa, int exponent,
                                                                           bool isNegative) {
    return std::make_shared<ZTDecimalNumber>(Private{}, isNegative, std::to_string(mantissa), exponent, false);
}

std::shared_ptr<ZTDecimalNumber> ZTDecimalNumber::notANumber() {
    return std::make_shared<ZTDecimalNumber>(Private{}, false, std::string(), 0, true);
}

std::string ZTDecimalNumber::stringValue() const {
    if (_notANumber) return "NaN";
    if (_digits.empty()) return "0";
    std::string out;
    if (_negative) out.push_back('-');
    if (_exponent >= 0) {
        out.append(_digits);
        out.append(static_cast<std::size_t>(_exponent), '0');
        return out;
    }
    // Counts the digits before the decimal point: "125" with exponent -1 gives 2 and "12.5"; "5"
    // with -3 gives -2 and "0.005".
    const long long point = static_cast<long long>(_digits.size()) + _exponent;
    if (point > 0) {
        out.append(_digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(_digits, static_cast<std::size_t>(point));
    } else {
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(_digits);
    }
    return out;
}

double ZTDecimalNumber::doubleValue() const {
    if (_notANumber) return std::numeric_limits<double>::quiet_NaN();
    // Created once and kept for the life of the process, so the number is read the same way under
    // any process locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text = _digits.empty() ? "0" : (_negative ? "-" : "") + _digits + "e" + std::to_string(_exponent);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

bool ZTDecimalNumber::isEqual(const base::Object* other) const {
    auto number = dynamic_cast<const ZTDecimalNumber*>(other);
    if (!number) return false;
    // Not a number equals not a number here, unlike a double NaN; 1.50 equals 1.5 since both hold
    // "15" and exponent -1.
    return _notANumber == number->_notANumber && _negative == number->_negative && _digits == number->_digits &&
           _exponent == number->_exponent;
}

std::size_t ZTDecimalNumber::hash() const { return std::hash<std::string>{}(stringValue()); }

}  // namespace zentile
