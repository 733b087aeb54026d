/*
 * Handles the terminal side of a scan: Ctrl-C and SIGTERM handling, escaping text for display, a
 * progress display, and the engine's callbacks. The signal handler only sets two flags:
 * Interrupted() and TerminalObserver::StopRequested poll the first, and the read-retry code polls
 * the second. ProgressLine redraws a single line in place on a terminal. Otherwise it writes a
 * plain "progress:" line only when the phase changes or a new 10% step is reached.
 * TerminalObserver forwards the engine's status text and per-mille values to a ProgressLine it
 * shares with ScanPreamble, and answers the engine's questions.
 */
#include "cli/terminal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "platform/read_retry.h"
#include "platform/wide_string.h"

namespace cli {
namespace {
volatile std::sig_atomic_t gInterrupted = 0;
// Also stops the retries of a read from a failing disk, which may take long between polls.
std::atomic<bool> gReadCancel{false};

void OnInterrupt(int) {
    gInterrupted = 1;
    gReadCancel.store(true, std::memory_order_relaxed);
}
}  // namespace

void InstallInterruptHandler() {
    // A lock-free atomic may be stored from a signal handler, and the static_assert guarantees
    // that at compile time.
    static_assert(std::atomic<bool>::is_always_lock_free);
    platform::SetReadCancelFlag(&gReadCancel);
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a question waiting for input is interrupted too. SA_RESETHAND: the
    // second Ctrl-C takes the default action.
    sa.sa_flags = SA_RESETHAND;
    // The same handler serves SIGINT and SIGTERM.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool Interrupted() { return gInterrupted != 0; }

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char buf[8];
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            out += buf;
            ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}

ProgressLine::ProgressLine(bool wanted) {
    terminal_ = ::isatty(STDERR_FILENO) == 1;
    // Progress is shown when --progress asks for it or when standard error is a terminal.
    enabled_ = wanted || terminal_;
}

void ProgressLine::Phase(const std::string& text) {
    if (!enabled_) return;
    phase_ = text;
    // A new phase hides the bar until the next per-mille value arrives.
    perMille_ = -1;
    Draw();
}

void ProgressLine::PerMille(uint32_t value) {
    if (!enabled_) return;
    int v = int(value > 1000 ? 1000 : value);
    if (v == perMille_) return;
    perMille_ = v;
    Draw();
}

void ProgressLine::Count(uint64_t done, uint64_t total, const std::string& what) {
    if (!enabled_ || total == 0) return;
    phase_ = what + " " + std::to_string(done) + "/" + std::to_string(total);
    // For example, done = 3 and total = 8 give 375 per mille, that is 37%. A total of 0 is ignored
    // above, which avoids dividing by zero.
    perMille_ = int(done * 1000 / total);
    Draw();
}

void ProgressLine::Draw() {
    int percent = perMille_ < 0 ? -1 : perMille_ / 10;
    if (terminal_) {
        std::string bar;
        if (percent >= 0) {
            // The bar is 30 characters wide. For example, 375 per mille fills 375 * 30 / 1000 = 11
            // of them.
            int filled = perMille_ * 30 / 1000;
            bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(30 - filled), '.') + "] " +
                  std::to_string(percent) + "% ";
        }
        std::string line = bar + phase_;
        if (line.size() > 78) line.resize(78);
        // \r returns to the start of the line and \033[K erases what was left of the previous,
        // longer line. The 78-character cap keeps the line from wrapping on an 80-column terminal.
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
        return;
    }
    int tenth = percent < 0 ? -1 : percent / 10;
    // Without a terminal, a line is written only when the phase changes or percent crosses into a
    // new tenth. For example, 37% writes " 30%" once.
    if (phase_ == lastPhase_ && tenth == lastTenth_) return;
    // A repeated phase that has no percent adds no line.
    if (phase_ == lastPhase_ && tenth < 0) return;
    lastPhase_ = phase_;
    lastTenth_ = tenth;
    if (percent >= 0)
        std::fprintf(stderr, "progress: %3d%% %s\n", tenth * 10, phase_.c_str());
    else
        std::fprintf(stderr, "progress: %s\n", phase_.c_str());
}

void ProgressLine::Clear() {
    if (terminal_ && drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

bool TerminalObserver::StopRequested() { return Interrupted(); }

void TerminalObserver::StatusText(const WCHAR* text) { progress_.Phase(platform::Utf8FromWide(text)); }

void TerminalObserver::Progress(uint32_t perMille) { progress_.PerMille(perMille); }

bool TerminalObserver::Ask(uint32_t, const WCHAR* question) {
    std::string text = platform::Utf8FromWide(question);
    // Erases the progress line so the question starts on a clean line.
    progress_.Clear();
    if (answer_ != Answer::Ask) return answer_ == Answer::Yes;
    // Without a terminal for both input and prompt, the answer is no, and a line explains how to
    // say yes.
    if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1) {
        std::fprintf(stderr, "undelete: %s -- answered no (no terminal; --yes answers yes)\n", text.c_str());
        return false;
    }
    std::fprintf(stderr, "undelete: %s [y/N] ", text.c_str());
    std::fflush(stderr);
    char line[64];
    // End of input or a read interrupted by Ctrl-C counts as no, and the newline ends the prompt
    // line.
    if (!std::fgets(line, sizeof line, stdin)) {
        std::fputc('\n', stderr);
        return false;
    }
    // Only the first character matters, so "y", "Y" and "yes" all answer yes, and an empty line
    // answers no.
    return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace cli
