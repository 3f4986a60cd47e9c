#pragma once

#include "core/Texts.h"

#include <gtest/gtest.h>

namespace kestrove::testing {

// A test that reads the interface's English texts, whatever the machine's language; the
// language in force before it is put back afterwards.
class EnglishInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        before_ = turkishUI();
        setTurkishUI(false);
    }
    void TearDown() override { setTurkishUI(before_); }

private:
    bool before_ = false;
};

// A test run in each language of the interface: Turkish when its parameter is true; the
// language in force before it is put back afterwards.
class InEachLanguage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        before_ = turkishUI();
        setTurkishUI(GetParam());
    }
    void TearDown() override { setTurkishUI(before_); }

private:
    bool before_ = false;
};

} // namespace kestrove::testing
