#pragma once

// A mount namespace in which /proc is an empty folder, so that the programs started in it cannot open their
// standard output again through /proc/self/fd, as in a container or a chroot without /proc.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace hidden_proc_detail {

inline bool writeLine(const std::string& path, const std::string& line) {
    std::ofstream file(path);
    file << line << '\n';
    file.flush();
    return static_cast<bool>(file);
}

// A user namespace of its own, with the caller's user and group as root in it: what lets a user who is not
// root make a mount namespace.
inline bool becomeRootOfAUserNamespace() {
    const uid_t user = getuid();
    const gid_t group = getgid();
    return unshare(CLONE_NEWUSER) == 0 && writeLine("/proc/self/setgroups", "deny") &&
           writeLine("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
           writeLine("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

}  // namespace hidden_proc_detail

// Moves the calling process, which must have one thread (a child just forked), into a mount namespace of its own
// with an empty tmpfs on /proc; what it starts from then on sees no /proc. Whether that could be made.
inline bool hideProcFromThisProcess() {
    if (unshare(CLONE_NEWNS) != 0 && !(hidden_proc_detail::becomeRootOfAUserNamespace() && unshare(CLONE_NEWNS) == 0))
        return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0;
}

// Whether hideProcFromThisProcess works here, tried in a child process.
inline bool canHideProc() {
    const pid_t child = fork();
    if (child == 0) _exit(hideProcFromThisProcess() && access("/proc/self", F_OK) != 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
