// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs the conversion in a child process. libmdb follows the page numbers,
// offsets and lengths of the Jet file as they stand; the reader checks what
// it can before each call, but on a damaged file the library may still read
// outside its buffers, loop, or quit the process. Whatever becomes of the
// child, the parent removes the unfinished file and ends with a message.

#include <functional>
#include <string>

// What the child tells its parent as it goes, through a pipe.
class ChildReport {
public:
    // The temporary file the conversion writes (removed by the parent if the
    // child does not end normally).
    // `replaced`: the file the new one is to replace (the target, or where
    // its symbolic link leads).
    static void tempFileCreated(const std::string& path, const std::string& replaced);
    // The old target is about to be renamed to `backup`.
    static void backupStarted(const std::string& backup);
    // The new file has its name, the old one (if any) is `backup`: from here
    // on, nothing is to be removed.
    static void installed(const std::string& backup);

private:
    friend int runInChild(const std::function<int()>&, const std::string&, const std::string&);
    static void finished();   // the child's own message, if any, is out
    static int fd_;
};

// Runs `convert` in a child process and returns its exit status when it
// ended on its own: with a result and its own message. When it was stopped
// by a signal, or quit without a word (libmdb calls exit() on some damaged
// files), the temporary file is removed and the failure reported as damage
// of `source`: status 1. A child that ended after the new file had its name
// has converted it: status 0. One that ended while the old target was being
// renamed to its backup name has its renaming undone or completed, whichever
// leaves a whole file in place. An interrupt (Ctrl-C, SIGTERM, SIGHUP) given
// to the parent goes to the child, which says what is on disk; the parent
// ends the same way once the child is gone, or with status 0 when the new
// file was in place.
int runInChild(const std::function<int()>& convert, const std::string& source,
               const std::string& target);
