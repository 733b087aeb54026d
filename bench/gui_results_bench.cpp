// Driver of gui_results_bench.sh: takes the snapshot of an image, then runs the results
// walk into a shown results view on a worker thread while the user-interface thread runs
// its event loop, and reports how long the rows took, the longest event-loop stall and the
// peak memory. Usage: gui_results_bench IMAGE [COMMAND_PEAK_KIB]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

#include "controls/check3_tree_ctrl.h"
#include "core/scan_driver.h"
#include "presentation/path_dlg.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "presentation/my_list_ctrl.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_results_bench IMAGE [COMMAND_PEAK_KIB]\n");
        return 2;
    }
    static const char module = 0;
    InitializeEngine(&module);
    app::ScanDriver driver(GetEngineApi());
    QElapsedTimer engine;
    engine.start();
    // The snapshot is finished before any widget exists, so this time covers the engine alone.
    if (driver.RunSnapshot(platform::WideFromUtf8(argv[1]), nullptr) != app::ScanDriver::Outcome::Done) {
        std::fprintf(stderr, "snapshot failed\n");
        return 1;
    }
    std::printf("engine phase: %.2f s\n", double(engine.elapsed()) / 1000.0);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new CPathDlg(&window);
    auto* status = new QLabel(&window);
    layout->addWidget(view);
    layout->addWidget(status);
    QObject::connect(view, &CPathDlg::statusText, status, &QLabel::setText);
    window.resize(1000, 640);
    window.show();

    // Event-loop latency: how late a 5 ms timer fires while rows arrive.
    constexpr qint64 kTick = 5;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(int(kTick));
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The stall is the time since the last tick minus the period: a tick arriving 40 ms after
        // the previous one records 35 ms.
        longestStall = std::max(longestStall, sinceTick.elapsed() - kTick);
        sinceTick.restart();
    });

    // The walk hangs records off root.next; that chain is deleted at the end.
    ScanWalkRecord root{nullptr, driver.Root(), nullptr};
    std::atomic<bool> done{false};
    std::atomic<qint64> rowsMs{0};
    CPathDlg::WalkOutcome outcome;
    app::RunControl run;
    QElapsedTimer rows;
    rows.start();
    // The tick clock starts together with the rows clock, so the first stall is measured from the
    // start of the walk.
    sinceTick.start();
    probe.start();
    std::thread worker([&] {
        outcome = view->RunResultsWalk(&root, platform::WideFromUtf8(argv[1]), 1, run);
        rowsMs = rows.elapsed();
        done = true;
        // rowsMs is stored before the quit is queued, and the queued call lets the user-interface
        // loop end on its own thread.
        QMetaObject::invokeMethod(&application, &QApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    // Joining first makes outcome, which is written by the worker without synchronisation, safe to
    // read.
    worker.join();
    probe.stop();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows: %d in %.3f s from the end of the engine phase (aim < 2 s)\n", outcome.rowCount,
                double(rowsMs) / 1000.0);
    std::printf("longest event-loop stall while rows arrived: %lld ms (aim < 100 ms)\n",
                (long long)longestStall);
    // On Linux, ru_maxrss is reported in KiB.
    std::printf("peak memory: %ld KiB", usage.ru_maxrss);
    // The ratio is printed only for a positive figure; for example, 300000 KiB against 200000 KiB
    // prints 1.50.
    if (argc > 2 && std::atol(argv[2]) > 0)
        std::printf(" = %.2f x the command's %ld KiB (aim < 2)",
                    double(usage.ru_maxrss) / double(std::atol(argv[2])), std::atol(argv[2]));
    std::printf("\n");

    // Interaction costs on the full list.
    QElapsedTimer step;
    step.start();
    view->List()->SortColumn(1);
    // restart returns the elapsed time and resets the timer, so each step is timed on its own.
    std::printf("sort by name: %lld ms;", (long long)step.restart());
    view->ShowFolder(view->Tree()->FirstTopLevel());
    std::printf(" select the volume folder: %lld ms;", (long long)step.restart());
    view->CheckAll();
    std::printf(" check all: %lld ms\n", (long long)step.restart());

    while (root.next) {
        ScanWalkRecord* next = root.next->next;
        delete root.next;
        root.next = next;
    }
    view->ClearResults();
    return 0;
}
