/*
 * Turns log records into a binary wire form and back, and into text lines and back. The wire form
 * is a WireHeader copied in host byte order, followed by the text and its NUL. decode checks the
 * size and the magic word, and takes the text up to the first NUL inside the buffer. formatLine
 * writes signed seconds.nanoseconds, pid, opcode in hex, severity and the escaped text. parseLine
 * reads that back and unescapes the text, and readFile applies it to every line of a file.
 */
#include "hu/slog_record.h"

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace hu::slog {
namespace {

constexpr uint32_t kMagic = 0x31474c53;  // "SLG1"

// Copied whole with memcpy in both directions; the static_assert below ties its size to
// kWireHeaderSize, so the struct and the wire header are the same bytes.
struct WireHeader {
    uint32_t magic;
    int32_t pid;
    int32_t opcode;
    int32_t severity;
    int64_t time_ns;
};

// Length of the well-formed UTF-8 sequence at text[i] whose character a terminal shows
// (no C1 control), or 0.
size_t printableUtf8(const std::string& text, size_t i) {
    // A position past the end reads as 0, which fails the continuation test, so a sequence cut off
    // by the end of the text yields 0.
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    auto follows = [&](size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    unsigned lead = byte(i);
    // Example: lead 0xE2 gives 3 and lead 0xC3 gives 2; ASCII, continuation bytes and the overlong
    // leads 0xC0 and 0xC1 give 0.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // Leads 0xF5 to 0xFF would encode past U+10FFFF.
    if (length == 0 || lead > 0xF4) return 0;
    for (size_t k = 1; k < length; ++k) {
        if (!follows(i + k)) return 0;
    }
    unsigned second = byte(i + 1);
    if (lead == 0xC2 && second < 0xA0) return 0;                 // C1 controls
    if (lead == 0xE0 && second < 0xA0) return 0;                 // overlong
    if (lead == 0xED && second >= 0xA0) return 0;                // surrogates
    if (lead == 0xF0 && second < 0x90) return 0;                 // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;                // past U+10FFFF
    return length;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses escapeText: \xHH with two hex digits becomes that byte, \n, \t and \r become their
// controls, and any other backslash pair yields its second character, so "\\" gives one backslash
// and "a\x41b" gives "aAb". A lone trailing backslash is kept.
std::string unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        // i + 2 < size makes sure both hex digits lie inside the text; "\x4" at the end falls to
        // the else branch and yields "x4".
        if (c == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
    }
    return out;
}

}  // namespace

static_assert(sizeof(WireHeader) == kWireHeaderSize, "the wire header has no padding");

// out must have room for kWireHeaderSize bytes.
void encodeHeader(int64_t time_ns, int32_t pid, int32_t opcode, int32_t severity, char* out) {
    WireHeader header{kMagic, pid, opcode, severity, time_ns};
    std::memcpy(out, &header, sizeof header);
}

std::vector<char> encode(const Record& record) {
    // The extra byte is the NUL terminator: text "hi" encodes to kWireHeaderSize + 3 bytes.
    std::vector<char> out(kWireHeaderSize + record.text.size() + 1);
    encodeHeader(record.time_ns, record.pid, record.opcode, record.severity, out.data());
    std::memcpy(out.data() + kWireHeaderSize, record.text.c_str(), record.text.size() + 1);
    return out;
}

std::optional<Record> decode(const char* data, size_t size) {
    WireHeader header{};
    // At least one byte past the header is required, since even empty text is sent with its
    // terminator.
    if (size < sizeof header + 1) return std::nullopt;
    // Copied out rather than cast, so data needs no alignment.
    std::memcpy(&header, data, sizeof header);
    if (header.magic != kMagic) return std::nullopt;
    const char* text = data + sizeof header;
    size_t text_room = size - sizeof header;
    // strnlen stops at the buffer's end, so a text without its NUL takes all remaining bytes, and
    // an embedded NUL cuts the text there.
    Record record{header.time_ns, header.pid, header.opcode, header.severity,
                  std::string(text, strnlen(text, text_room))};
    return record;
}

namespace {
// A backslash is never plain: it must be escaped so unescape can tell it from an escape.
bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '\\'; }
}  // namespace

// Printable ASCII and well-formed printable UTF-8 pass through, \\, \n, \t and \r become escapes,
// and every other byte becomes \xHH. Example: "a\tb" plus byte 0x01 gives "a\\tb\\x01".
std::string escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A run of characters kept as they are goes over at once: most texts are nothing else.
        size_t plain = i;
        while (plain < text.size() && isPlain(static_cast<unsigned char>(text[plain]))) ++plain;
        if (plain > i) {
            out.append(text, i, plain - i);
            i = plain;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (size_t length = printableUtf8(text, i)) {
            out.append(text, i, length);
            i += length;
            continue;
        } else {
            // Five bytes hold the backslash, the x, two digits and the NUL; c is unsigned char, so
            // %02x prints exactly two digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        ++i;
    }
    return out;
}

// Example: time_ns -1500000000 gives magnitude 1500000000 and the head "-1.500000000 pid=…". 0
// minus the unsigned value also handles INT64_MIN, giving 2^63. The opcode is printed as unsigned
// hex, so -1 shows as ffffffff.
std::string formatLine(const Record& record) {
    // The magnitude as unsigned: a time before 1970 reads "-<seconds>.<nanoseconds>".
    uint64_t magnitude = record.time_ns < 0 ? 0 - static_cast<uint64_t>(record.time_ns)
                                            : static_cast<uint64_t>(record.time_ns);
    // The longest head, with INT64_MIN time and INT_MIN pid and severity, is 77 characters, so
    // snprintf never truncates here.
    char head[112];
    std::snprintf(head, sizeof head, "%s%" PRIu64 ".%09" PRIu64 " pid=%d opcode=0x%x severity=%d ",
                  record.time_ns < 0 ? "-" : "", magnitude / 1000000000, magnitude % 1000000000, record.pid,
                  static_cast<unsigned>(record.opcode), record.severity);
    return head + escapeText(record.text);
}

// The sign is taken here; the digit check stops sscanf's %llu from accepting a sign of its own, so
// "--1" is refused.
std::optional<Record> parseLine(const std::string& line) {
    bool negative = !line.empty() && line[0] == '-';
    const char* rest = line.c_str() + (negative ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*rest))) return std::nullopt;
    unsigned long long seconds = 0, nanos = 0;
    int pid = 0, severity = 0, consumed = 0;
    unsigned opcode = 0;
    // One blank ends the head: the text's own leading blanks are kept.
    if (std::sscanf(rest, "%llu.%llu pid=%d opcode=0x%x severity=%d%n", &seconds, &nanos, &pid, &opcode, &severity,
                    &consumed) != 5 ||
        rest[consumed] != ' ' || nanos >= 1000000000 || seconds > static_cast<uint64_t>(INT64_MAX) / 1000000000 + 1) {
        return std::nullopt;
    }
    // The range is checked next.
    uint64_t magnitude = seconds * 1000000000 + nanos;
    // A negative time may reach 2^63, so "-9223372036.854775808" gives INT64_MIN; the same value
    // unsigned is refused.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    // Casting back to int32_t turns ffffffff into -1 again; rest + consumed + 1 skips exactly the
    // single separating blank.
    Record record{negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude), pid,
                  static_cast<int32_t>(opcode), severity, unescape(std::string(rest + consumed + 1))};
    return record;
}

// A file that cannot be opened gives no records; lines that do not parse are skipped without
// notice.
std::vector<Record> readFile(const std::string& host_path) {
    std::vector<Record> records;
    std::ifstream in(host_path);
    std::string line;
    while (std::getline(in, line)) {
        if (auto record = parseLine(line)) records.push_back(*record);
    }
    return records;
}

}  // namespace hu::slog
