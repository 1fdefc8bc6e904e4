#pragma once

// A throw-away database server that a script starts around a test run (scripts/with-postgis.sh,
// scripts/with-mariadb.sh) and describes in five variables: <prefix>HOST, <prefix>PORT,
// <prefix>USER, <prefix>PASSWORD and <prefix>DB.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace svtest {

struct DatabaseServer {
    std::string host, port, user, password, db;

    // False when any of the variables is missing or empty.
    static bool Read(const std::string& prefix, DatabaseServer& s) {
        const char* names[] = {"HOST", "PORT", "USER", "PASSWORD", "DB"};
        std::string* fields[] = {&s.host, &s.port, &s.user, &s.password, &s.db};
        for (int i = 0; i < 5; ++i) {
            const char* v = std::getenv((prefix + names[i]).c_str());
            if (!v || !*v)
                return false;
            *fields[i] = v;
        }
        return true;
    }

    // Under CI a missing server is a failure; elsewhere the test is skipped.
    static bool MissingFails() {
        const char* ci = std::getenv("CI");
        return ci && std::strcmp(ci, "true") == 0;
    }
};

} // namespace svtest

// Reads the server's settings through `read` (true when they are there); without them the test is
// skipped, except under CI, where a missing server is a failure. `product`, `prefix` and `script`
// are string literals: the server's name, its variables' prefix and the script that starts it.
#define SVTEST_REQUIRE_DATABASE_SERVER(read, product, prefix, script)                              \
    do {                                                                                           \
        if (!(read)) {                                                                             \
            if (::svtest::DatabaseServer::MissingFails())                                          \
                FAIL() << "no " product " server: run the tests under " script;                    \
            GTEST_SKIP() << "no " product " server (" prefix                                       \
                            "* unset): run the tests under " script;                               \
        }                                                                                          \
    } while (0)
