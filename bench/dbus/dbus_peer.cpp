/*
 * Starts a private dbus-daemon with a config written under HU_ROOT and opens two private
 * connections to it: a server connection that owns the echo service name and answers Echo calls on
 * its own thread, and a client connection that call() uses. The constructor's order matters: write
 * the config, start the daemon, retry connecting until the socket accepts, claim the name, start
 * the serving thread, then connect the client. mStop is shared between the destructor and the
 * serving thread. The destructor stops and joins that thread before it closes either connection.
 */
#include "dbus_peer.h"

#include <cstdio>
#include <fstream>

#include "hu/path.h"

namespace {

const char kService[] = "hu.bench.Echo";
const char kObject[] = "/hu/bench/Echo";
const char kInterface[] = "hu.bench.Echo";

// A private connection is not shared by libdbus, so it must be closed before its last unref; on
// any failure a half-open connection is released that way and null is returned.
DBusConnection* connect(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection == nullptr || !dbus_bus_register(connection, &error)) {
        fprintf(stderr, "dbus: %s\n", error.message != nullptr ? error.message : "cannot connect");
        dbus_error_free(&error);
        if (connection != nullptr) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        return nullptr;
    }
    return connection;
}

void closeConnection(DBusConnection* connection) {
    if (connection == nullptr) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// Answers every Echo call with the bytes it carried.
void serve(DBusConnection* connection, std::atomic<bool>* stop) {
    // The 100 ms read/write timeout bounds how long the destructor waits after setting mStop; a
    // false return, meaning the connection is gone, also ends the loop.
    while (!stop->load() && dbus_connection_read_write(connection, 100)) {
        // Every queued message is handled per wake-up; anything that is not an Echo call is only
        // released.
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            if (dbus_message_is_method_call(message, kInterface, "Echo")) {
                DBusMessage* reply = dbus_message_new_method_return(message);
                DBusMessageIter in, out;
                dbus_message_iter_init(message, &in);
                dbus_message_iter_init_append(reply, &out);
                const unsigned char* bytes = nullptr;
                int count = 0;
                DBusMessageIter array;
                // The bytes pointer points into the incoming message, so that message is released
                // only after the reply has been appended and sent.
                dbus_message_iter_recurse(&in, &array);
                dbus_message_iter_get_fixed_array(&array, &bytes, &count);
                DBusMessageIter reply_array;
                dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &reply_array);
                dbus_message_iter_append_fixed_array(&reply_array, DBUS_TYPE_BYTE, &bytes, count);
                dbus_message_iter_close_container(&out, &reply_array);
                dbus_connection_send(connection, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(message);
        }
    }
}

// A session bus of our own, listening under HU_ROOT.
std::string writeBusConfig(const std::string& socket_path) {
    std::string config_path = hu::resolveForCreate("/etc/dbus-bench.conf");
    std::ofstream config(config_path);
    config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:path="
           << socket_path
           << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy></busconfig>\n";
    return hu::shown(config_path);  // the daemon has the root's name, not this process's open root
}

}  // namespace

DbusPeer::DbusPeer() {
    // Named for the daemon, a process of its own: by the root's name.
    std::string socket_path = hu::shown(hu::resolveForCreate("/run/dbus-bench/bus"));
    mDaemon = std::make_unique<hu::testing::Process>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + writeBusConfig(socket_path)});
    const std::string address = "unix:path=" + socket_path;
    // Each failed attempt prints a dbus error line; if waitUntil gives up, mServer is left null.
    hu::testing::waitUntil([&] { return (mServer = connect(address)) != nullptr; });
    if (mServer == nullptr) {
        fprintf(stderr, "dbus-daemon did not come up\n");
        return;
    }
    DBusError error;
    dbus_error_init(&error);
    // With DO_NOT_QUEUE the request fails at once if the name is already owned; the error is
    // discarded.
    dbus_bus_request_name(mServer, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    // The thread starts only after the name is claimed, so the client's calls can be routed to it.
    mEcho = std::thread(serve, mServer, &mStop);
    mClient = connect(address);
}

DbusPeer::~DbusPeer() {
    // The flag is set before joining; serve notices it within one 100 ms round.
    mStop = true;
    if (mEcho.joinable()) mEcho.join();
    // The connections are closed only after the thread ends, because serve still uses mServer.
    closeConnection(mClient);
    closeConnection(mServer);
}

bool DbusPeer::call() {
    // Twenty-four zero bytes go out as a byte-array argument; append_args takes the address of a
    // pointer to the array.
    unsigned char payload[24] = {};
    const unsigned char* bytes = payload;
    DBusMessage* call = dbus_message_new_method_call(kService, kObject, kInterface, "Echo");
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, static_cast<int>(sizeof payload),
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    // Blocks for up to 5000 ms; a timeout or an error reply gives null, and call() returns false.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(mClient, call, 5000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (reply == nullptr) return false;
    dbus_message_unref(reply);
    return true;
}
