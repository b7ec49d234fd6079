#include "core/Error.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Tarnwick::Core;

TEST(Error, CarriesMessageTypeAndInner)
{
    auto inner = std::make_exception_ptr(std::runtime_error("disk full"));
    auto outer = std::make_exception_ptr(Error(QStringLiteral("Could not save."), inner));
    EXPECT_EQ(exceptionMessage(outer), "Could not save.");
    EXPECT_EQ(exceptionTypeName(outer), "Tarnwick.Core.Error");
    EXPECT_EQ(exceptionMessage(exceptionInner(outer)), "disk full");
    EXPECT_EQ(exceptionInner(inner), nullptr);

    auto canceled = std::make_exception_ptr(OperationCanceled());
    EXPECT_EQ(exceptionMessage(canceled), "The operation was canceled.");
    EXPECT_EQ(exceptionTypeName(canceled), "System.OperationCanceledException");
    try {
        std::rethrow_exception(canceled);
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "The operation was canceled.");
    }
}
