// Replacing a group of files whole: either every file of the group holds
// its new bytes or every earlier file is as it was.
//
// Each new file is written under a hidden temporary name beside its final
// one (".<name>.<pid>.<n>", mode 0666 under the umask, or the earlier
// file's permissions) and renamed into place only once all of them are
// written.  Every destination is checked first, without writing: one that a
// plain fopen could not open for writing (a read-only file, a directory in
// the way) fails the group before anything is written.  A link is written
// through and stays a link.  A destination that is not a regular file (a
// device, a FIFO) is written in place, not replaced.
//
// Not whole: nothing is synced before the renames, so a crash of the
// machine, or a kill between two renames, can leave the group mixed.
#pragma once

#include <string>
#include <vector>

struct WholeFile {
    std::string path;
    std::string bytes;
};

// False, after perror-style reasons and a line naming the file on standard
// error, when any file could not be written; no temporary is left then.
bool replace_whole(const std::vector<WholeFile> &files);

// "fopen: <reason>" (when errno holds one) and "Error opening <path> for
// writing.", as an unopenable result file has always been reported.
void report_open_failure(const std::string &path);
// "fclose: <reason>" (when errno holds one) and "Error writing <path>.",
// for bytes that did not reach the file.
void report_write_failure(const std::string &path);
