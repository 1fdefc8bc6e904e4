#pragma once

// The messaging hub: the directory of the applications registered for this user, links between
// their processes over local sockets, and the dispatcher that runs the link callbacks on the
// caller's thread. Handles are integers, -1 for none; texts are UTF-8 and stay valid until the
// next call that returns text, so callers copy them at once. Results above 0 are success.
//
// Link states: 1 connecting, 2 connected, 3 stopped (also for link -1). Event 4: the link's
// state changed. Initiator 0: started here, 1: started by the peer.

#include "cflhub/CflHubExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*CflHub_NotificationCallback)(void* user);
typedef void (*CflHub_LinkStartedCallback)(void* user, int link);
typedef void (*CflHub_MessageCallback)(void* user, int link, const void* bytes, int size);
typedef void (*CflHub_EventCallback)(void* user, int link, int event);
// Feedback 1: a message of the peer was dropped on arrival because it was too large.
typedef void (*CflHub_FeedbackCallback)(void* user, int link, int feedback);

// The largest message a link carries, in bytes.
#define CFLHUB_MAX_MESSAGE_SIZE (1 << 20)
#define CFLHUB_EVENT_STATE_CHANGED 4

// Starts the hub of this process for a client (the first client starts its I/O thread); a
// handle above 0 for CflHub_Init_finalize, -1 on failure.
CFLHUB_EXPORT int CflHub_Init_initialize(const char* clientName);
CFLHUB_EXPORT int CflHub_Init_finalize(int client);

// The directory, read again at each call: with a null buffer the number of applications, else
// the number written (at most `count`).
CFLHUB_EXPORT int CflHub_AppDir_getAllInfos(int* infos, int count);
CFLHUB_EXPORT const char* CflHub_AppInfo_getName(int info);
CFLHUB_EXPORT const char* CflHub_AppInfo_getExecutablePath(int info);
// 1 for an x86_64 build, 0 otherwise.
CFLHUB_EXPORT int CflHub_AppInfo_getArchitecture(int info);
CFLHUB_EXPORT int CflHub_AppInfo_isInstalled(int info);
// Writes up to `count` of the four numbers, most significant first; gives the number written.
CFLHUB_EXPORT int CflHub_AppInfo_getNumericVersion(int info, unsigned* numbers, int count);

// The registration of the running executable: its name ("" when none) and info (-1 when none).
CFLHUB_EXPORT const char* CflHub_AppProcess_getLocalAppName(void);
CFLHUB_EXPORT int CflHub_AppProcess_getLocalAppInfo(void);
// Starts the registered executable with the arguments ("NAME=value" environment entries added
// to this process's environment); the link stays connecting until the new process answers,
// and stops when it ends first or does not answer in time. -1 when no hub runs.
CFLHUB_EXPORT int CflHub_AppProcess_start(int info, const char* const* arguments, int argumentCount,
                                          const char* const* environment, int environmentCount);

// Lets peers start links to this process (its socket), and stops that.
CFLHUB_EXPORT int CflHub_AppLink_startServer(void);
CFLHUB_EXPORT int CflHub_AppLink_stopServer(void);
// Links to every running process of the application; with a null buffer their number.
CFLHUB_EXPORT int CflHub_AppLink_getExistingAppLinks(int info, int* links, int count);
// Connects the link; a started process must answer within `timeoutMs` (-1: the default).
CFLHUB_EXPORT int CflHub_AppLink_start(int link, int timeoutMs);
CFLHUB_EXPORT int CflHub_AppLink_stop(int link);
// 0 when the link is not connected or the message is larger than CFLHUB_MAX_MESSAGE_SIZE.
CFLHUB_EXPORT int CflHub_AppLink_sendMessage(int link, const void* bytes, int size);
CFLHUB_EXPORT int CflHub_AppLink_sendEvent(int link, int event);
CFLHUB_EXPORT int CflHub_AppLink_getState(int link);
CFLHUB_EXPORT int CflHub_AppLink_getInitiator(int link);
CFLHUB_EXPORT int CflHub_AppLink_getRemoteAppProcessId(int link);
// The length of the peer's application name with its terminator. With a buffer, writes up to
// `size` characters and a terminator after them, and gives the number written plus one.
CFLHUB_EXPORT int CflHub_AppLink_getRemoteAppName(int link, char* buffer, int size);

CFLHUB_EXPORT int CflHub_AppLink_addMessageCallback(int link, void* user,
                                                    CflHub_MessageCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_removeMessageCallback(int link, void* user,
                                                       CflHub_MessageCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_addEventCallback(int link, void* user,
                                                  CflHub_EventCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_removeEventCallback(int link, void* user,
                                                     CflHub_EventCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_addFeedbackCallback(int link, void* user,
                                                     CflHub_FeedbackCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_removeFeedbackCallback(int link, void* user,
                                                        CflHub_FeedbackCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_addLinkStartedCallback(void* user,
                                                        CflHub_LinkStartedCallback callback);
CFLHUB_EXPORT int CflHub_AppLink_removeLinkStartedCallback(void* user,
                                                           CflHub_LinkStartedCallback callback);

// Called on the hub's I/O thread whenever a callback waits for CflHub_Dispatcher_dispatch.
// Clearing waits for a call in progress on another thread: once it returns, no call is made.
CFLHUB_EXPORT int CflHub_Dispatcher_setNotificationCallback(void* user,
                                                            CflHub_NotificationCallback callback);
CFLHUB_EXPORT int CflHub_Dispatcher_clearNotificationCallback(void* user,
                                                              CflHub_NotificationCallback callback);
// Runs the waiting callbacks on the caller's thread, in arrival order; gives how many ran.
CFLHUB_EXPORT int CflHub_Dispatcher_dispatch(void);

#ifdef __cplusplus
}
#endif
