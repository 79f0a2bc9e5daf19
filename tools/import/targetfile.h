// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The converted database's way into place: it is written under a temporary name
// in the target's folder and takes the target's name only once it is complete
// and checked. Until then the temporary file is removed on any failure, on
// Ctrl-C and on a crash, so no half-written target is ever left behind.
//
// A target that is a symbolic link is written through: the new file takes the
// place of the file the link leads to (in that file's folder), and the link
// itself stays as it was, leading to the converted database.

#include <string>

class TargetFile {
public:
    enum class Existing {
        Refuse,    // an existing target is an error, and stays as it is
        Replace,   // an existing target is replaced, and kept as a backup
    };

    TargetFile(const std::string& target, Existing existing);
    ~TargetFile();   // removes the temporary file unless installed
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    const std::string& tempPath() const { return temp_; }
    bool targetExisted() const { return existed_; }
    // The file that is replaced: the target, or where its symbolic link leads.
    const std::string& replacedPath() const { return path_; }

    // Flushes the finished temporary file to disk and gives it the target's
    // name; an old target is first renamed to the first free name of
    // TARGET.bak, TARGET.bak2, TARGET.bak3, ... (a file of its own, the very
    // file that was there). Returns that name, or "" when there was no old
    // target. Interrupts wait while the names change, so that an interrupt
    // finds either the old file in place and no backup, or the new file in
    // place and the old one as the backup.
    std::string install();

    // The steps of install(), for tests that interrupt it at each.
    enum class Step { Start,
                      Flushed,
                      OldMovedAside,
                      NewInPlace,
                      Reported,
                      Done };
    static void setStepHook(void (*hook)(Step));

    // Ctrl-C, SIGTERM, SIGHUP and the like remove the temporary file at once
    // and say on `fd` (stderr unless set) what is on disk. A crash is left to
    // the parent process (see runInChild), which can still speak after one.
    static void watchSignals();
    // Names the target for the messages of an interrupt that comes before
    // a TargetFile exists.
    static void announce(const std::string& target);
    static void setSignalMessageFd(int fd);

private:
    std::string target_;   // as named
    std::string path_;     // where the new file goes: the target, its link resolved
    std::string temp_;
    Existing existing_;
    bool existed_ = false;
    bool installed_ = false;
};
