// undelete-screenshots [--font-points N] DIR VOLUME...: renders the desktop program's pages
// and dialogs offscreen into DIR as PNG files, on the volumes given (scripts/screenshots.sh
// runs it on the sample images, also at a scale factor of 2 through QT_SCALE_FACTOR).
// --font-points makes the desktop font that large, as a user's desktop setting would. A
// tool of the project, not part of the product.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <algorithm>
#include <cstdio>

#include "app/file_recovery_tool_app.h"
#include "app/file_recovery_tool_dlg.h"
#include "tools/screenshots/screenshot_context.h"

int main(int argc, char** argv) {
    CFileRecoveryToolApp application(argc, argv);
    QStringList arguments = application.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--font-points")) {
        QFont font = QApplication::font();
        font.setPointSize(arguments.at(2).toInt());
        QApplication::setFont(font);
        arguments.remove(1, 2);
    }
    if (arguments.size() < 2) {
        std::fputs("usage: undelete-screenshots [--font-points N] DIR [VOLUME]...\n", stderr);
        return 2;
    }
    const QString folder = arguments.at(1);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "screenshots: cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    const QStringList volumes = arguments.mid(2);
    std::vector<ScreenshotScene> scenes = FrameScenes();
    for (const ScreenshotScene& scene : RecoveryScenes()) scenes.push_back(scene);
    for (const ScreenshotScene& scene : BadMapScenes()) scenes.push_back(scene);
    std::stable_sort(scenes.begin(), scenes.end(),
                     [](const ScreenshotScene& a, const ScreenshotScene& b) { return a.order < b.order; });

    CFileRecoveryToolDlg window(volumes);
    window.resize(CFileRecoveryToolDlg::kMinWidth + 132, CFileRecoveryToolDlg::kMinHeight + 52);
    window.show();
    ScreenshotContext context;
    context.window = &window;
    context.folder = QDir(folder);
    context.volumes = volumes;
    ScreenshotContext::WaitFor([] { return false; }, 100);
    for (const ScreenshotScene& scene : scenes) {
        scene.run(context);
        ScreenshotContext::WaitFor([] { return false; }, 100);
    }
    return context.failures ? 1 : 0;
}
