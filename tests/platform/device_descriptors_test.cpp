// Descriptors handed to the device open: a registered read-only descriptor is what
// DeviceFile::Open reads for its path (also through a symlink and with a window), a
// writable one is refused, and a forgotten one no longer stands in for the path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/device_descriptors.h"
#include "platform/device_file.h"

namespace {

namespace fs = std::filesystem;

// Scratch directory named with the process id, so test processes running at the same time get
// separate trees; everything under it is removed when the test's scope ends.
struct TempTree {
    fs::path root = fs::temp_directory_path() / ("undelete-descriptors-" + std::to_string(::getpid()));
    TempTree() { fs::create_directories(root); }
    ~TempTree() {
        // The error_code overload of remove_all reports failure instead of throwing, which keeps
        // the destructor from throwing during cleanup.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Reads the whole file in one ReadAt from offset 0, sized by Size(); a failed read gives a marker
// text, so a failing comparison shows that text instead of a run of NUL bytes.
std::string ReadAll(platform::DeviceFile& file) {
    std::string out(size_t(file.Size()), '\0');
    return file.ReadAt(out.data(), out.size(), 0) ? out : std::string("<read failed>");
}

TEST(DeviceDescriptors, RegisteredDescriptorStandsInForItsPath) {
    TempTree tree;
    fs::path data = tree.root / "data.img";
    std::ofstream(data, std::ios::binary) << "0123456789abcdef";
    fs::path link = tree.root / "link.img";
    fs::create_symlink(data, link);
    // This path never exists, so Open can only succeed through a registered descriptor.
    const std::string device = (tree.root / "no-such-device").string();

    struct Case {
        std::string opened;  // path handed to DeviceFile::Open
        std::string registered;
        std::string expect;
    } cases[] = {
        {device, device, "0123456789abcdef"},
        {device + "@4+6", device, "456789"},
        // Registered under a symlink: matched by the canonical path as well.
        {data.string(), link.string(), "0123456789abcdef"},
    };
    // Each case registers a fresh read-only descriptor of data.img under its own name and forgets
    // it afterwards, so no case sees another's registration. The window case reads offset 4,
    // length 6 of the sixteen bytes, which gives 456789.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        ASSERT_TRUE(platform::RegisterDeviceDescriptor(c.registered, ::open(data.c_str(), O_RDONLY)));
        std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(c.opened));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), c.expect);
        platform::ForgetDeviceDescriptor(c.registered);
    }
    // With every registration forgotten, the nonexistent path fails to open again, and the symlink
    // name has nothing left to duplicate.
    EXPECT_EQ(platform::DeviceFile::Open(device), nullptr);
    EXPECT_EQ(platform::DuplicateDeviceDescriptor(link.string()), -1);
}

TEST(DeviceDescriptors, WritableOrMissingDescriptorsAreRefused) {
    TempTree tree;
    fs::path data = tree.root / "data.img";
    std::ofstream(data, std::ios::binary) << "x";
    const std::string device = (tree.root / "no-such-device").string();
    // A descriptor opened for writing, an invalid descriptor and an empty path are each refused;
    // the two checks after them confirm that none of them left a registration behind.
    EXPECT_FALSE(platform::RegisterDeviceDescriptor(device, ::open(data.c_str(), O_RDWR)));
    EXPECT_FALSE(platform::RegisterDeviceDescriptor(device, -1));
    EXPECT_FALSE(platform::RegisterDeviceDescriptor("", ::open(data.c_str(), O_RDONLY)));
    EXPECT_EQ(platform::DuplicateDeviceDescriptor(device), -1);
    EXPECT_EQ(platform::DeviceFile::Open(device), nullptr);
}

TEST(DeviceDescriptors, DescriptorOfAnotherFileThanThePathNamesIsForgotten) {
    TempTree tree;
    fs::path old = tree.root / "old.img", now = tree.root / "now.img";
    std::ofstream(old, std::ios::binary) << "old";
    std::ofstream(now, std::ios::binary) << "now";
    // The descriptor is of old.img while the path names now.img: Open reads the file at the path,
    // and the mismatched registration is dropped, so nothing can be duplicated afterwards.
    ASSERT_TRUE(platform::RegisterDeviceDescriptor(now.string(), ::open(old.c_str(), O_RDONLY)));
    std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(now.string()));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), "now");
    EXPECT_EQ(platform::DuplicateDeviceDescriptor(now.string()), -1);
}

TEST(DeviceDescriptors, EachOpenGetsItsOwnDescriptor) {
    TempTree tree;
    fs::path data = tree.root / "data.img";
    std::ofstream(data, std::ios::binary) << "abc";
    const std::string device = (tree.root / "dev").string();
    ASSERT_TRUE(platform::RegisterDeviceDescriptor(device, ::open(data.c_str(), O_RDONLY)));
    std::unique_ptr<platform::DeviceFile> first(platform::DeviceFile::Open(device));
    std::unique_ptr<platform::DeviceFile> second(platform::DeviceFile::Open(device));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Open hands each file its own descriptor, marked close-on-exec, rather than the registered
    // one.
    EXPECT_NE(first->Descriptor(), second->Descriptor());
    EXPECT_TRUE(fcntl(first->Descriptor(), F_GETFD) & FD_CLOEXEC);
    first.reset();  // closing one leaves the other and the registered one readable
    EXPECT_EQ(ReadAll(*second), "abc");
    // Even after the registration is forgotten, the second file keeps reading through the
    // descriptor it owns.
    platform::ForgetDeviceDescriptor(device);
    EXPECT_EQ(ReadAll(*second), "abc");
}

}  // namespace
