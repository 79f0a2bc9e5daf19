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
    static void tempFileCreated(const std::string& path);
    // The new file has its name: from here on, nothing is to be removed.
    static void installed();

private:
    friend int runInChild(const std::function<int()>&, const std::string&, const std::string&);
    static void finished(); // the child's own message, if any, is out
    static int fd_;
};

// Runs `convert` in a child process and returns its exit status when it
// ended on its own: with a result and its own message. When it was stopped
// by a signal, or quit without a word (libmdb calls exit() on some damaged
// files), the temporary file is removed and the failure reported as damage
// of `source`: status 1. An interrupt (Ctrl-C, SIGTERM, SIGHUP) given to the
// parent goes to the child, and ends the parent the same way once the child
// is gone.
int runInChild(const std::function<int()>& convert, const std::string& source,
               const std::string& target);
