#include "foundation/VersionInfo.h"

#include <gtest/gtest.h>

TEST(VersionInfo, SecondMajorVersionNamesAndKey) {
    const VersionInfo info("Orvella", "2.01", "Copyright (C) 2014 Veltrane");
    EXPECT_EQ(info.getVersion().major, 2);
    EXPECT_EQ(info.getVersion().minor, 0);
    EXPECT_EQ(info.getVersion().patch, 1);
    EXPECT_EQ(info.getProductName(), "Orvella");
    EXPECT_EQ(info.getVendorName(), "Veltrane");
    EXPECT_EQ(info.getFullName(), "Veltrane Orvella");
    EXPECT_EQ(info.getVersionSuffix(), " 2");
    EXPECT_EQ(info.getFullNameWithSuffix(), "Veltrane Orvella 2");
    EXPECT_EQ(info.getRegistryKeyPath(), "Software\\Veltrane\\Orvella\\2.0");
    EXPECT_EQ(info.getCopyright(), "Copyright (C) 2014 Veltrane");
}

TEST(VersionInfo, FirstMajorVersionHasNoSuffix) {
    const VersionInfo info("Orvella", "1.52", "");
    EXPECT_EQ(info.getVersionSuffix(), "");
    EXPECT_EQ(info.getFullNameWithSuffix(), "Veltrane Orvella");
    // 1.52 has minor digit 5, yet the key ends in 1.0, so releases with the same major number
    // share one key.
    EXPECT_EQ(info.getRegistryKeyPath(), "Software\\Veltrane\\Orvella\\1.0");
}

TEST(VersionInfo, UnreadableVersionTextKeepsVersionOne) {
    for (const char* text : {"", "0.9", "garbage", "."}) {
        const VersionInfo info("Orvella", text, "");
        // A default VersionNumber is 1.00, hence the empty suffix and the 1.0 key.
        EXPECT_EQ(info.getVersion(), VersionNumber{}) << text;
        EXPECT_EQ(info.getVersionSuffix(), "") << text;
        EXPECT_EQ(info.getRegistryKeyPath(), "Software\\Veltrane\\Orvella\\1.0") << text;
    }
}

TEST(VersionInfo, DateText) {
    VersionInfo info("Orvella", "2.01", "");
    // Before setDate the date is all zeros: day 0, month index 0 and year 1900 + 0.
    EXPECT_EQ(info.getDateText(), "January 0, 1900");
    std::tm release{};
    release.tm_mday = 12;
    release.tm_mon = 8;
    release.tm_year = 114;
    info.setDate(release);
    EXPECT_EQ(info.getDateText(), "September 12, 2014");
    // Months outside 0 to 11 are clamped, so -3 reads as January and 40 below as December.
    release.tm_mon = -3;
    info.setDate(release);
    EXPECT_EQ(info.getDateText(), "January 12, 2014");
    release.tm_mon = 40;
    info.setDate(release);
    EXPECT_EQ(info.getDateText(), "December 12, 2014");
}
