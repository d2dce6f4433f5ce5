/*
 * Builds the text for "?" and the start-up banner. In banner mode, start answers with a fixed
 * line. Otherwise it answers with the usage text, the wild-card note and one line per entry, with
 * keywords padded to the longest so the captions line up. Either way start ends valid and reports
 * completion at once. usageText adds the --connectwait line to the same usage text.
 */
#include "CDorerShellCommandHelp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandHelp");

// The listing's usage text: the options, then how names are matched.
const char kUsageOptions[] =
    "The SystemSettings Component shell, command line format is:\n"
    "cfgshell [ --noconnect ] [ --help ] [ --setstate=<state> ]\n"
    "--noconnect        - tells to do NOT establish PIQ connection, with this option the cfgshell can run in the "
    "idle mode before services are running.\n"
    "--setstate=<state> - triggers OnOff state on startup.\n"
    "--exitonerror      - triggers 'exit' command on first error.\n"
    "--help             - prints a brief info about command line options.\n";
const char kUsagePatterns[] =
    "\n"
    "Most commands support wild-card symbols: '*', '?'; sets: [a-z], '!' negation.\n"
    "\n";
// This host's option, shown where the command line is refused.
const char kConnectWaitUsage[] =
    "--connectwait=<seconds> - how long to wait for the settings service, whole seconds up to 86400 "
    "(0: for ever; default 10 for a script, for ever at a terminal).\n";

// Two passes: the first finds the longest keyword, and the second pads each keyword to that length
// and adds " - ". Example: with "store" and "sh", longest is 5, so "sh" gets three spaces before "
// - ". An empty list gives the usage text alone. Every keyword and caption must be non-null, as
// strlen and %s read them.
CQFString listing(const std::vector<CDorerShellCommandHelp::SEntry>& commands) {
    size_t longest = 0;
    for (const auto& c : commands) longest = std::max(longest, std::strlen(c.mKeyword));
    CQFString text(kUsageOptions);
    text.append(kUsagePatterns);
    for (const auto& c : commands) {
        const std::string padding = std::string(longest - std::strlen(c.mKeyword), ' ') + " - ";
        text.append(CQFString().format("%s%s%s\n", c.mKeyword, padding.c_str(), c.mCaption));
    }
    return text;
}

}  // namespace

const char* CDorerShellCommandHelp::usageText() {
    // The static is built on the first call only, so the returned pointer stays valid for the rest
    // of the program.
    static const std::string text = std::string(kUsageOptions) + kConnectWaitUsage + kUsagePatterns;
    return text.c_str();
}

void CDorerShellCommandHelp::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandHelp::%s()", "start");
    mResult = CDorerShellResult(eShellValid, mMode == eBanner ? CQFString("#HW: zoq\n") : listing(mCommands));
    reportCompletion(true);
}
