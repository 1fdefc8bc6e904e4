#pragma once

// The throw-away PostGIS server that scripts/with-postgis.sh starts around a test run and
// describes in SV_PG_HOST, SV_PG_PORT, SV_PG_USER, SV_PG_PASSWORD and SV_PG_DB.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace svtest {

struct PostgisServer {
    std::string host, port, user, password, db;

    // False when any of the settings is missing.
    static bool Read(PostgisServer& s) {
        const char* names[] = {"SV_PG_HOST", "SV_PG_PORT", "SV_PG_USER", "SV_PG_PASSWORD",
                               "SV_PG_DB"};
        std::string* fields[] = {&s.host, &s.port, &s.user, &s.password, &s.db};
        for (int i = 0; i < 5; ++i) {
            const char* v = std::getenv(names[i]);
            if (!v || !*v)
                return false;
            *fields[i] = v;
        }
        return true;
    }

    // libpq key words without the password, which programs get apart (PGPASSWORD).
    std::string Keywords() const {
        return "host=" + host + " port=" + port + " user=" + user + " dbname=" + db;
    }
};

} // namespace svtest

// Reads the server settings into `server`; without them the test is skipped, except under CI,
// where a missing server is a failure.
#define SVTEST_REQUIRE_POSTGIS(server)                                                             \
    do {                                                                                           \
        if (!::svtest::PostgisServer::Read(server)) {                                              \
            const char* ci = std::getenv("CI");                                                    \
            if (ci && std::strcmp(ci, "true") == 0)                                                \
                FAIL() << "no PostGIS server: run the tests under scripts/with-postgis.sh";        \
            GTEST_SKIP() << "no PostGIS server (SV_PG_* unset): run the tests under "              \
                            "scripts/with-postgis.sh";                                             \
        }                                                                                          \
    } while (0)
