/*
 * Turns four configurable addresses into ready-made links for the help, privacy and account pages.
 * Settings come from the environment, makeSupportLinks expands them into full links, and the
 * constants at the end copy their values out of one shared set that is built on first use.
 */
#include "ui/tables/SupportLinks.h"

#include <cstdlib>

namespace
{
juce::String setting(const char* name, const juce::String& placeholder)
{
    // A variable set to an empty text counts as unset, so the placeholder stays in force.
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
        return juce::String::fromUTF8(value);
    return placeholder;
}

juce::URL sitePage(const juce::String& base, const juce::String& path, const juce::String& content)
{
    // Trailing slashes are cut from the base because the path brings its own: a base ending in "/"
    // plus "/support/contact" gives one slash, not two.
    return juce::URL(base.trimCharactersAtEnd("/") + path)
        .withParameter("utm_medium", "software")
        .withParameter("utm_source", "NORVIK-product")
        .withParameter("utm_campaign", "HEADPHONES")
        .withParameter("utm_content", content);
}

const SupportLinkSet& links()
{
    // The local static is built on the first call, so the environment is read once and later
    // changes to it do not reach the links.
    static const SupportLinkSet set = makeSupportLinks(SupportLinkSettings::fromEnvironment());
    return set;
}
} // namespace

SupportLinkSettings SupportLinkSettings::placeholders()
{
    return {"https://www.norvik.example", "https://my.norvik.example",
            "https://www.norvik.example/support/faq/velvetair-profile",
            "https://www.norvik.example/support/faq/nvh-software-updates"};
}

SupportLinkSettings SupportLinkSettings::fromEnvironment()
{
    const auto defaults = placeholders();
    return {setting("NORVIK_WEBSITE_URL", defaults.websiteBase), setting("NORVIK_ACCOUNT_URL", defaults.accountBase),
            setting("NORVIK_VELVETAIR_FAQ_URL", defaults.velvetairFaq),
            setting("NORVIK_SOFTWARE_UPDATES_FAQ_URL", defaults.softwareUpdatesFaq)};
}

SupportLinkSet makeSupportLinks(const SupportLinkSettings& settings)
{
    // Values go to the members by position, so this order must follow SupportLinkSet; the one
    // Velvetair address fills two members.
    return {sitePage(settings.websiteBase, "/support/contact", "get-in-touch").withAnchor("contact-form"),
            sitePage(settings.websiteBase, "/support/online-guides", "online-guide"),
            sitePage(settings.websiteBase, "/about/privacy", "privacy"),
            sitePage(settings.accountBase, "/", "register"),
            juce::URL(settings.velvetairFaq),
            juce::URL(settings.velvetairFaq),
            juce::URL(settings.softwareUpdatesFaq)};
}

namespace SupportLinks
{
const juce::URL ContactFormURL = links().contactForm;
const juce::URL OnlineGuidesURL = links().onlineGuides;
const juce::URL PrivacyPolicyURL = links().privacyPolicy;
const juce::URL AccountRegistrationURL = links().accountRegistration;
const juce::URL VelvetairFaqURL = links().velvetairFaq;
const juce::URL VelvetairFaqURL2 = links().velvetairFaq2;
const juce::URL SoftwareUpdatesFaqURL = links().softwareUpdatesFaq;
} // namespace SupportLinks
