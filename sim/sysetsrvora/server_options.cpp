/*
 * Turns the command line into ServerOptions: each argument is split at its first '=', matched
 * against the known switches and its value checked, and the first bad argument ends parsing with
 * an error. One table maps the request names of --no-answer to Request values in both directions,
 * for parsing and for requestName. answers reports whether a request is missing from the
 * --no-answer list, and serverUsage gives the help text.
 */
#include "server_options.h"

#include <algorithm>
#include <cstdlib>

#include "hu/path.h"

namespace hu::sysetsrv {

namespace {

struct RequestName {
    const char* name;
    Request request;
};

// One entry for each of the six Request values, named as the usage text lists them for
// --no-answer.
constexpr RequestName kRequestNames[] = {
    {"trigger", Request::kTrigger},     {"store", Request::kStore},         {"storageinfo", Request::kStorageInfo},
    {"reload", Request::kReload},       {"actionlog", Request::kActionLog}, {"versioninfo", Request::kVersionInfo},
};

bool parseCount(const std::string& text, uint32_t& value) {
    // At most 9 digits keeps the value below 10^9 and within uint32_t: "999999999" passes, while
    // "1234567890", "-1", "+5" and "" fail.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool parseRequest(const std::string& text, Request& request) {
    for (const RequestName& entry : kRequestNames) {
        // Matching is exact and case-sensitive, so "Store" is rejected.
        if (text == entry.name) {
            request = entry.request;
            return true;
        }
    }
    return false;
}

}  // namespace

const char* requestName(Request request) {
    for (const RequestName& entry : kRequestNames) {
        if (entry.request == request) return entry.name;
    }
    // "?" for a value without a table entry.
    return "?";
}

bool ServerOptions::answers(Request request) const {
    // A request listed once or several times goes unanswered; an empty list answers every request.
    return std::find(unanswered.begin(), unanswered.end(), request) == unanswered.end();
}

// Returns a string literal that stays valid for the whole program.
const char* serverUsage() {
    return "Usage: sysetsrvora [option]...\n"
           "Settings server stand-in: owns the shared settings page, serves DSYSOnOff,\n"
           "DSYSDorerClientStore and DSYSDorerAdmin as \"DorerSrv\" and DSYSDorerClientGet as\n"
           "\"DorerPageProxy\", and keeps the stored settings in one file per partition.\n"
           "\n"
           "  --data-dir=DIR     partition files (default $HU_ROOT/var/sysetsrv)\n"
           "  --state=NAME       operating state at start: Unloaded, ReadOnly or FullyOperable\n"
           "                     (default FullyOperable)\n"
           "  --help             show this text\n"
           "\n"
           "Failure injection:\n"
           "  --refuse-store     answer every store with change id -1\n"
           "  --fail-reload      answer every reload with false\n"
           "  --io-failure       storage I/O fails: nothing is written or re-read, the partitions\n"
           "                     are reported inaccessible, the action log shows the failure\n"
           "  --page-failure     after start-up the page cannot be written: stores are taken and\n"
           "                     stored, the page keeps showing what it showed\n"
           "  --delay=MS         answer every request MS milliseconds late\n"
           "  --drop-after=N     once N requests have been handled, close every connection of\n"
           "                     \"DorerSrv\" (the service is back at once; clients reconnect)\n"
           "  --no-answer=REQ    carry out REQ but never answer it; REQ is one of trigger, store,\n"
           "                     storageinfo, reload, actionlog, versioninfo (may be repeated)\n"
           "\n"
           "Environment: DORER_PAGE, DORER_PAGELOCK and DORER_PAGECREATELOCK name the page, its\n"
           "access object and the semaphore that serialises the object's creation (default\n"
           "/sysetpage, /sysetpage-lock, /sysetpage-create-lock); HU_ROOT is the root of the\n"
           "service endpoints.\n"
           "SIGTERM ends the server after the write in progress.\n";
}

bool parseServerOptions(const std::vector<std::string>& arguments, ServerOptions& options, std::string& error) {
    // A server makes its root when there is none (a client finds nothing there).
    options.dataDirectory = resolveForCreate("/var/sysetsrv");
    for (const std::string& argument : arguments) {
        // "--delay=250" gives name "--delay" and value "250"; without '=' the value is empty and
        // hasValue is false.
        size_t equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        bool hasValue = equals != std::string::npos;
        bool ok = true;
        // --help and -h are taken with or without a value and do not stop parsing, so a later bad
        // argument still fails.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--refuse-store" && !hasValue) {
            options.faults.refuseStore = true;
        } else if (name == "--fail-reload" && !hasValue) {
            options.faults.failReload = true;
        } else if (name == "--page-failure" && !hasValue) {
            options.faults.pageFailure = true;
        } else if (name == "--io-failure" && !hasValue) {
            options.faults.storageIoFailure = true;
        } else if (name == "--data-dir" && !value.empty()) {
            options.dataDirectory = value;
        } else if (name == "--state" && hasValue) {
            // The value is stored before it is checked, so on failure options holds the rejected
            // name.
            options.initialState = value;
            ok = isOperatingState(value);
        } else if (name == "--delay") {
            ok = parseCount(value, options.answerDelayMs);
        } else if (name == "--drop-after") {
            // 0 is refused because a dropAfterRequests of 0 means the connections are never
            // dropped.
            ok = parseCount(value, options.dropAfterRequests) && options.dropAfterRequests > 0;
        } else if (name == "--no-answer") {
            Request request;
            ok = parseRequest(value, request);
            // Repeats accumulate, duplicates included.
            if (ok) options.unanswered.push_back(request);
        } else {
            error = "unknown option '" + argument + "'";
            return false;
        }
        // Parsing stops at the first failure, leaving options changed by the arguments before it.
        if (!ok) {
            error = "bad value in '" + argument + "'";
            return false;
        }
    }
    return true;
}

}  // namespace hu::sysetsrv
