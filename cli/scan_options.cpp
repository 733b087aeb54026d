/*
 * Registers the CLI11 options that scan and recover share and turns their raw text into checked
 * values. Option values arrive as text and are validated inside callbacks, which throw
 * CLI::ValidationError; ParseCommandLine catches these together with every other CLI::ParseError
 * and prints them as a single usage line. ParseTypeList runs after parsing, when the scan starts,
 * and converts the --types words into the sum of type digits that the results walk filters on.
 * PrintVolumeFailure explains why a volume could not be opened or scanned, using the engine's
 * status.
 */
#include "cli/scan_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "core/volume_failure.h"
#include "cli/bad_map_option.h"
#include "cli/commands.h"
#include "platform/codepage.h"
#include "platform/decimal.h"
#include "platform/wide_string.h"

namespace cli {

const char* const kVolumeHelp =
    "VOLUME is a block device (/dev/sdb1), the mount point of a mounted volume ending in \"/\"\n"
    "(/media/usb/, which opens the block device mounted there), or a raw image file. A volume\n"
    "inside a whole-disk image or device is chosen with --partition N (MBR: 1-4 primary, 5 on\n"
    "logical; GPT: entry number; see 'undelete partitions') or --offset BYTES. The volume is\n"
    "only read.";

// The lambdas capture volume by reference, so the VolumeArgument must outlive app.parse.
void AddVolumeOptions(CLI::App& app, VolumeArgument& volume) {
    app.add_option("VOLUME", volume.path, "block device, mount point ending in \"/\", or image file")
        ->required();
    // Values are taken as text and checked here, so that "0", "x" or "-5" give one clear
    // usage line instead of a wrapped number or a parser's wording.
    app.add_option_function<std::string>(
           "--partition",
           [&volume](const std::string& text) {
               uint64_t n = 0;
               // The upper bound keeps n within the range of int for the conversion below; 0, text
               // that is not a number, and a sign are all rejected.
               if (!platform::ParseUnsigned(text, n) || n == 0 || n > 1000000)
                   throw CLI::ValidationError("--partition",
                                              "N is a partition number from 1 up, not \"" + text + "\"");
               volume.partition = int(n);
           },
           "the volume is partition N of the disk image or device")
        ->type_name("N");
    app.add_option_function<std::string>(
           "--offset",
           [&volume](const std::string& text) {
               uint64_t n = 0;
               // The cap keeps the offset representable as a signed 64-bit byte position.
               // hasOffset lets an explicit "--offset 0" be told apart from no option at all.
               if (!platform::ParseUnsigned(text, n) || n > uint64_t(INT64_MAX))
                   throw CLI::ValidationError("--offset",
                                              "BYTES is a byte count of 0 or more, not \"" + text + "\"");
               volume.hasOffset = true;
               volume.offset = n;
           },
           "the volume starts BYTES into the disk image or device")
        ->type_name("BYTES");
}

void PrintVolumeFailure(const UndeleteApi* api, const char* verb, const VolumeArgument& volume,
                        const ResolvedVolume& resolved) {
    app::VolumeFailure failure = app::ExplainVolumeFailure(api, volume);
    std::fprintf(stderr, "undelete: cannot %s %s: %s\n", verb, Printable(resolved.shown).c_str(),
                 Printable(failure.reason).c_str());
    // A whole-disk hint takes precedence over the engine's general hint, so at most one hint line
    // is printed.
    if (!failure.wholeDiskTable.empty())
        std::fprintf(
            stderr,
            "undelete: hint: it is a whole disk with an %s partition table; run 'undelete partitions %s' "
            "and choose a volume with --partition N\n",
            failure.wholeDiskTable.c_str(), Printable(volume.path).c_str());
    else if (!failure.hint.empty())
        std::fprintf(stderr, "undelete: hint: %s\n", Printable(failure.hint).c_str());
}

void AddScanOptions(CLI::App& app, ScanArgs& args) {
    AddVolumeOptions(app, args.volume);
    app.add_option("--types", args.types,
                   "only these kinds of files, a comma list of images, video, audio, documents");
    app.add_flag("--all-chances", args.allChances, "also files rated Poor and None");
    app.add_flag("--recycled", args.recycled,
                 "also files still in a Windows Recycle Bin that was not emptied");
    auto* yes = app.add_flag("--yes,-y", args.yes, "answer yes to the engine's questions");
    auto* no = app.add_flag("--no,-n", args.no, "answer no to the engine's questions");
    // Through excludes, CLI11 rejects --yes together with --no as a usage error.
    yes->excludes(no);
    app.add_flag("--progress", args.progress,
                 "show progress on standard error even when it is not a terminal");
    AddBadMapOption(app);
    AddCodePageOption(app);
}

void AddCodePageOption(CLI::App& app) {
    app.add_option_function<std::string>(
           "--codepage",
           [](const std::string& text) {
               uint64_t n = 0;
               // The code page is set during parsing itself, as a side effect of the callback. A
               // value the system cannot decode fails here and becomes a usage error.
               if (!platform::ParseUnsigned(text, n) || n == 0 || n > 65535 ||
                   !platform::SetOemCodePage(uint32_t(n)))
                   throw CLI::ValidationError("--codepage",
                                              "N is a DOS code page such as 437, 850, 852, 866, "
                                              "932, 936, 949 or 950, not \"" +
                                                  text + "\"");
           },
           "code page of FAT short names (default 437; 850, 852, 866, 932, 936, 949, 950, ...)")
        ->type_name("N");
}

// Splits on commas and compares words without regard to case. Each word maps to one type digit,
// and the digits are added into typeSelection.
bool ParseTypeList(const std::string& list, int32_t& typeSelection, std::string& error) {
    typeSelection = 0;
    size_t pos = 0;
    // The loop test uses <= so that an empty list or a trailing comma still yields a final empty
    // word. That word matches nothing and is reported as unknown.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string word = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        int32_t digit = 0;
        if (word == "images" || word == "image")
            digit = app::TYPE_IMAGES;
        else if (word == "video" || word == "videos")
            digit = app::TYPE_VIDEO;
        else if (word == "audio")
            digit = app::TYPE_AUDIO;
        else if (word == "documents" || word == "document" || word == "docs")
            digit = app::TYPE_DOCUMENTS;
        else if (word == "all")
            digit = app::TYPE_ALL;
        if (!digit) {
            error = "unknown file type \"" + word + "\" in --types (use images, video, audio, documents)";
            return false;
        }
        // TypeChosen keeps a repeated kind from being added twice. For example, "images,Image"
        // counts TYPE_IMAGES once.
        if (!app::TypeChosen(typeSelection, digit)) typeSelection += digit;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

int ParseCommandLine(CLI::App& app, const char* command, int argc, char** argv) {
    std::vector<std::string> args;
    // The arguments are stored in reverse order because CLI11's vector overload of parse consumes
    // them from the back.
    for (int i = argc - 1; i >= 0; --i) args.emplace_back(argv[i]);
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        // Help goes to standard output and counts as success.
        std::fputs(app.help().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // CLI11 messages may span several lines. Newlines become spaces and trailing spaces are
        // trimmed so the error stays on one line.
        std::replace(what.begin(), what.end(), '\n', ' ');
        while (!what.empty() && what.back() == ' ') what.pop_back();
        std::fprintf(stderr, "undelete %s: %s (see undelete %s --help)\n", command, what.c_str(), command);
        return kExitUsage;
    }
    return -1;
}

}  // namespace cli
