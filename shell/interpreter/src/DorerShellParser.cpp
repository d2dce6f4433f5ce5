/*
 * Splits one shell line into a command-table row, a string argument, its integer value and
 * trailing data. parseCommandLine cuts the first blank- or tab-delimited word and looks it up with
 * findCommand. It stops there for rows that take no arguments; otherwise it cuts the argument and
 * the rest, and converts the argument with parseIntArg.
 */
#include "DorerShellParser.h"

#include <errno.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

const SDorerShellCommandInfo* findCommand(const CQFString& token) {
    for (auto* info = NDorerShellCommandTable::begin(); info != NDorerShellCommandTable::end(); ++info) {
        const size_t n = std::strlen(info->mKeyword);
        // The first row in table order whose keyword begins the token, ignoring case, wins:
        // "getkeylist" finds "getk", while a token shorter than a keyword never matches that
        // keyword.
        if (token.getByteLength() >= n && strncasecmp(token.getCString(), info->mKeyword, n) == 0) return info;
    }
    return nullptr;
}

uint32_t parseIntArg(const CQFString& text) {
    const char* p = text.getCString();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '-') {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    // Base 0: "0x10" gives 16, "010" gives 8, and text without leading digits gives 0.
    return static_cast<uint32_t>(std::strtoul(p, nullptr, 0));
}

namespace {
// Blanks and tabs separate alike.
const char kBlanks[] = " \t";
const char kArgumentEnds[] = " \t=";
}  // namespace

bool parseCommandLine(const CQFString& line, SDorerShellParseResult& result) {
    result.mCommand = nullptr;
    result.mIntArg = 0;
    const std::string& text = line.str();
    if (text.empty()) return false;
    size_t at = text.find_first_not_of(kBlanks);
    if (at == std::string::npos) return false;

    size_t end = text.find_first_of(kBlanks, at);
    if (end == std::string::npos) end = text.size();
    const CQFString keyword(text.substr(at, end - at));
    at = end < text.size() ? end + 1 : end;

    result.mCommand = findCommand(keyword);
    if (result.mCommand && !result.mCommand->mTakesArguments) return true;

    at = std::min(text.find_first_not_of(kBlanks, at), text.size());
    // '=' also ends the argument, and only one separator is skipped: "setk 0x10 = 7" yields
    // argument "0x10" and data "= 7".
    end = text.find_first_of(kArgumentEnds, at);
    if (end == std::string::npos) end = text.size();
    result.mStrArg = CQFString(text.substr(at, end - at));
    at = end < text.size() ? end + 1 : end;
    if (at < text.size()) result.mData = CQFString(text.substr(at));

    result.mIntArg = parseIntArg(result.mStrArg);
    return true;
}
