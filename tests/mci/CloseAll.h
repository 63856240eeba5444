#pragma once
// After every test, whatever it left open under the media layer is closed, so that a
// failed assertion in one test never leaves a device in use for the next.

#include "platform/mci/Mci.h"

#include <gtest/gtest.h>

namespace layer {

class CloseAllAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { mci::sendString("close all", nullptr); }
};

inline void closeAllAfterEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new CloseAllAfterEachTest);
}

} // namespace layer
