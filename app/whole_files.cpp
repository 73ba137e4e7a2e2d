// Replacing a group of files whole (see whole_files.h for what is whole).
#include "app/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
    std::string target;    // the file's name, or the file a link of that name leads to
    bool exists = false;   // a file was there
    bool in_place = false; // not a regular file (a device, a FIFO): written into, not replaced
    mode_t mode = 0;       // the earlier file's permissions, kept by its replacement
    std::string temporary; // the replacement's name until it is renamed
};

// Whether a plain fopen could open the file for writing, found out without
// writing anything.  A read-only file or a directory in the way fails the
// save before anything is replaced: a rename would silently replace a file
// the user protected.  No file there is fine.
bool check_destination(const std::string &path, Destination &d)
{
    d.target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Written through, as fopen does, so that the link stays.
        if (char *real = realpath(path.c_str(), nullptr)) {
            d.target = real;
            free(real);
        }
    }
    errno = 0;
    const int fd = open(d.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        report_open_failure(path);
        return false;
    }
    if (fstat(fd, &st) == 0) {
        d.exists = true;
        d.in_place = !S_ISREG(st.st_mode);
        d.mode = st.st_mode & 0777;
    }
    close(fd);
    return true;
}

// A new file beside d.target under a hidden name of its own, kept in
// d.temporary; its descriptor, or -1 with errno set.
int create_temporary(Destination &d)
{
    static unsigned serial = 0;
    const size_t slash = d.target.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    // Cut, so that the longest name a folder takes still leaves room.
    const std::string prefix = d.target.substr(0, name_at) + "." + d.target.substr(name_at, 200) +
                               "." + std::to_string(getpid()) + ".";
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

// Writes the file's bytes where they can later be renamed into place (or,
// in place, into a file that is not replaced); false after the report.
bool stage(const WholeFile &file, Destination &d)
{
    errno = 0;
    const int fd = d.in_place ? open(d.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC)
                              : create_temporary(d);
    if (fd < 0) {
        report_open_failure(file.path);
        return false;
    }
    if (d.exists && !d.in_place)
        fchmod(fd, d.mode);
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

} // namespace

bool replace_whole(const std::vector<WholeFile> &files)
{
    std::vector<Destination> places(files.size());
    for (size_t i = 0; i < files.size(); i++)
        if (!check_destination(files[i].path, places[i]))
            return false;
    auto remove_temporaries = [&places] {
        for (Destination &d : places)
            if (!d.temporary.empty()) {
                unlink(d.temporary.c_str());
                d.temporary.clear();
            }
    };
    for (size_t i = 0; i < files.size(); i++)
        if (!stage(files[i], places[i])) {
            remove_temporaries();
            return false;
        }
    // Past the checks a rename fails only when the folder changed meanwhile;
    // the files renamed before it are then new, the rest as they were.
    for (size_t i = 0; i < files.size(); i++) {
        Destination &d = places[i];
        if (d.temporary.empty())
            continue;
        errno = 0;
        if (rename(d.temporary.c_str(), d.target.c_str()) != 0) {
            if (errno != 0)
                perror("rename");
            fprintf(stderr, "Error writing %s.\n", files[i].path.c_str());
            remove_temporaries();
            return false;
        }
        d.temporary.clear();
    }
    return true;
}
