#pragma once

#include "ScopedConfigFolder.h"
#include "core/ProductSettings.h"

#include <gtest/gtest.h>

/** A test that starts from an empty settings folder and no parsed product settings document, and
    leaves none behind for the next test. */
class FreshSettingsTest : public ::testing::Test
{
protected:
    FreshSettingsTest() { releaseProductSettingsDocument(); }
    ~FreshSettingsTest() override { releaseProductSettingsDocument(); }

    ScopedConfigFolder config;
};
