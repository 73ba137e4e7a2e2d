// Replacing a group of files whole: either every file of the group holds
// its new bytes or every earlier file is as it was.
//
// Each new file is written under a hidden temporary name beside its final
// one (".<name>.<pid>.<n>") and renamed into place only once all of them
// are written.  A replacement keeps the earlier file's permissions, and its
// owner and group where the saver may set them (root may; an ordinary user
// may keep a group of theirs).  A link, or a chain of links, is written
// through and stays; a link to a file not yet made makes that file.
//
// Every destination is checked first, without writing: one that a plain
// fopen could not open for writing (a read-only file, a directory in the
// way), or that a rename could not replace (another user's file in a
// sticky folder that is not the saver's either), fails the group before
// anything is written, with a message naming it.  A folder in which no
// temporary can be made fails the group too, its earlier files untouched.
//
// Written in place, not replaced, are destinations that are not regular
// files (a device, a FIFO): opened once, by the check, without waiting (a
// FIFO no program reads fails the group), and written once every
// replacement is ready, just before the renames.
//
// Temporaries that a killed save left beside the files of the group (the
// same name, a process that no longer runs) are removed by the next save.
//
// Not whole: nothing is synced before the renames, so a crash of the
// machine, or a kill between two renames, can leave the group mixed, and so
// can two programs saving the same names at once.  A hard link to an
// earlier file is broken: the name gets the new file, the other link keeps
// the old bytes.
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
// writing.": the report of a result file that cannot be opened.
void report_open_failure(const std::string &path);
// "fclose: <reason>" (when errno holds one) and "Error writing <path>.",
// for bytes that did not reach the file.
void report_write_failure(const std::string &path);
