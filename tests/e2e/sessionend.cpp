// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A small X session manager for the end-to-end scenarios. It takes one client
// and, on SIGUSR1, asks it to save itself for a shutdown (no interaction), as
// a desktop's logout does; once the client has answered it either sends
// "die" (the session ends) or cancels the shutdown (the session goes on). It
// prints the SESSION_MANAGER value for its clients on its first line, and
// ends with status 0 when its client answered with success and then closed
// the connection (at its end), 1 otherwise.
//   sessionend die|cancel [SECONDS]   gives up after SECONDS (60)
#include <X11/SM/SMlib.h>

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Set only by the SIGUSR1 handler and read on each pass of main's loop; the handler just raises
// the flag, and the session calls it leads to are made in the loop, outside the handler.
volatile std::sig_atomic_t endRequested = 0;
void onUsr1(int) { endRequested = 1; }

// State of the one client this program serves; newClient overwrites conn for each new client, and
// main sets ice once the ICE handshake has been accepted.
struct Client {
    SmsConn conn = nullptr;
    IceConn ice = nullptr;
    bool registered = false;
    bool savedSuccessfully = false;
    bool saveAnswered = false;
    bool closed = false;
};
Client client;

// The library hands over previousId, so it is freed here. The fallback is used only when
// SmsGenerateClientID gives back null, and it is static so it is not freed.
Status registerClient(SmsConn conn, SmPointer, char* previousId)
{
    std::free(previousId);
    static char fallback[] = "1kestuva-e2e";
    char* id = SmsGenerateClientID(conn);
    client.registered = true;
    const Status status = SmsRegisterClientReply(conn, id ? id : fallback);
    std::free(id);
    return status;
}
// Any interaction request is granted at once, although the save is asked for with
// SmInteractStyleNone.
void interactRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }
// Only records the answer; main's loop then sends die or the cancel exactly once.
void saveYourselfDone(SmsConn, SmPointer, Bool success)
{
    client.saveAnswered = true;
    client.savedSuccessfully = success;
}
// Frees the reasons and cleans up the connection here; closed then ends main's loop and tells the
// I/O-error path not to clean up a second time.
void closeConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    SmsCleanUp(conn);
    client.closed = true;
}
// Properties are not kept: each one passed in is freed, then the array, and getProperties always
// answers with an empty list.
void setProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}
void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

// Every client is accepted (returns 1) and the handler for each callback is set; only conn is
// remembered, so a second client replaces the first.
Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**)
{
    client.conn = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    return 1;
}

// A connection lost is the client's end, not this program's.
void ignoreIoError(IceConn) {}

// Clients on this machine are let in without authentication data.
Bool anyHost(char*) { return True; }

}

int main(int argc, char** argv)
{
    // Misuse exits with 2, apart from the 1 of a failed session.
    if (argc < 2 || (std::strcmp(argv[1], "die") != 0 && std::strcmp(argv[1], "cancel") != 0)) {
        std::fputs("usage: sessionend die|cancel [SECONDS]\n", stderr);
        return 2;
    }
    // argv[1] is already checked to be "die" or "cancel", so its first letter tells them apart.
    const bool die = argv[1][0] == 'd';
    // A non-numeric SECONDS gives 0 from atoi: the deadline is now, the loop never runs, and the
    // result is 1.
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    std::signal(SIGUSR1, onUsr1);
    // With SIGPIPE ignored, writing to a client that has gone fails as an error instead of ending
    // this program.
    std::signal(SIGPIPE, SIG_IGN);
    IceSetIOErrorHandler(ignoreIoError);
    char error[256] = {};
    if (!SmsInitialize("kestuva-e2e", "1", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "sessionend: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "sessionend: %s\n", error);
        return 1;
    }
    IceListenObj local = nullptr;
    // Every listener lets any host in, but only the first "local/" connection string is printed
    // and polled; it is flushed so a reader gets it before the loop starts.
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], anyHost);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (!local && std::strncmp(id, "local/", 6) == 0) {
            local = listeners[i];
            std::printf("%s\n", id);
            std::fflush(stdout);
        }
        std::free(id);
    }
    if (!local) {
        std::fputs("sessionend: no local transport\n", stderr);
        return 1;
    }

    const std::time_t giveUp = std::time(nullptr) + seconds;
    bool saveSent = false, answerSent = false;
    while (!client.closed && std::time(nullptr) < giveUp) {
        // The save is sent only after SIGUSR1 and registration, and only once: save both, shutdown
        // True, no interaction, fast False.
        if (endRequested && client.registered && !saveSent) {
            SmsSaveYourself(client.conn, SmSaveBoth, True, SmInteractStyleNone, False);
            saveSent = true;
        }
        if (client.saveAnswered && !answerSent) {
            if (die)
                SmsDie(client.conn);
            else
                SmsShutdownCancelled(client.conn);
            answerSent = true;
        }
        // The list is rebuilt on each pass because client.ice may have just appeared. The 100 ms
        // timeout, or a poll interrupted by SIGUSR1, brings the loop back to check the flags.
        std::vector<pollfd> fds;
        fds.push_back({IceGetListenConnectionNumber(local), POLLIN, 0});
        if (client.ice)
            fds.push_back({IceConnectionNumber(client.ice), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(local, &status);
            if (ice && status == IceAcceptSuccess) {
                IceConnectStatus state = IceConnectPending;
                // This blocks the loop until the ICE handshake of the new connection is either
                // accepted or refused.
                while (state == IceConnectPending) {
                    IceProcessMessages(ice, nullptr, nullptr);
                    state = IceConnectionStatus(ice);
                }
                if (state == IceConnectAccepted)
                    client.ice = ice;
                else
                    IceCloseConnection(ice);
            }
        }
        // POLLHUP is watched as well, so a hang-up is read and ends in IceProcessMessagesIOError.
        if (client.ice && fds.size() > 1 && (fds[1].revents & (POLLIN | POLLHUP))) {
            if (IceProcessMessages(client.ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                if (!client.closed)
                    SmsCleanUp(client.conn);
                client.closed = true;
            }
        }
    }
    if (client.ice)
        IceCloseConnection(client.ice);
    IceFreeListenObjs(count, listeners);
    // Success needs the full sequence: save sent, answered with success, die or cancel sent, then
    // the connection closed.
    const bool ok = saveSent && client.saveAnswered && client.savedSuccessfully && answerSent && client.closed;
    if (!ok)
        std::fprintf(stderr, "sessionend: registered %d, save sent %d, answered %d (success %d), %s sent %d, closed %d\n",
                     client.registered, saveSent, client.saveAnswered, client.savedSuccessfully, argv[1],
                     answerSent, client.closed);
    return ok ? 0 : 1;
}
