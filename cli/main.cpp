// The undelete command: finds deleted files on NTFS and FAT volumes and writes them back.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "undelete_version.h"

namespace {
// Run with no command this goes to stderr; asked for with help it goes to stdout.
void Usage(FILE* out) {
    std::fputs(
        "usage: undelete COMMAND [ARGS]\n"
        "commands:\n"
        "  scan VOLUME [--types LIST] [--all-chances] [--json]\n"
        "                   list the deleted files that can be recovered\n"
        "  recover VOLUME --to DIR [--keep-paths] [--match GLOB]... [--number N]...\n"
        "                   write deleted files into DIR (never onto VOLUME)\n"
        "  info VOLUME      file system, sector and cluster size and volume size\n"
        "  partitions IMAGE the partitions of a whole-disk image or device\n"
        "  volumes [--json] the fixed and removable volumes of this machine\n"
        "  --version        the version of this program\n"
        "VOLUME is a block device, a mount point ending in \"/\", or an image file; a volume\n"
        "inside a whole-disk image or device is chosen with --partition N or --offset BYTES.\n"
        "'undelete COMMAND --help' tells more. Exit codes: 0 done, 1 some files failed,\n"
        "2 usage error, 3 the volume could not be opened or scanned, 4 the scan was incomplete\n"
        "(files left unrated, a volume cut short, or parts of it unreadable), 130 cancelled.\n"
        "A dying disk is best copied with GNU ddrescue first; scan the copy with --bad-map MAPFILE.\n",
        out);
}
}  // namespace

// Only the first argument is checked for help or version; "undelete scan --help" is left to the
// subcommand. Each subcommand gets only the arguments after its name, as argv + 2 with argc - 2,
// so its parser never sees the program or command name.
int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return cli::kExitUsage;
    }
    std::string command = argv[1];
    // Asking for help is a success (exit 0), while giving no command at all is a usage error (exit
    // 2).
    if (command == "-h" || command == "--help" || command == "help") {
        Usage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("undelete %s\n", UNDELETE_VERSION);
        return 0;
    }
    if (command == "info") return cli::RunInfo(argc - 2, argv + 2);
    if (command == "scan") return cli::RunScan(argc - 2, argv + 2);
    if (command == "recover") return cli::RunRecover(argc - 2, argv + 2);
    if (command == "partitions") return cli::RunPartitions(argc - 2, argv + 2);
    if (command == "volumes") return cli::RunVolumes(argc - 2, argv + 2);
    // An unknown command gives the usage exit code, like a missing one, but prints only this one
    // line and not the full usage text.
    std::fprintf(stderr, "undelete: unknown command \"%s\" (see undelete --help)\n", command.c_str());
    return cli::kExitUsage;
}
