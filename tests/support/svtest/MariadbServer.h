#pragma once

// The throw-away MariaDB server that scripts/with-mariadb.sh starts around a test run and
// describes in SV_MY_HOST, SV_MY_PORT, SV_MY_USER, SV_MY_PASSWORD and SV_MY_DB.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace svtest {

struct MariadbServer {
    std::string host, port, user, password, db;

    // False when any of the settings is missing.
    static bool Read(MariadbServer& s) {
        const char* names[] = {"SV_MY_HOST", "SV_MY_PORT", "SV_MY_USER", "SV_MY_PASSWORD",
                               "SV_MY_DB"};
        std::string* fields[] = {&s.host, &s.port, &s.user, &s.password, &s.db};
        for (int i = 0; i < 5; ++i) {
            const char* v = std::getenv(names[i]);
            if (!v || !*v)
                return false;
            *fields[i] = v;
        }
        return true;
    }

    // The service as the server pages name it: "host:port".
    std::string Service() const { return host + ":" + port; }

    // The client's arguments without the password, which programs get apart (MYSQL_PWD).
    std::string ClientArgs() const { return "-h " + host + " -P " + port + " -u " + user; }
};

} // namespace svtest

// Reads the server settings into `server`; without them the test is skipped, except under CI,
// where a missing server is a failure.
#define SVTEST_REQUIRE_MARIADB(server)                                                             \
    do {                                                                                           \
        if (!::svtest::MariadbServer::Read(server)) {                                              \
            const char* ci = std::getenv("CI");                                                    \
            if (ci && std::strcmp(ci, "true") == 0)                                                \
                FAIL() << "no MariaDB server: run the tests under scripts/with-mariadb.sh";        \
            GTEST_SKIP() << "no MariaDB server (SV_MY_* unset): run the tests under "              \
                            "scripts/with-mariadb.sh";                                             \
        }                                                                                          \
    } while (0)
