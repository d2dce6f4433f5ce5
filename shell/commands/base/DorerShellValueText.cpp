/*
 * Converts between the bytes of a settings item and the text users type or read, chosen by value
 * type. Parsing first checks the shape strictly with isHexForm, allOf and isDecimalNumber, and
 * only then calls strtoull, strtoll, strtof or strtod, so spaces, plus signs and trailing text
 * that the C functions would tolerate are refused. Integers are then written little-endian at the
 * type's width. Formatting reads little-endian bytes back, zero-pads short values and sign-extends
 * the signed types. parseByteList reuses the unsigned reader with a limit of 255 per piece and
 * keeps nothing when any piece fails.
 */
#include "DorerShellValueText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "DorerShellFormat.h"
#include "EDorerValueType.h"

namespace NDorerShellValueText {

namespace {

bool allOf(const std::string& text, size_t from, int (*test)(int)) {
    // An empty range is false, so "" is not all digits and "0x" is not hexadecimal.
    if (from >= text.size()) return false;
    for (size_t i = from; i < text.size(); ++i) {
        if (!test(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool isHexForm(const std::string& text) {
    // At least one hexadecimal digit must follow the prefix.
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && allOf(text, 2, isxdigit);
}

// Read with base 0, so a leading 0 is octal; digits the base cannot take ("09") do not fit.
bool readUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
    // The shape check keeps strtoull from accepting "-1" (which it would negate and wrap), "+5" or
    // " 5".
    if (!isHexForm(text) && !allOf(text, 0, isdigit)) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long read = strtoull(text.c_str(), &end, 0);
    // "09" is read as octal, stops at the "9" and leaves end off the terminator, so it fails.
    if (errno == ERANGE || *end != '\0' || read > max) return false;
    value = read;
    return true;
}

bool readSigned(const std::string& text, int64_t min, int64_t max, int64_t& value) {
    // Only decimal may carry a minus sign, so "-0x10" is refused.
    const bool negativeDecimal = text.size() > 1 && text[0] == '-' && allOf(text, 1, isdigit);
    if (!negativeDecimal && !isHexForm(text) && !allOf(text, 0, isdigit)) return false;
    errno = 0;
    char* end = nullptr;
    const long long read = strtoll(text.c_str(), &end, 0);
    if (errno == ERANGE || *end != '\0' || read < min || read > max) return false;
    value = read;
    return true;
}

// An optionally signed decimal number with an optional fraction and exponent (the stream form
// getk prints for large and small values).
bool isDecimalNumber(const std::string& text) {
    // Digits are counted across the integer part and the fraction together, so "5." and ".5" pass
    // but "." alone or "-" does not.
    size_t i = 0, digits = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        // An empty exponent tail fails allOf, so "1e" and "1e+" are refused.
        if (!allOf(text.substr(i), 0, isdigit)) return false;
        i = text.size();
    }
    return i == text.size();
}

void putLittleEndian(uint64_t value, size_t width, CQFBuffer& out) {
    out.resize(width);
    // Byte i takes bits 8i to 8i+7, so 0x1234 at width 2 becomes 34 12.
    for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A value shorter than the width (a short default) reads as if padded with zero bytes.
uint64_t getLittleEndian(const CQFBuffer& value, size_t width) {
    uint64_t number = 0;
    for (size_t i = 0; i < width && i < value.getSize(); ++i) number |= static_cast<uint64_t>(value[i]) << (8 * i);
    return number;
}

int64_t signExtend(uint64_t number, size_t width) {
    const unsigned bits = static_cast<unsigned>(8 * width);
    // 0xFFFE at width 2 has bit 15 set, the upper 48 bits are filled and the result is -2; width 8
    // is skipped because a shift by 64 is undefined.
    if (bits < 64 && (number & (uint64_t{1} << (bits - 1)))) number |= ~uint64_t{0} << bits;
    return static_cast<int64_t>(number);
}

template <class TFloat>
CQFString formatFloat(const CQFBuffer& value) {
    CQFBuffer bytes(sizeof(TFloat));
    // At most sizeof(TFloat) bytes are copied, and the rest stay zero for a short value.
    for (size_t i = 0; i < bytes.getSize() && i < value.getSize(); ++i) bytes[i] = value[i];
    TFloat number;
    memcpy(&number, bytes.getData(), sizeof number);
    std::ostringstream text;
    // The default stream precision of six significant digits gives "3.14159" and "1e+06".
    text << number;
    return CQFString(text.str());
}

template <class TFloat>
bool parseFloat(const std::string& text, CQFBuffer& out) {
    if (!isDecimalNumber(text)) return false;
    errno = 0;
    TFloat number;
    if constexpr (sizeof(TFloat) == sizeof(float)) {
        // The end pointer is not needed because isDecimalNumber has already checked the whole
        // text.
        number = strtof(text.c_str(), nullptr);
    } else {
        number = strtod(text.c_str(), nullptr);
    }
    // Overflow sets ERANGE and returns infinity, so "1e39" is refused as a float; underflow also
    // sets ERANGE but gives a finite value, which is kept.
    if (errno == ERANGE && std::isinf(number)) return false;
    out = CQFBuffer(&number, sizeof number);
    return true;
}

bool parseUnsigned(const std::string& text, size_t width, CQFBuffer& out) {
    // Width 8 is special-cased because 1 shifted by 64 is undefined; width 1 gives 255 and width 2
    // gives 65535.
    const uint64_t max = width == 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << (8 * width)) - 1;
    uint64_t value = 0;
    if (!readUnsigned(text, max, value)) return false;
    putLittleEndian(value, width, out);
    return true;
}

// Hexadecimal gives the bits of the width (as the bytes of an Int8 show): "0x80" is -128 for
// Int8, "0x8000" -32768 for Int16, "0xffffffffffffffff" -1 for Int64. Decimal gives the number.
bool parseSigned(const std::string& text, size_t width, CQFBuffer& out) {
    if (isHexForm(text)) return parseUnsigned(text, width, out);
    // For width 2, max is 32767 and the minimum passed on is -32768.
    const int64_t max = width == 8 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (8 * width - 1)) - 1;
    int64_t value = 0;
    if (!readSigned(text, -max - 1, max, value)) return false;
    putLittleEndian(static_cast<uint64_t>(value), width, out);
    return true;
}

}  // namespace

CQFString formatKeyValue(uint32_t valueType, const CQFBuffer& value) {
    CQFString text;
    switch (valueType) {
        // Any nonzero first byte is true, and an empty value is false.
        case eDorerValueBool: return !value.isEmpty() && value[0] != 0 ? "true" : "false";
        case eDorerValueInt8:
        case eDorerValueUInt8:
        case eDorerValueCQFBuffer:
        case eDorerValueCQFByteStream: return NDorerShellFormat::formatBytes(value);
        // Each integer reads exactly its width, so extra bytes are ignored and missing ones count
        // as zero.
        case eDorerValueInt16: return text.format("%lld", static_cast<long long>(signExtend(getLittleEndian(value, 2), 2)));
        case eDorerValueInt32: return text.format("%lld", static_cast<long long>(signExtend(getLittleEndian(value, 4), 4)));
        case eDorerValueInt64: return text.format("%lld", static_cast<long long>(signExtend(getLittleEndian(value, 8), 8)));
        case eDorerValueUInt16: return text.format("%llu", static_cast<unsigned long long>(getLittleEndian(value, 2)));
        case eDorerValueUInt32: return text.format("%llu", static_cast<unsigned long long>(getLittleEndian(value, 4)));
        case eDorerValueUInt64: return text.format("%llu", static_cast<unsigned long long>(getLittleEndian(value, 8)));
        case eDorerValueFloat: return formatFloat<float>(value);
        case eDorerValueDouble: return formatFloat<double>(value);
        case eDorerValueCQFString:
            // Every byte, a NUL too: the value shown and checked is the whole value.
            return CQFString(reinterpret_cast<const char*>(value.getData()), value.getSize());
        default: return text;
    }
}

bool parseKeyValue(uint32_t valueType, const CQFString& text, CQFBuffer& out) {
    // Clearing first means no earlier content can survive into the result.
    out.clear();
    const std::string& s = text.str();
    bool ok = false;
    switch (valueType) {
        case eDorerValueBool: {
            // Only these four exact lowercase forms are accepted; "TRUE" is refused.
            const bool isTrue = s == "true" || s == "1";
            ok = isTrue || s == "false" || s == "0";
            // The byte is written even for a refused text and is cleared again below.
            const uint8_t byte = isTrue ? 1 : 0;
            out = CQFBuffer(&byte, 1);
            break;
        }
        case eDorerValueInt8: ok = parseSigned(s, 1, out); break;
        case eDorerValueInt16: ok = parseSigned(s, 2, out); break;
        case eDorerValueInt32: ok = parseSigned(s, 4, out); break;
        case eDorerValueInt64: ok = parseSigned(s, 8, out); break;
        case eDorerValueUInt8: ok = parseUnsigned(s, 1, out); break;
        case eDorerValueUInt16: ok = parseUnsigned(s, 2, out); break;
        case eDorerValueUInt32: ok = parseUnsigned(s, 4, out); break;
        case eDorerValueUInt64: ok = parseUnsigned(s, 8, out); break;
        case eDorerValueFloat: ok = parseFloat<float>(s, out); break;
        case eDorerValueDouble: ok = parseFloat<double>(s, out); break;
        case eDorerValueCQFBuffer:
        case eDorerValueCQFByteStream: ok = parseByteList(text, out); break;
        case eDorerValueCQFString:
            // The text is stored as typed, spaces included, with no trimming.
            out = CQFBuffer(s.data(), s.size());
            ok = true;
            break;
        default: break;
    }
    if (!ok) out.clear();
    return ok;
}

bool parseByteList(const CQFString& text, CQFBuffer& out) {
    out.clear();
    std::istringstream pieces(text.str());
    // Splitting happens at single spaces, so runs of spaces give empty pieces, which are skipped
    // after trimming.
    for (std::string piece; std::getline(pieces, piece, ' ');) {
        const std::string trimmed = CQFString(piece).trim().str();
        if (trimmed.empty()) continue;
        uint64_t byte = 0;
        // One piece that is not a byte refuses the whole list: a part of it is no value.
        if (!readUnsigned(trimmed, 255, byte)) {
            out.clear();
            return false;
        }
        const uint8_t value = static_cast<uint8_t>(byte);
        // Each byte is appended at the current end.
        out.copyTo(&value, 1, out.getSize());
    }
    // Text with no pieces, such as "" or only spaces, is refused.
    return !out.isEmpty();
}

// No sign or spaces are allowed; "010" counts as a number here even though it would be read as
// octal.
bool isNumber(const CQFString& text) { return isHexForm(text.str()) || allOf(text.str(), 0, isdigit); }

}  // namespace NDorerShellValueText
