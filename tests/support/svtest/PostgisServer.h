#pragma once

// The throw-away PostGIS server that scripts/with-postgis.sh starts around a test run and
// describes in SV_PG_HOST, SV_PG_PORT, SV_PG_USER, SV_PG_PASSWORD and SV_PG_DB.

#include <string>

#include "svtest/DatabaseServer.h"

namespace svtest {

struct PostgisServer : DatabaseServer {
    // False when any of the settings is missing.
    static bool Read(PostgisServer& s) { return DatabaseServer::Read("SV_PG_", s); }

    // libpq key words without the password, which programs get apart (PGPASSWORD).
    std::string Keywords() const {
        return "host=" + host + " port=" + port + " user=" + user + " dbname=" + db;
    }
};

} // namespace svtest

// Reads the server settings into `server`; without them the test is skipped, except under CI,
// where a missing server is a failure.
#define SVTEST_REQUIRE_POSTGIS(server)                                                             \
    SVTEST_REQUIRE_DATABASE_SERVER(::svtest::PostgisServer::Read(server), "PostGIS", "SV_PG_",     \
                                   "scripts/with-postgis.sh")
