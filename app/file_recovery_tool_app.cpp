/*
 * Sets up the application object and runs the program. The constructor sets the names, the desktop
 * file name and the icon. EarlyCommand answers --version and --help from raw argv before any Qt
 * parsing. InitInstance parses the VOLUME arguments and --codepage, applies the code page, then
 * runs the main window's event loop until it closes.
 */
#include "app/file_recovery_tool_app.h"

#include <QCommandLineParser>
#include <QFont>
#include <cstring>

#include "app/file_recovery_tool_dlg.h"
#include "controls/resource_image.h"
#include "platform/codepage.h"

#include "undelete_version.h"

CFileRecoveryToolApp::CFileRecoveryToolApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("undelete-gui"));
    setApplicationDisplayName(QStringLiteral("Undelete"));
    setApplicationVersion(QStringLiteral(UNDELETE_VERSION));
    setOrganizationName(QStringLiteral("undelete"));
    // The installed desktop entry's name, so the desktop matches windows to its menu entry and icon.
    setDesktopFileName(QStringLiteral("org.undelete.Undelete"));
    const QIcon icon(ResourceImage(ResourceKind::Icon, 128));
    // A missing icon resource leaves the default window icon in place.
    if (!icon.isNull()) setWindowIcon(icon);
}

QString CFileRecoveryToolApp::HelpText() {
    return QStringLiteral(
        "Usage: undelete-gui [VOLUME]...\n"
        "Finds deleted files on NTFS, FAT and exFAT volumes and writes the chosen ones back.\n"
        "\n"
        "The drive page lists the machine's volumes; every VOLUME named here is listed too:\n"
        "an image file of a volume, a whole-disk image (one row per NTFS, FAT or exFAT\n"
        "partition), or a block device such as /dev/sdb1. More can be added with \"Add disk\n"
        "image...\" (the grid's context menu, Ctrl+O); \"Bad-sector map...\" beside it takes\n"
        "the GNU ddrescue map of an image copied from a failing disk. Volumes are only ever\n"
        "read.\n"
        "\n"
        "  --codepage N   code page of FAT short names: 437 (default), 850, 852, 866,\n"
        "                 932, 936, 949, 950 or another the system can decode (also\n"
        "                 chosen on the drive page)\n"
        "  -h, --help     show this text\n"
        "  -v, --version  show the version\n");
}

int CFileRecoveryToolApp::EarlyCommand(int argc, char** argv, QString& out) {
    for (int i = 1; i < argc; ++i) {
        // Arguments after "--" are volumes, so an image file named -h placed there is not taken
        // for the option.
        if (std::strcmp(argv[i], "--") == 0) break;
        // The first of --version or --help found decides; for example `-h -v` prints the help
        // text.
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            out = QStringLiteral("undelete-gui " UNDELETE_VERSION "\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out = HelpText();
            return 0;
        }
    }
    // -1 means neither option was found and the program goes on to start.
    return -1;
}

int CFileRecoveryToolApp::InitInstance() {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("VOLUME"), QStringLiteral("image file or device to list"),
                                 QStringLiteral("[VOLUME]..."));
    const QCommandLineOption codePage(QStringLiteral("codepage"),
                                      QStringLiteral("code page of FAT short names"), QStringLiteral("N"));
    parser.addOption(codePage);
    // Unknown options and missing values fail here; exit code 2 marks a usage error, as it does
    // for a bad --codepage.
    if (!parser.parse(arguments())) {
        std::fprintf(stderr, "undelete-gui: %s (see undelete-gui --help)\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(codePage)) {
        bool number = false;
        const uint value = parser.value(codePage).toUInt(&number);
        // toUInt fails on text such as "abc" or "-5", leaving number false. Because of the short
        // circuit, 0 and values above 65535 (70000, say) are refused before SetOemCodePage is ever
        // called.
        if (!number || value == 0 || value > 65535 || !platform::SetOemCodePage(value)) {
            std::fprintf(
                stderr,
                "undelete-gui: --codepage: N is a DOS code page such as 437, 850 or 866, not \"%s\"\n",
                qPrintable(parser.value(codePage)));
            return 2;
        }
    }
    const QStringList volumes = parser.positionalArguments();

    // The window lives on this stack frame; exec returns when it closes, and the window is
    // destroyed as InitInstance returns.
    CFileRecoveryToolDlg window(volumes);
    window.show();
    return exec();
}
