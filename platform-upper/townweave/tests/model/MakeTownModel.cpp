// Makes the empty town the generator's tests copy: a model in UTM zone 32N whose city covers
// the 400 m square east and north of (500000, 5400000). Making a model takes seconds under
// the sanitizers, so it is made once when the tests are built.

#include <cstdio>
#include <memory>

#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/Database.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: townweave_test_model <model file>\n");
        return 2;
    }
    auto db = std::make_shared<orv::Database>();
    if (!db->Create(orv::A2W_SLOW(argv[1]), L"UTM84-32N", L"")) {
        std::fprintf(stderr, "townweave_test_model: cannot create %s\n", argv[1]);
        return 1;
    }
    orv::City city(db);
    city.setExtent(orv::BBox<2, double>(orv::Vec<2, double>(500000.0, 5400000.0),
                                        orv::Vec<2, double>(500400.0, 5400400.0)));
    if (city.update(orv::City::RecordID) != 1) {
        std::fprintf(stderr, "townweave_test_model: cannot write the city record\n");
        return 1;
    }
    db->Close();
    return 0;
}
