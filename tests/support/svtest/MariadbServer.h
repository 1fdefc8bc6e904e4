#pragma once

// The throw-away MariaDB server that scripts/with-mariadb.sh starts around a test run and
// describes in SV_MY_HOST, SV_MY_PORT, SV_MY_USER, SV_MY_PASSWORD and SV_MY_DB.

#include <string>

#include "svtest/DatabaseServer.h"

namespace svtest {

struct MariadbServer : DatabaseServer {
    // False when any of the settings is missing.
    static bool Read(MariadbServer& s) { return DatabaseServer::Read("SV_MY_", s); }

    // The service as the server pages name it: "host:port".
    std::string Service() const { return host + ":" + port; }

    // The client's arguments without the password, which programs get apart (MYSQL_PWD).
    std::string ClientArgs() const { return "-h " + host + " -P " + port + " -u " + user; }
};

} // namespace svtest

// Reads the server settings into `server`; without them the test is skipped, except under CI,
// where a missing server is a failure.
#define SVTEST_REQUIRE_MARIADB(server)                                                             \
    SVTEST_REQUIRE_DATABASE_SERVER(::svtest::MariadbServer::Read(server), "MariaDB", "SV_MY_",     \
                                   "scripts/with-mariadb.sh")
