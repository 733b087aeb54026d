// A scan of the sample images through the engine table shows in the results view exactly
// the files `undelete scan` prints, in the same order and with the same chance words, each
// with a tree item on the same path.
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core/scan_driver.h"
#include "presentation/path_dlg.h"
#include "controls/check3_tree_ctrl.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "presentation/my_list_ctrl.h"
#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

// Only its address is used, as the module handle given to InitializeEngine.
const char kModule = 0;

class ResultsScan : public ::testing::TestWithParam<const char*> {};

TEST_P(ResultsScan, ShowsWhatTheCommandPrints) {
    const std::string image = fixtures::Path(GetParam()).string();
    ASSERT_TRUE(fixtures::Require(GetParam())) << image;

    // With --json the command prints one object per line, and each becomes "folder+name chance" so
    // both sides compare as plain strings.
    const command::Result printed = command::Undelete({"scan", "--json", image});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    std::vector<std::string> expected;
    std::istringstream lines(printed.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const auto j = nlohmann::json::parse(line);
        expected.push_back(j["folder"].get<std::string>() + j["name"].get<std::string>() + " " +
                           j["chance"].get<std::string>());
    }
    ASSERT_FALSE(expected.empty());

    // The engine is initialised before the driver takes its API, and RunSnapshot must finish with
    // Done before its Root can be walked.
    InitializeEngine(&kModule);
    app::ScanDriver driver(GetEngineApi());
    ASSERT_EQ(driver.RunSnapshot(platform::WideFromUtf8(image), nullptr), app::ScanDriver::Outcome::Done);
    // The walk appends one record per folder after this root, and the loop at the end frees them.
    ScanWalkRecord root{nullptr, driver.Root(), nullptr};
    CPathDlg view;
    app::RunControl run;
    std::atomic<bool> done{false};
    // The walk runs on a worker while qWaitFor keeps this thread's event loop turning, and the
    // join comes only after done is seen.
    std::thread worker([&] {
        view.RunResultsWalk(&root, platform::WideFromUtf8(image), 1, run);
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    worker.join();

    std::vector<std::string> shown;
    const QString prefix = QString::fromStdString(image);
    for (const FileListItem& row : view.List()->Rows()) {
        // mid(prefix.size()) then leaves the part the command prints, e.g. "<image>/Docs/" gives
        // "/Docs/".
        ASSERT_TRUE(row.path.startsWith(prefix + "/")) << row.path.toStdString();
        shown.push_back(
            (row.path.mid(prefix.size()) + row.name + " " + filelist::ChanceText(row.chance)).toStdString());
        // The tree item of the row's node lies on the same path.
        const Check3TreeItem* item = view.ItemForNode(view.Nodes()[size_t(row.number - 1)].get());
        ASSERT_TRUE(item);
        QString treePath = item->text;
        // The loop stops below the parentless root item, so the top-level item's text, the image
        // path, starts treePath.
        for (const Check3TreeItem* up = item->parent; up && up->parent; up = up->parent)
            treePath = up->text + "/" + treePath;
        // Case is ignored because names differing only in letter case share one tree item.
        EXPECT_EQ(treePath.compare(row.path + row.name, Qt::CaseInsensitive), 0) << treePath.toStdString();
    }
    EXPECT_EQ(shown, expected);

    while (root.next) {
        ScanWalkRecord* next = root.next->next;
        delete root.next;
        root.next = next;
    }
    view.ClearResults();
}

INSTANTIATE_TEST_SUITE_P(SampleImages, ResultsScan,
                         ::testing::Values("ntfs.img", "fat12.img", "fat16.img", "fat32.img",
                                           "ntfs_kinds.img"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // The test name is the file name up to its first dot, e.g.
                             // "fat12.img" gives "fat12".
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
