/*
 * Checks how links are put together from given settings, and how settings are chosen between
 * placeholders and environment variables. The first test passes its own addresses and so does not
 * depend on the environment; the second changes the environment of the process and restores it
 * before its last checks.
 */
#include "ui/tables/SupportLinks.h"

#include <gtest/gtest.h>

TEST(SupportLinks, SitePagesCarryTheTrackingQuery)
{
    // One base ends in a slash and the other does not; the expected links have a single slash
    // after the host in both cases.
    const auto links = makeSupportLinks(
        {"https://site.test/", "https://account.test", "https://site.test/faq/va", "https://site.test/faq/sw"});
    const juce::String query = "?utm_medium=software&utm_source=NORVIK-product&utm_campaign=HEADPHONES&utm_content=";
    // Passing true to toString includes the query parameters, which juce::URL holds apart from the
    // address.
    EXPECT_EQ(links.contactForm.toString(true),
              "https://site.test/support/contact" + query + "get-in-touch#contact-form");
    EXPECT_EQ(links.onlineGuides.toString(true), "https://site.test/support/online-guides" + query + "online-guide");
    EXPECT_EQ(links.privacyPolicy.toString(true), "https://site.test/about/privacy" + query + "privacy");
    EXPECT_EQ(links.accountRegistration.toString(true), "https://account.test/" + query + "register");
    EXPECT_EQ(links.velvetairFaq.toString(true), "https://site.test/faq/va");
    EXPECT_EQ(links.velvetairFaq2.toString(true), "https://site.test/faq/va");
    EXPECT_EQ(links.softwareUpdatesFaq.toString(true), "https://site.test/faq/sw");
}

TEST(SupportLinks, PlaceholdersAreArtificialAndTheEnvironmentOverrides)
{
    const auto defaults = SupportLinkSettings::placeholders();
    for (const auto& address :
         {defaults.websiteBase, defaults.accountBase, defaults.velvetairFaq, defaults.softwareUpdatesFaq})
        EXPECT_TRUE(juce::URL(address).getDomain().endsWith(".example")) << address;

    // The constants follow the settings at start-up (the test runs without the variables).
    const auto expected = makeSupportLinks(SupportLinkSettings::fromEnvironment());
    // This comparison has to come before the setenv calls, because the constants keep the values
    // from start-up.
    EXPECT_EQ(SupportLinks::ContactFormURL, expected.contactForm);
    EXPECT_EQ(SupportLinks::AccountRegistrationURL, expected.accountRegistration);
    EXPECT_EQ(SupportLinks::SoftwareUpdatesFaqURL, expected.softwareUpdatesFaq);

    ::setenv("NORVIK_WEBSITE_URL", "https://mirror.test", 1);
    ::setenv("NORVIK_ACCOUNT_URL", "", 1);
    // The settings hold their own strings, so the variables can be removed before the checks and
    // do not leak into later tests.
    const auto settings = SupportLinkSettings::fromEnvironment();
    ::unsetenv("NORVIK_WEBSITE_URL");
    ::unsetenv("NORVIK_ACCOUNT_URL");
    EXPECT_EQ(settings.websiteBase, "https://mirror.test");
    EXPECT_EQ(settings.accountBase, defaults.accountBase);
}
