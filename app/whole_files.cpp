// Replacing a group of files whole (see whole_files.h for what is whole).
#include "app/whole_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

void report_open_failure(const std::string &path)
{
    if (errno != 0)
        perror("fopen");
    fprintf(stderr, "Error opening %s for writing.\n", path.c_str());
}

void report_write_failure(const std::string &path)
{
    if (errno != 0)
        perror("fclose");
    fprintf(stderr, "Error writing %s.\n", path.c_str());
}

namespace {

// Where the bytes of one file go, and what was there before.
struct Destination {
    std::string target;  // the file's name, or the file its chain of links ends at
    bool exists = false; // a regular file was there
    // The earlier file's owner, group and permissions, kept by its
    // replacement where the saver may set them.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    // Not a regular file (a device, a FIFO): written through this
    // descriptor, the one the check opened.
    int in_place = -1;
    std::string temporary; // the replacement's name until it is renamed
};

// The folder part of a path, its last '/' kept ("" for a bare name).
std::string folder_part(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

// The folder a path lies in, as a name to open or show.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The part of a file's name its temporaries carry: cut, so that the
// longest name a folder takes still leaves room for the rest.
std::string temporary_stem(const std::string &target)
{
    return target.substr(folder_part(target).size(), 200);
}

// The file path names once every link is followed, as fopen follows them;
// false with errno set when the links go round.  A link to a file not made
// yet ends at that file's name, so that the file is made there.
bool follow_links(const std::string &path, std::string &target)
{
    target = path;
    for (int links = 0; links < 40; links++) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char to[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), to, sizeof to);
        if (n <= 0 || size_t(n) == sizeof to)
            return true; // changed meanwhile or too long: the open tells
        target = to[0] == '/' ? std::string(to, size_t(n))
                              : folder_part(target) + std::string(to, size_t(n));
    }
    errno = ELOOP;
    return false;
}

// Whom the kernel checks file access for: the file-system user, which is
// the effective one unless the program set it apart.
uid_t file_access_uid() { return uid_t(setfsuid(uid_t(-1))); }

// Whether this thread may act on files as their owner (CAP_FOWNER).
bool overrides_owners()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// Whether a rename may replace d.target: in a folder with the sticky bit (a
// shared one such as /tmp) only the file's owner, the folder's owner, or a
// process that may act as any owner can.
bool replaceable(const Destination &d)
{
    struct stat folder;
    if (stat(folder_of(d.target).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX))
        return true;
    const uid_t me = file_access_uid();
    return d.owner == me || folder.st_uid == me || overrides_owners();
}

// Whether a plain fopen could open the file for writing and a rename could
// then replace it, found out without writing anything: a read-only file, a
// directory in the way or another user's file in a shared folder fails the
// save before anything is replaced.  No file there is fine.  A destination
// that is not a regular file stays open for writing through: opening it
// again could wait for ever (a FIFO whose reader left after this open).
bool check_destination(const std::string &path, Destination &d)
{
    errno = 0;
    if (!follow_links(path, d.target)) {
        report_open_failure(path);
        return false;
    }
    errno = 0;
    const int fd = open(d.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        const int reason = errno;
        struct stat st;
        const bool lonely_fifo = reason == ENXIO && stat(d.target.c_str(), &st) == 0 &&
                                 S_ISFIFO(st.st_mode);
        errno = reason;
        if (!lonely_fifo) {
            report_open_failure(path);
            return false;
        }
        perror("fopen");
        fprintf(stderr, "Error opening %s for writing: no program reads that FIFO.\n",
                path.c_str());
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        report_open_failure(path);
        close(fd);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        close(fd);
        d.exists = true;
        d.owner = st.st_uid;
        d.group = st.st_gid;
        d.mode = st.st_mode & 0777;
        if (replaceable(d))
            return true;
        fprintf(stderr, "Error writing %s: the folder lets only its owner replace it.\n",
                path.c_str());
        return false;
    }
    // Written through like a plain fopen would, waiting for a reader to take
    // the bytes.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    d.in_place = fd;
    return true;
}

// Whether name is a temporary of one of the files whose temporary stems are
// given, left by a process that no longer runs: ".<stem>.<pid>.<n>".
bool dead_temporary(const std::string &name, const std::vector<std::string> &stems)
{
    for (const std::string &stem : stems) {
        if (name.size() < stem.size() + 2 || name[0] != '.' ||
            name.compare(1, stem.size(), stem) != 0 || name[stem.size() + 1] != '.')
            continue;
        const std::string rest = name.substr(stem.size() + 2);
        const size_t dot = rest.find('.');
        const auto digits = [](const std::string &s) {
            return !s.empty() && s.size() <= 9 &&
                   s.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dot == std::string::npos || !digits(rest.substr(0, dot)) ||
            !digits(rest.substr(dot + 1)))
            continue;
        const pid_t pid = pid_t(std::atol(rest.c_str()));
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
            return true;
    }
    return false;
}

// Removes what saves of the same files into the same folders left when
// their program was killed between making its temporaries and renaming them.
void remove_dead_temporaries(const std::vector<Destination> &places)
{
    std::map<std::string, std::vector<std::string>> stems; // by folder part
    for (const Destination &d : places)
        if (d.in_place < 0)
            stems[folder_part(d.target)].push_back(temporary_stem(d.target));
    for (const auto &[folder, names] : stems) {
        DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            continue;
        while (const dirent *e = readdir(dir)) {
            struct stat st;
            const std::string path = folder + e->d_name;
            if (dead_temporary(e->d_name, names) && lstat(path.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                unlink(path.c_str());
        }
        closedir(dir);
    }
}

// A new file beside d.target under a hidden name of its own, kept in
// d.temporary; its descriptor, or -1 with errno set.
int create_temporary(Destination &d)
{
    static unsigned serial = 0;
    const std::string prefix = folder_part(d.target) + "." + temporary_stem(d.target) + "." +
                               std::to_string(getpid()) + ".";
    for (int tries = 0; tries < 100; tries++) {
        const std::string name = prefix + std::to_string(serial++);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0)
            d.temporary = name;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Every byte, or false with errno set (0 when the system gave no reason).
bool write_all(int fd, const std::string &bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        errno = 0;
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Writes the bytes and closes fd; false after the report.
bool write_and_close(int fd, const WholeFile &file)
{
    const bool written = write_all(fd, file.bytes);
    const int reason = errno;
    errno = 0;
    const bool closed = close(fd) == 0;
    if (written && closed)
        return true;
    if (!written) // the first failure is the one to tell
        errno = reason;
    report_write_failure(file.path);
    return false;
}

// Writes the file's bytes under a temporary name, to be renamed into place;
// false after the report.
bool stage(const WholeFile &file, Destination &d)
{
    errno = 0;
    const int fd = create_temporary(d);
    if (fd < 0) {
        if (!d.exists) { // a plain fopen would fail alike
            report_open_failure(file.path);
            return false;
        }
        if (errno != 0)
            perror("open");
        fprintf(stderr, "Error writing %s: no file can be made in %s to replace it whole.\n",
                file.path.c_str(), folder_of(d.target).c_str());
        return false;
    }
    if (d.exists) {
        // Owner and group where the saver may give them; the group alone
        // where only that is allowed.
        if (fchown(fd, d.owner, d.group) != 0)
            (void)!fchown(fd, uid_t(-1), d.group);
        fchmod(fd, d.mode);
    }
    return write_and_close(fd, file);
}

// The group's destinations; whatever has not reached its place when it
// ends is undone: descriptors closed, temporaries removed.
struct Places : std::vector<Destination> {
    using std::vector<Destination>::vector;
    ~Places()
    {
        for (Destination &d : *this) {
            if (d.in_place >= 0)
                close(d.in_place);
            if (!d.temporary.empty())
                unlink(d.temporary.c_str());
        }
    }
};

} // namespace

bool replace_whole(const std::vector<WholeFile> &files)
{
    Places places(files.size());
    for (size_t i = 0; i < files.size(); i++)
        if (!check_destination(files[i].path, places[i]))
            return false;
    remove_dead_temporaries(places);
    for (size_t i = 0; i < files.size(); i++)
        if (places[i].in_place < 0 && !stage(files[i], places[i]))
            return false;
    // Written into only once every replacement is ready, so that a failure
    // before leaves them as they were.
    for (size_t i = 0; i < files.size(); i++) {
        Destination &d = places[i];
        if (d.in_place < 0)
            continue;
        const int fd = d.in_place;
        d.in_place = -1;
        if (!write_and_close(fd, files[i]))
            return false;
    }
    // Past the checks a rename fails only when the folder changed meanwhile
    // or for a reason no check foresees (an immutable file); the files
    // renamed before it are then new, the rest as they were.
    for (size_t i = 0; i < files.size(); i++) {
        Destination &d = places[i];
        if (d.temporary.empty())
            continue;
        errno = 0;
        if (rename(d.temporary.c_str(), d.target.c_str()) != 0) {
            if (errno != 0)
                perror("rename");
            fprintf(stderr, "Error writing %s.\n", files[i].path.c_str());
            return false;
        }
        d.temporary.clear();
    }
    return true;
}
