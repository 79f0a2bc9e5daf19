#pragma once

// The converted database's way into place: it is written under a temporary name
// in the target's folder and takes the target's name only once it is complete
// and checked. Until then the temporary file is removed on any failure, on
// Ctrl-C and on a crash, so no half-written target is ever left behind.

#include <string>

class TargetFile {
public:
    enum class Existing {
        Refuse,  // an existing target is an error, and stays as it is
        Replace, // an existing target is replaced, and kept as a backup
    };

    TargetFile(const std::string& target, Existing existing);
    ~TargetFile(); // removes the temporary file unless installed
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    const std::string& tempPath() const { return temp_; }
    bool targetExisted() const { return existed_; }

    // Flushes the finished temporary file to disk and gives it the target's
    // name. Returns the backup's path when an old target was kept, else "".
    std::string install();

    // Ctrl-C, SIGTERM, SIGHUP and the like remove the temporary file at once
    // and say so on `fd` (stderr unless set). A crash is left to the parent
    // process (see runInChild), which can still speak after one.
    static void watchSignals();
    static void setSignalMessageFd(int fd);

private:
    std::string target_;
    std::string temp_;
    Existing existing_;
    bool existed_ = false;
    bool installed_ = false;
};
