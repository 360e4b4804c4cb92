// Standard input, output and error closed when a run starts must each be held by a descriptor that no file
// the run opens can take and that fails as the closed stream would: reading standard input and writing
// standard output or error fail. That must hold in a container or chroot whose /dev has no device nodes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "mapcore/output/StandardDescriptors.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"

namespace {

bool reads(int descriptor) {
    char byte = 0;
    return read(descriptor, &byte, 1) >= 0;
}

bool writes(int descriptor) { return write(descriptor, "x", 1) >= 0; }

struct StandardDescriptor {
    int number;
    const char* name;
    bool (*isUsable)(int descriptor);
};

const StandardDescriptor standardDescriptors[] = {{STDIN_FILENO, "standard input", reads},
                                                  {STDOUT_FILENO, "standard output", writes},
                                                  {STDERR_FILENO, "standard error", writes}};

bool isOpen(int descriptor) { return fcntl(descriptor, F_GETFD) >= 0; }

// What is wrong with the standard descriptors once occupied, a line for each fault; nothing when all is well.
std::string faultsOfTheStandardDescriptors() {
    std::string faults;
    for (const StandardDescriptor& standard : standardDescriptors) {
        if (!isOpen(standard.number))
            faults += std::string(standard.name) + " is left closed\n";
        else if (standard.isUsable(standard.number))
            faults += std::string(standard.name) + " can be used\n";
    }
    const int next = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next <= STDERR_FILENO) faults += "the next file opened takes descriptor " + std::to_string(next) + "\n";
    return faults;
}

// In a child: a mount namespace of its own, made through a user namespace as `unshare -rm` makes it (which
// canMountPrivateTmpfs tries), with an empty tmpfs on /dev; false when it can not be made.
bool emptyDevInANamespaceOfItsOwn() {
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/dev", "tmpfs", 0, "size=4k") == 0;
}

// In a child: closes the standard descriptors, occupies them, and ends with status 0 when they hold as they
// must, else with status 1 and the faults on report.
[[noreturn]] void closeOccupyAndCheck(int report) {
    for (const StandardDescriptor& standard : standardDescriptors) close(standard.number);
    occupyClosedStandardDescriptors();
    const std::string faults = faultsOfTheStandardDescriptors();
    writeWhole(report, faults);
    _exit(faults.empty() ? 0 : 1);
}

class StandardDescriptorsDeathTest : public testing::TestWithParam<DeviceNodes> {};

TEST_P(StandardDescriptorsDeathTest, ClosedOnesAreHeldUnusableAndTheNextFileGetsAHigherNumber) {
    const bool withoutDeviceNodes = GetParam() == DeviceNodes::Absent;
    if (withoutDeviceNodes && !canMountPrivateTmpfs())
        GTEST_SKIP() << "no private mount namespace here to mount an empty /dev in";
    EXPECT_EXIT(
        {
            // Standard error, where the test reads the faults, as a number that the descriptors checked are not.
            const int report = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
            if (withoutDeviceNodes && !emptyDevInANamespaceOfItsOwn()) {
                writeWhole(report, "can not mount an empty /dev in a namespace of its own\n");
                _exit(2);
            }
            closeOccupyAndCheck(report);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Dev, StandardDescriptorsDeathTest, testing::Values(DeviceNodes::Present, DeviceNodes::Absent),
                         [](const testing::TestParamInfo<DeviceNodes>& info) {
                             return std::string(info.param == DeviceNodes::Present ? "WithDevNull"
                                                                                   : "WithoutDeviceNodes");
                         });

}  // namespace
