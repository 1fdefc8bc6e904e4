#include "svcore/fdo/CaughtFdoException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Fdo/FdoException.h"

namespace caught_fdo_exception_test {

using orv::TakeCaughtFdoException;

namespace {

// What a catch-all block learns from the helper about an exception thrown by `thrower`.
template <class Thrower> bool Take(Thrower thrower, std::wstring& message) {
    try {
        thrower();
    } catch (...) {
        return TakeCaughtFdoException(message);
    }
    ADD_FAILURE() << "nothing was thrown";
    return false;
}

} // namespace

// LeakSanitizer reports an FDO exception that is not released.
TEST(CaughtFdoException, TakesAndReleasesFdoExceptionsOnly) {
    std::wstring message = L"untouched";
    EXPECT_TRUE(Take([] { throw FdoException::Create(L"no such class"); }, message));
    EXPECT_EQ(message, L"no such class");

    message = L"untouched";
    EXPECT_TRUE(Take([] { throw static_cast<FdoException*>(nullptr); }, message));
    EXPECT_EQ(message, L"");

    message = L"untouched";
    EXPECT_FALSE(Take([] { throw std::runtime_error("not FDO"); }, message));
    EXPECT_FALSE(Take([] { throw 7; }, message));
    EXPECT_EQ(message, L"untouched");
}

} // namespace caught_fdo_exception_test
